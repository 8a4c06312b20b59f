"""Writes a WOFF 1.0 font out as the plain TrueType/OpenType font it wraps.

FreeType inflates every table of a WOFF font each time the font is opened, and the client opens
its fonts on the way to its first frame; the plain font costs nothing to open. The tables, their
checksums and their order are kept as they are; only the wrapping changes.
"""
import struct
import sys
import zlib

WOFF_HEADER = struct.Struct(">4sIIHHIHHIIIII")
WOFF_ENTRY = struct.Struct(">4sIIII")
SFNT_ENTRY = struct.Struct(">4sIII")


def unpack(woff: bytes) -> bytes:
    signature, flavor, _, count, *_ = WOFF_HEADER.unpack_from(woff)
    if signature != b"wOFF":
        raise ValueError("not a WOFF 1.0 font")
    tables = []
    for index in range(count):
        tag, offset, length, original_length, checksum = WOFF_ENTRY.unpack_from(
            woff, WOFF_HEADER.size + index * WOFF_ENTRY.size)
        data = woff[offset:offset + length]
        if length < original_length:
            data = zlib.decompress(data)
        if len(data) != original_length:
            raise ValueError(f"table {tag!r} has the wrong length")
        tables.append((tag, checksum, data))

    search_range = 1
    selector = 0
    while search_range * 2 <= count:
        search_range *= 2
        selector += 1
    search_range *= 16
    header = struct.pack(">IHHHH", flavor, count, search_range, selector, count * 16 - search_range)

    offset = len(header) + count * SFNT_ENTRY.size
    directory = b""
    body = b""
    for tag, checksum, data in tables:
        directory += SFNT_ENTRY.pack(tag, checksum, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return header + directory + body


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        font = unpack(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(font)
