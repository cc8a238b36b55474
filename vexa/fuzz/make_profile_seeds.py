#!/usr/bin/env python3
"""Writes the seeds of the camera-profile fuzz targets: a small two-illuminant ".dcp" with a
hue/sat map and a tone curve, and plain and compressed-flag forms of a profile cache file.
Usage: make_profile_seeds.py vexa/fuzz/corpus"""
import struct
import sys
from pathlib import Path


def dcp() -> bytes:
    entries = []  # (tag, type, count, payload bytes)

    def srational(values):
        return b"".join(struct.pack("<ii", int(round(v * 10000)), 10000) for v in values)

    entries.append((50721, 10, 9, srational([0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6])))
    entries.append((50722, 10, 9, srational([0.7, -0.2, -0.05, -0.45, 1.25, 0.2, -0.08, 0.15, 0.7])))
    entries.append((50778, 3, 1, struct.pack("<H", 17)))
    entries.append((50779, 3, 1, struct.pack("<H", 21)))
    entries.append((50936, 2, 5, b"seed\0"))
    entries.append((50937, 4, 3, struct.pack("<III", 4, 3, 1)))
    entries.append((50938, 11, 36, b"".join(struct.pack("<fff", 0.0, 1.0, 1.0) for _ in range(12))))
    entries.append((50940, 11, 6, struct.pack("<ffffff", 0.0, 0.0, 0.5, 0.6, 1.0, 1.0)))
    entries.append((51109, 10, 1, struct.pack("<ii", -1, 2)))
    entries.sort()
    header = b"IIRC" + struct.pack("<I", 8)
    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    ifd = struct.pack("<H", len(entries))
    blob = b""
    for tag, typ, count, payload in entries:
        if len(payload) <= 4:
            ifd += struct.pack("<HHI", tag, typ, count) + payload.ljust(4, b"\0")
        else:
            ifd += struct.pack("<HHII", tag, typ, count, data_at + len(blob))
            blob += payload
    return header + ifd + struct.pack("<I", 0) + blob


def chunk(out: bytearray, cid: int, payload: bytes):
    end = len(out) + 5 + len(payload)
    out += struct.pack("<IB", end, cid) + payload


def cache() -> bytes:
    out = bytearray(struct.pack("<ii", 0x51444350, 1))
    chunk(out, 3, b"\x01" + struct.pack("<III", 2, 2, 1) + b"".join(struct.pack("<fff", 0, 1, 1) for _ in range(4)))
    chunk(out, 10, struct.pack("<d", 2850.0))
    chunk(out, 11, struct.pack("<d", 6500.0))
    chunk(out, 12, struct.pack("<II", 3, 3) + b"".join(struct.pack("<d", v) for v in [1, 0, 0, 0, 1, 0, 0, 0, 1]))
    chunk(out, 18, b"\x01")
    chunk(out, 19, struct.pack("<f", -0.5))
    return bytes(out)


def main():
    root = Path(sys.argv[1])
    (root / "fuzz_dcp_parse").mkdir(parents=True, exist_ok=True)
    (root / "fuzz_dcp_parse" / "dual.dcp").write_bytes(dcp())
    (root / "fuzz_profile_cache_load").mkdir(parents=True, exist_ok=True)
    (root / "fuzz_profile_cache_load" / "plain").write_bytes(b"\x00" + cache())


if __name__ == "__main__":
    main()
