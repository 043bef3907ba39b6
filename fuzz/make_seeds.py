#!/usr/bin/env python3
"""Writes the seed corpus of each harness into fuzz/corpus/<harness>/ (run from anywhere)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WLSTEP = 4.999998750699306e-7


def out(harness, name, data):
    d = os.path.join(HERE, "corpus", harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def iwl(nm):
    return round(math.log(nm) / WLSTEP)


def packed(iwl_, ispc=-3510, ixen=19384, ixgf=15384, ixd1=24884, ixd2=10384, ixd3=9384):
    return struct.pack("<ihHHHHH", iwl_, ispc, ixen, ixgf, ixd1, ixd2, ixd3)


def header_payload(nlines=0, ifvac=0, wlbeg=400.0, wlend=410.0, resolution=500000.0, size=2848):
    p = bytearray(max(size, 2856))
    struct.pack_into("<i", p, 0, nlines)
    struct.pack_into("<i", p, 8, ifvac)
    struct.pack_into("<ddddd", p, 2800, wlbeg, wlend, resolution, 1 + 1 / resolution,
                     math.log(1 + 1 / resolution))
    return bytes(p[:size])


def framed(payload, lead=None):
    n = len(payload)
    return struct.pack("<i", n if lead is None else lead) + payload + struct.pack("<i", n)


def split(payload, piece):
    out_ = b""
    for at in range(0, len(payload), piece):
        chunk = payload[at:at + piece]
        last = at + piece >= len(payload)
        out_ += struct.pack("<i", len(chunk) if last else -len(chunk)) + chunk + struct.pack("<i", len(chunk))
    return out_


# header_read: a first byte (bit 0: through a pipe), then the header file.
for mode in (0, 1):
    out("header_read", f"read_form_{mode}", bytes([mode]) + framed(header_payload()))
    out("header_read", f"written_form_{mode}", bytes([mode]) + framed(header_payload(size=2856)))
    out("header_read", f"sub_records_{mode}", bytes([mode]) + split(header_payload(), 1000))
out("header_read", "short_payload", bytes([0]) + framed(header_payload(size=100)))
out("header_read", "two_records", bytes([0]) + framed(header_payload()) + framed(b"\x33" * 40))
out("header_read", "cut_short", bytes([0]) + framed(header_payload())[:2000])

# line_conversion: the record, RATIOLG, IGRID0, IFVAC.
ratiolg = math.log(1 + 1 / 500000)
for ifvac in (0, 1):
    out("line_conversion", f"worked_line_{ifvac}",
        packed(12000000, -3521) + struct.pack("<dii", ratiolg, 2995736, ifvac))
out("line_conversion", "high_indexes",
    packed(12000000, -2620, 60000, 54916, 32769, 65535, 1) + struct.pack("<dii", ratiolg, 2995736, 0))

# unit_name: name, HOME, working directory, FORT77 value, separated by NUL.
out("unit_name", "plain", b"fort.11")
out("unit_name", "tilde", b"  ~/out/c.bin  \0/home/u\0/data/run\0  lines.bin ")
out("unit_name", "absolute", b"/abs/lines.bin\0/home/u\0/\0")

# whole_run: flags, header, line list.
def built(nlines=0, ifvac=0, wlbeg=400.0, wlend=410.0, code=0, split_=0):
    return struct.pack("<iidddHB", nlines, ifvac, wlbeg, wlend, ratiolg, code, split_)


window_lines = b"".join(packed(iwl(395.0 + 0.5 * k), -3510 - 10 * (k % 7)) for k in range(40))
out("whole_run", "window_inside", bytes([1]) + built(nlines=7) + window_lines)
out("whole_run", "old_records_size_limit", bytes([1 | 2 | 4]) + built(nlines=7) + window_lines)
out("whole_run", "header_rewrite_too_large", bytes([1 | 12]) + built() + window_lines)
out("whole_run", "sub_records_vacuum", bytes([1]) + built(ifvac=1, split_=20) + window_lines)
out("whole_run", "window_below", bytes([1]) + built(wlbeg=300.0, wlend=310.0) + window_lines)
out("whole_run", "window_above", bytes([1]) + built(wlbeg=500.0, wlend=510.0) + window_lines)
out("whole_run", "incomplete_last", bytes([1]) + built(wlbeg=390.0, wlend=430.0) + window_lines + b"\x01\x02\x03")
raw = framed(header_payload(nlines=3, size=2856))
out("whole_run", "raw_header", bytes([0]) + struct.pack("<H", len(raw)) + raw + window_lines)
out("whole_run", "empty_list", bytes([1]) + built())
