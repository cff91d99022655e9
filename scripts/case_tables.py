#!/usr/bin/env python3
"""Writes platform/case_tables.cpp from what Windows answered under Wine 8.0
(tests/shell/probe/fold_probe_wine8_*.txt, made by fold_probe.cpp there).

    python3 scripts/case_tables.py > platform/case_tables.cpp
    clang-format -i platform/case_tables.cpp

Only true letter pairs are kept from the double-byte code pages: a unit that
the code page does not define comes back from CharLowerA as the default
character, which is no letter case (see case_tables.h)."""
import pathlib
import sys

PROBE = pathlib.Path(__file__).resolve().parent.parent / "tests/shell/probe"
DEFAULT_CHAR = {932: 0x8145}


def unicode_pairs():
    upper, lower = [], []
    for line in (PROBE / "fold_probe_wine8_unicode.txt").read_text().splitlines():
        parts = line.split()
        if len(parts) != 6 or parts[0] != "w":
            continue
        unit, up, low = int(parts[1], 16), int(parts[3], 16), int(parts[5], 16)
        if up != unit:
            upper.append((unit, up))
        if low != unit:
            lower.append((unit, low))
    return upper, lower


def double_byte_pairs(acp):
    upper, lower = [], []
    for line in (PROBE / f"fold_probe_wine8_{acp}.txt").read_text(errors="replace").splitlines():
        parts = line.split()
        if len(parts) != 6 or parts[0] != "unit":
            continue
        unit, low, up = int(parts[1], 16), int(parts[3], 16), int(parts[5], 16)
        # Both answers must be double-byte characters, not the default one.
        if any(v >> 8 < 0x81 or v == DEFAULT_CHAR.get(acp) for v in (low, up)):
            continue
        if up != unit:
            upper.append((unit, up))
        if low != unit:
            lower.append((unit, low))
    return upper, lower


def emit(name, pairs, out):
    out.append(f"const CasePair {name}[] = {{")
    row = []
    for unit, to in sorted(pairs):
        row.append(f"{{0x{unit:04X}, 0x{to:04X}}}")
        if len(row) == 6:
            out.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        out.append("    " + ", ".join(row) + ",")
    out.append("};")


def main():
    out = [
        "// Made by scripts/case_tables.py from tests/shell/probe/fold_probe_wine8_*.txt;",
        "// do not edit.",
        '#include "platform/case_tables.h"',
        "",
        "namespace {",
        "",
    ]
    upper, lower = unicode_pairs()
    emit("kUnicodeUpper", upper, out)
    emit("kUnicodeLower", lower, out)
    tables = {}
    for acp in (932, 936, 949, 950):
        up, low = double_byte_pairs(acp)
        emit(f"kUpper{acp}", up, out)
        emit(f"kLower{acp}", low, out)
        tables[acp] = (len(up), len(low))
    out += [
        "",
        "}  // namespace",
        "",
        "CaseTables UnicodeCaseTables() {",
        "    return CaseTables{kUnicodeUpper, kUnicodeLower};",
        "}",
        "",
        "CaseTables DoubleByteCaseTables(UINT acp) {",
        "    switch (acp) {",
    ]
    for acp in tables:
        out.append(f"        case {acp}:")
        out.append(f"            return CaseTables{{kUpper{acp}, kLower{acp}}};")
    out += [
        "        default:",
        "            return CaseTables{};",
        "    }",
        "}",
    ]
    sys.stdout.write("\n".join(out) + "\n")


main()
