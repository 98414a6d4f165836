#!/usr/bin/python3
"""Prints the tables of MRVLaneMath.h, computed in 60-digit decimal
arithmetic and rounded once to double (Python's float() of a Decimal rounds
to nearest).

  exp: for j = 0 ... 127 the bits of 2^(j/128), less j << 45, so that adding
       the scaled step count k << 45 gives the bits of 2^(k/128) at once.
  log: z in [0.6865, 1.3730) is split into 128 runs of equal length in bit
       patterns (run i: the bits 0x3fe5f00000000000 plus i << 45 up to the
       next run, placed so that 1.0 is the middle of its run); c is the
       middle of the run (exact, at most 10 significant bits), with 1/c and
       ln c.

Run: /usr/bin/python3 make_lane_math_tables.py > tables.txt
"""
from decimal import Decimal, getcontext
import struct

getcontext().prec = 60


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def exp_table():
    out = []
    for j in range(128):
        v = float(Decimal(2) ** (Decimal(j) / Decimal(128)))
        out.append((bits(v) - (j << 45)) % (1 << 64))
    return out


def log_table():
    off = 0x3FE5F00000000000
    rows = []
    for i in range(128):
        c = from_bits(off + (i << 45) + (1 << 44))
        inv = float(Decimal(1) / Decimal(c))
        ln = float(Decimal(c).ln())
        rows.append((c, inv, ln))
    return rows


def main():
    e = exp_table()
    print("exp:")
    for i in range(0, 128, 4):
        print("    " + ", ".join("0x%016xull" % v for v in e[i:i + 4]) + ",")
    print("log (c, 1/c, ln c):")
    for c, inv, ln in log_table():
        print("    { %s, %s, %s }," % (c.hex(), inv.hex(), ln.hex()))


if __name__ == "__main__":
    main()
