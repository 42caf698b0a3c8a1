#!/usr/bin/env python3
"""Writes the seed corpus of skin_store_fuzzer: small containers covering
every pixel format code, shared blocks, the convert-at-load flag and a few
damaged headers. Run from this folder; the output goes to corpus/."""
import os
import struct
import zlib


def container(entries, blocks, version=7, count=None):
    """entries: (name, block index, key, x, y); blocks: (format, w, h, data, convert_at_load)."""
    out = bytearray(b"SD" + struct.pack("<HII", version, 0, len(entries) if count is None else count))
    out += bytes(108 * len(entries))
    offsets = []
    for fmt, width, height, data, convert in blocks:
        stored = zlib.compress(data, 9) if fmt % 10 == 1 else data
        shares = sum(1 for e in entries if e[1] == len(offsets))
        offsets.append(len(out))
        out += struct.pack("<IIII", shares, width, height, fmt) + bytes([1, 1, 1, convert])
        out += struct.pack("<IIIIII", 1, len(stored), 0, 0, 0, 0) + stored
    for i, (name, block, key, x, y) in enumerate(entries):
        at = 12 + 108 * i
        out[at:at + len(name)] = name
        out[at + 68:at + 88] = struct.pack("<IIIii", offsets[block], key, 100, x, y)
    return bytes(out)


NONE = 0xFFFFFFFF
rgb565 = struct.pack("<6H", 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x51A2, 0)
seeds = {
    "format10": container([(b"bits", 0, NONE, 0, 0)], [(10, 9, 2, b"\xa0\x80\x55\x00", 1)]),
    "format11": container([(b"bits", 0, NONE, 0, 0)], [(11, 9, 2, b"\xa0\x80\x55\x00", 1)]),
    "format20": container([(b"grey", 0, NONE, 1, 2)], [(20, 3, 2, bytes(range(0, 240, 40)), 1)]),
    "format21": container([(b"grey", 0, NONE, 1, 2)], [(21, 3, 2, bytes(range(0, 240, 40)), 1)]),
    "format30": container([(b"words", 0, 0x0000FC00, 0, 0)], [(30, 3, 2, rgb565, 1)]),
    "format31": container([(b"words", 0, 0x0000FC00, 0, 0)], [(31, 3, 2, rgb565, 1)]),
    "format40": container([(b"bgr", 0, NONE, -3, -4)], [(40, 2, 1, b"\x01\x02\x03\x04\x05\x06", 1)]),
    "format41": container([(b"bgr", 0, NONE, -3, -4)], [(41, 2, 1, b"\x01\x02\x03\x04\x05\x06", 1)]),
    "shared": container([(b"Any1", 0, NONE, 0, 0), (b"Any2", 0, NONE, 5, 5), (b"Any3", 0, NONE, 9, 9),
                         (b"Solo", 1, 0x00F800F8, 1, 1)],
                        [(31, 2, 2, rgb565[:8], 1), (21, 1, 1, b"\x80", 0)]),
    "convert_later": container([(b"a", 0, NONE, 0, 0), (b"b", 1, NONE, 0, 0)],
                               [(31, 3, 2, rgb565, 0), (11, 9, 2, b"\xff\x80\x00\x00", 0)]),
    "count_too_large": container([(b"a", 0, NONE, 0, 0)], [(30, 3, 2, rgb565, 1)], count=1000),
    "version6": container([(b"a", 0, NONE, 0, 0)], [(30, 3, 2, rgb565, 1)], version=6),
}
seeds["truncated"] = seeds["shared"][:-5]

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name + ".skd"), "wb") as f:
        f.write(data)
