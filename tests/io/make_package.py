#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes zip archives with Python's zipfile, an implementation independent of
the library, for the package tool's tests.

Usage: make_package.py KIND OUT
KIND is one of: traversal, absolute, nested-traversal, symlink, duplicate,
lying-size, bomb, through-link, backslash, plain.
"""
import struct
import sys
import zipfile
import zlib


def plain_entry(archive, name, data, method=zipfile.ZIP_DEFLATED):
    archive.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data, compress_type=method)


def write(kind, out):
    with zipfile.ZipFile(out, "w") as archive:
        if kind == "traversal":
            plain_entry(archive, "ok.txt", b"fine")
            plain_entry(archive, "../escaped.txt", b"evil")
        elif kind == "absolute":
            plain_entry(archive, "/tmp/escaped.txt", b"evil")
        elif kind == "nested-traversal":
            plain_entry(archive, "a/b/../../../escaped.txt", b"evil")
        elif kind == "backslash":
            plain_entry(archive, "..\\escaped.txt", b"evil")
        elif kind == "symlink":
            link = zipfile.ZipInfo("link", (2024, 1, 2, 3, 4, 6))
            link.create_system = 3
            link.external_attr = 0o120777 << 16
            archive.writestr(link, "/etc")
            plain_entry(archive, "link/passwd", b"evil")
        elif kind == "duplicate":
            plain_entry(archive, "same.txt", b"first")
            plain_entry(archive, "same.txt", b"second")
        elif kind == "through-link":
            plain_entry(archive, "sub/escaped.txt", b"evil")
        elif kind == "bomb":
            plain_entry(archive, "zeros.bin", bytes(64 * 1024 * 1024))
        elif kind == "plain" or kind == "lying-size":
            plain_entry(archive, "data.txt", b"0123456789" * 100)
        else:
            raise SystemExit("unknown kind " + kind)
    if kind == "lying-size":
        # The central directory claims twice the bytes the data holds.
        with open(out, "r+b") as handle:
            data = bytearray(handle.read())
            central = data.rfind(b"PK\x01\x02")
            size = struct.unpack_from("<I", data, central + 24)[0]
            struct.pack_into("<I", data, central + 24, size * 2)
            handle.seek(0)
            handle.write(data)


if __name__ == "__main__":
    write(sys.argv[1], sys.argv[2])
