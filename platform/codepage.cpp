#include "platform/codepage.h"

#include <cstddef>

namespace {

// Code page 932 keeps the full-width Latin letters at 0x8260-0x8279 (A-Z) and
// 0x8281-0x829A (a-z); the other double-byte code pages keep them at
// 0xA3C1-0xA3DA and 0xA3E1-0xA3FA.
unsigned FoldUnit(UINT acp, unsigned unit) {
    if (unit >= 'A' && unit <= 'Z') {
        return unit - 'A' + 'a';
    }
    if (acp == 932 && unit >= 0x8260 && unit <= 0x8279) {
        return unit + 0x21;
    }
    if ((acp == 936 || acp == 949) && unit >= 0xA3C1 && unit <= 0xA3DA) {
        return unit + 0x20;
    }
    return unit;
}

}  // namespace

BOOL CodePage::IsDBCSLeadByte(BYTE testChar) const {
    switch (acp_) {
        case 932:
            return (testChar >= 0x81 && testChar <= 0x9F) || (testChar >= 0xE0 && testChar <= 0xFC);
        case 936:
        case 949:
        case 950:
            return testChar >= 0x81 && testChar <= 0xFE;
        default:
            return FALSE;
    }
}

int CodePage::_mbsicmp(const char* left, const char* right) const {
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        // A lead byte at the very end of the text stands alone.
        unsigned ua = a[i];
        std::size_t stepA = 1;
        if (IsDBCSLeadByte(a[i]) && a[i + 1] != 0) {
            ua = (ua << 8) | a[i + 1];
            stepA = 2;
        }
        unsigned ub = b[j];
        std::size_t stepB = 1;
        if (IsDBCSLeadByte(b[j]) && b[j + 1] != 0) {
            ub = (ub << 8) | b[j + 1];
            stepB = 2;
        }
        const unsigned fa = FoldUnit(acp_, ua);
        const unsigned fb = FoldUnit(acp_, ub);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        if (ua == 0) {
            return 0;
        }
        i += stepA;
        j += stepB;
    }
}

char* CodePage::CharLowerA(char* text) const {
    auto* p = reinterpret_cast<unsigned char*>(text);
    while (*p != 0) {
        if (IsDBCSLeadByte(*p) && p[1] != 0) {
            const unsigned unit = FoldUnit(acp_, (static_cast<unsigned>(p[0]) << 8) | p[1]);
            p[0] = static_cast<unsigned char>(unit >> 8);
            p[1] = static_cast<unsigned char>(unit & 0xFF);
            p += 2;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<unsigned char>(*p - 'A' + 'a');
        }
        ++p;
    }
    return text;
}
