// Letter case as Windows has it, measured under Wine 8.0 (see
// tests/shell/probe/fold_probe.cpp): each table lists the units whose upper
// or lower case is another unit, sorted by unit. The Unicode tables are
// CharUpperW and CharLowerW over the basic plane; the double-byte ones are
// CharUpperA and CharLowerA over the two-byte characters of 932, 936, 949 and
// 950 (a unit is lead byte << 8 | trail byte).
#pragma once

#include <span>

#include "platform/win32_types.h"

struct CasePair {
    unsigned short unit;
    unsigned short other;
};

struct CaseTables {
    std::span<const CasePair> upper;
    std::span<const CasePair> lower;
};

CaseTables UnicodeCaseTables();
// Empty for any other code page.
CaseTables DoubleByteCaseTables(UINT acp);
