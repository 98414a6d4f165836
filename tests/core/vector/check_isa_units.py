#!/usr/bin/env python3
"""Checks the object files of the instruction-set units.

Each unit (a kernel build, a vForce level, an FFT level) is compiled with its
own instruction-set flags and may run only on a processor the dispatcher has
found able to run that set. Two things can break that promise without any
test of the results noticing on the build machine:

1. Shared code symbols. A code symbol the unit defines under a name another
   unit could define too (an inline function or template that was not
   inlined, its guard variable, its vtable) may be merged by the linker with a
   copy compiled for another instruction set. Every global symbol a unit
   defines must therefore carry the unit's own tag: its build class, its
   build's tag type or its namespace.

2. Instructions beyond the unit's set. The compiler may emit an instruction
   of an extension the flags do not name (GCC 12 uses AVX-512VL and DQ
   extracts under -mavx512f alone). Every instruction of the unit is
   assembled again by the GNU assembler restricted to the unit's set with
   .arch directives; the assembler's own instruction tables then reject
   anything outside it (a vector length, masking or register the set does
   not have included).

    check_isa_units.py --unit OBJECT ISA TAGS [--unit ...]

ISA is a comma-separated list of assembler extensions above generic64
(e.g. "sse4.1" or "avx2,fma,avx512f"); TAGS is a regular expression that
every global symbol of the unit must match.
"""

import argparse
import re
import subprocess
import sys

# Symbol kinds a unit could share with another unit: text, weak, indirect
# functions, weak objects (vtables, typeinfo, guard variables) and unique
# globals (static locals of inline functions).
SHARED_KINDS = set("TWiVuDBR")

PREFIXES = {"notrack", "bnd", "rep", "repz", "repe", "repnz", "repne", "lock", "cs", "ds", "es", "ss", "fs", "gs",
            "data16", "addr32", "rex", "rex.W"}
BRANCH = re.compile(r"^(j[a-z]*|call[a-z]*|ret[a-z]*|loop[a-z]*|jmp[a-z]*)$")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kw).stdout


def shared_symbols(obj, tags):
    bad = []
    for line in run(["nm", "-C", "--defined-only", obj]).splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3 or parts[1] not in SHARED_KINDS:
            continue
        if not re.search(tags, parts[2]):
            bad.append(f"{parts[1]} {parts[2]}")
    return bad


def instructions(obj):
    """(function, address, instruction text) of every instruction that can be
    assembled on its own: branches and calls (whose operands are addresses)
    and the padding no-ops are left out; they are baseline x86-64."""
    function = "?"
    out = []
    for line in run(["objdump", "-d", "-w", "-C", "--no-show-raw-insn", obj]).splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
            continue
        m = re.match(r"^\s+([0-9a-f]+):\t(.*)$", line)
        if not m:
            continue
        text = re.sub(r"\s*#.*$", "", m.group(2))
        text = re.sub(r"\s*<[^>]*>\s*$", "", text).strip()
        if not text:
            continue
        if "(bad)" in text:
            out.append((function, m.group(1), text))  # fails to assemble: reported
            continue
        words = text.split()
        core = [w for w in words if w not in PREFIXES]
        if not core or BRANCH.match(core[0]) or core[0].startswith("nop") or text in ("xchg %ax,%ax",):
            continue
        out.append((function, m.group(1), text))
    return out


def foreign_instructions(obj, isa):
    listing = instructions(obj)
    header = [".arch generic64"] + [f".arch .{ext}" for ext in isa.split(",") if ext]
    source = "\n".join(header + [text for _, _, text in listing]) + "\n"
    result = subprocess.run(["as", "--64", "-o", "/dev/null", "-"], input=source, capture_output=True, text=True)
    bad = []
    for line in result.stderr.splitlines():
        m = re.search(r":(\d+): (?:Error|Warning): (.*)$", line)
        if not m:
            continue
        index = int(m.group(1)) - len(header) - 1
        if 0 <= index < len(listing):
            function, address, text = listing[index]
            bad.append(f"{address}: {text}  ({m.group(2)}) in {function}")
        else:
            bad.append(line)
    if result.returncode != 0 and not bad:
        bad.append(result.stderr.strip() or "the assembler failed")
    return len(listing), bad


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--unit", nargs=3, action="append", required=True, metavar=("OBJECT", "ISA", "TAGS"))
    args = parser.parse_args()

    failed = False
    for obj, isa, tags in args.unit:
        symbols = shared_symbols(obj, tags)
        count, foreign = foreign_instructions(obj, isa)
        if symbols:
            failed = True
            print(f"{obj} defines code shared by name with other units:")
            print("\n".join("  " + s for s in symbols))
        if foreign:
            failed = True
            print(f"{obj} holds instructions beyond {isa}:")
            print("\n".join("  " + s for s in foreign))
        if count == 0:
            failed = True
            print(f"{obj}: no instructions found; is this the unit's object file?")
        if not symbols and not foreign and count:
            print(f"{obj}: {count} instructions within {isa}, no shared symbols")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
