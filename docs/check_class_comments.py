#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fails when a class or struct of a public header has no comment, reading
Doxygen's XML output. Not counted: private nested types, which no application
can name; specializations, which the comment of their template covers; and the
plain C records of the platform's KD headers, which follow OpenKODE and are
described by the comments on their groups of calls.
Usage: check_class_comments.py XML_FOLDER"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def has_text(element):
    return element is not None and "".join(element.itertext()).strip() != ""


def undocumented(xml_folder):
    index = ElementTree.parse(os.path.join(xml_folder, "index.xml")).getroot()
    for compound in index.findall("compound"):
        if compound.get("kind") not in ("class", "struct"):
            continue
        path = os.path.join(xml_folder, compound.get("refid") + ".xml")
        definition = ElementTree.parse(path).getroot().find("compounddef")
        name = definition.findtext("compoundname")
        location = definition.find("location")
        if ("@" in name or "<" in name or definition.get("prot") == "private"
                or location.get("file").startswith("mapcore/KD/")):
            continue
        if not (has_text(definition.find("briefdescription"))
                or has_text(definition.find("detaileddescription"))):
            yield f"{location.get('file')}:{location.get('line')}: {name}"


def main():
    missing = sorted(undocumented(sys.argv[1]))
    for line in missing:
        print(f"{line} has no comment")
    if missing:
        print(f"{len(missing)} classes of the public headers have no comment", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
