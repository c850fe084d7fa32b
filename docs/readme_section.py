#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes one "## " section of the README (with its subsections) as the main
page of the API reference. Usage: readme_section.py README TITLE OUTPUT"""
import sys


def main():
    readme, title, output = sys.argv[1:4]
    lines = open(readme, encoding="utf-8").read().split("\n")
    start = lines.index("## " + title)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    section = lines[start + 1:end]
    page = ["# mapcore: " + title + " {#mainpage}"] + [
        line[1:] if line.startswith("### ") else line for line in section]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
