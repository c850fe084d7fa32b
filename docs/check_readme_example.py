#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when the README's section "Embedding it" no longer shows the minimal
example exactly as examples/minimal/main.cpp has it (without its licence line).
Usage: check_readme_example.py README EXAMPLE"""
import sys


def main():
    readme, example = sys.argv[1:3]
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("## Embedding it\n"):]
    shown = section[section.index("```cpp\n") + len("```cpp\n"):]
    shown = shown[:shown.index("```\n")]
    source = open(example, encoding="utf-8").read().split("\n", 1)[1]
    if shown != source:
        print(f"{readme}: the example under \"Embedding it\" differs from {example}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
