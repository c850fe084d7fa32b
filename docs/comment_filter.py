#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Doxygen input filter: the headers document their declarations with plain
// comments written directly above them. This turns each such block into a
/// block for Doxygen, escaping the characters Doxygen would read as markup, so
the text comes out as written. A block followed by a blank line, a
preprocessor line or the end of the file (file and section notes) stays a
plain comment. Usage: comment_filter.py HEADER (writes to standard output)."""
import re
import sys

PLAIN_COMMENT = re.compile(r"^(\s*)//(?![/!])\s?(.*)$")
# Characters Doxygen reads as commands, links or markup outside code spans.
MARKUP = re.compile(r"([\\@<>&$#%]|::)")


def escape(text):
    # Code spans (`...`) are shown literally by Doxygen; the rest is escaped.
    # A span left open on its line is no span.
    if text.count("`") % 2 == 1:
        text = text.replace("`", "'")
    parts = text.split("`")
    for i in range(0, len(parts), 2):
        parts[i] = MARKUP.sub(r"\\\1", parts[i])
    return "`".join(parts)


def documents_next(line):
    stripped = line.strip()
    return stripped != "" and not stripped.startswith(("#", "/*"))


def filter_lines(lines):
    out = []
    block = []
    for line in lines + [""]:
        match = PLAIN_COMMENT.match(line)
        if match and "SPDX-License-Identifier" not in line:
            block.append(match)
            continue
        if block:
            if documents_next(line):
                out.extend(f"{m.group(1)}/// {escape(m.group(2))}" for m in block)
            else:
                out.extend(m.group(0) for m in block)
            block = []
        out.append(line)
    return out[:-1]


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        lines = header.read().split("\n")
    sys.stdout.write("\n".join(filter_lines(lines)))


if __name__ == "__main__":
    main()
