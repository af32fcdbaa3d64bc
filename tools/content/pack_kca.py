#!/usr/bin/python3
"""Packs a folder into the engine's content archive ("kca"): a 16-byte
header (the letters K, C, A and a zero byte, the directory's offset, the
entry count, a reserved word), the entries' bytes, then the directory of
(name length, name, data offset, data size) records. Every byte after the
header is XOR-ed with the password, keyed by its position in the file. All
numbers are little-endian; names use '/' and one byte per character.

Entries are written in name order, so the same folder always gives the same
archive.

Usage: pack_kca.py FOLDER ARCHIVE PASSWORD_FILE (the password is the file's
first line).
"""

import os
import struct
import sys

HEADER_SIZE = 16


def scramble(data, offset, password):
    """data as it is stored at file offset `offset`."""
    if not password:
        return bytes(data)
    length = len(password)
    start = (offset - HEADER_SIZE) % length
    key = (password[start:] + password * (len(data) // length + 2))[:len(data)]
    return bytes(a ^ b for a, b in zip(data, key))


def entries_of(folder):
    names = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            names.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    return sorted(names)


def pack(folder, archive, password):
    names = entries_of(folder)
    body = bytearray()
    records = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as source:
            data = source.read()
        offset = HEADER_SIZE + len(body)
        body += scramble(data, offset, password)
        records.append((name.encode("latin-1"), offset, len(data)))
    directory_offset = HEADER_SIZE + len(body)
    directory = bytearray()
    for name, offset, size in records:
        directory += struct.pack("<H", len(name)) + name + struct.pack("<II", offset, size)
    with open(archive, "wb") as out:
        out.write(b"KCA\0" + struct.pack("<III", directory_offset, len(records), 0))
        out.write(body)
        out.write(scramble(directory, directory_offset, password))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[3], "rb") as text:
        password = text.readline().rstrip(b"\r\n")
    pack(sys.argv[1], sys.argv[2], password)


if __name__ == "__main__":
    main()
