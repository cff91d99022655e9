// Letter case in every code page names are folded in, set against every
// answer Windows gave under Wine 8.0 (tests/shell/probe/fold_probe_wine8_*.txt,
// written by fold_probe.cpp beside them): each byte, each double-byte unit
// and each character of the basic plane, so that a pair lost from the case
// tables, or a run of letters no longer folded, shows as the unit it
// concerns.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "tests/support/utf8_text.h"

namespace {

struct Answer {
    unsigned lower;
    unsigned upper;
};

// The probe's lines of one kind ("byte", "unit" or "w"), by unit. The
// Unicode lines give the upper case first.
std::map<unsigned, Answer> ProbeLines(const std::string& file, const std::string& kind) {
    std::map<unsigned, Answer> answers;
    std::ifstream in(std::string(QUILMERA_SOURCE_DIR) + "/tests/shell/probe/" + file);
    EXPECT_TRUE(in.is_open()) << file;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        std::string firstWord;
        std::string secondWord;
        unsigned unit = 0;
        unsigned first = 0;
        unsigned second = 0;
        if (!(words >> head) || head != kind ||
            !(words >> std::hex >> unit >> firstWord >> first >> secondWord >> second)) {
            continue;
        }
        answers[unit] = kind == "w" ? Answer{second, first} : Answer{first, second};
    }
    EXPECT_FALSE(answers.empty()) << file << " has no " << kind << " lines";
    return answers;
}

std::string Bytes(unsigned unit) {
    return unit > 0xFF ? std::string{static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)}
                       : std::string(1, static_cast<char>(unit));
}

unsigned AsciiLower(unsigned c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

std::string Hex(unsigned unit) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", unit);
    return text;
}

// CharLowerA must give the lower case, and FoldName the upper case with A-Z
// as a-z, of text (one character).
void ExpectCase(const CodePage& codePage, unsigned unit, const std::string& text,
                const std::string& lower, const std::string& folded, int* wrong) {
    std::string lowered = text;
    codePage.CharLowerA(lowered.data());
    const std::string fold = codePage.FoldName(text);
    if (lowered != lower || fold != folded) {
        // One line each, and only the first few: a lost range is thousands.
        if (++*wrong <= 10) {
            ADD_FAILURE() << "code page " << codePage.Number() << " unit " << Hex(unit)
                          << (lowered != lower ? ": CharLowerA differs" : "")
                          << (fold != folded ? ": FoldName differs" : "");
        }
    }
}

TEST(CaseProbe, EveryByteAndDoubleByteUnitFoldsAsWindowsAnswered) {
    // A code page's default character (and any answer that is no double-byte
    // character) is what CharLowerA gives for a unit the code page leaves
    // undefined: no letter case, so the unit stays as it is.
    const std::map<UINT, unsigned> defaultChar = {{932, 0x8145}};
    for (const UINT acp : {1252u, 932u, 936u, 949u, 950u}) {
        SCOPED_TRACE(acp);
        const CodePage codePage(acp);
        const std::string file = "fold_probe_wine8_" + std::to_string(acp) + ".txt";
        int wrong = 0;
        const auto bytes = ProbeLines(file, "byte");
        for (unsigned b = 1; b <= 0xFF; ++b) {
            if (codePage.IsDBCSLeadByte(static_cast<BYTE>(b))) {
                continue;
            }
            const auto found = bytes.find(b);
            const Answer answer = found != bytes.end() ? found->second : Answer{b, b};
            ExpectCase(codePage, b, Bytes(b), Bytes(answer.lower), Bytes(AsciiLower(answer.upper)),
                       &wrong);
        }
        if (acp == 1252) {
            EXPECT_EQ(wrong, 0);
            continue;
        }
        const auto units = ProbeLines(file, "unit");
        const auto letter = [&](unsigned answer) {
            const auto known = defaultChar.find(acp);
            return answer >> 8 >= 0x81 && (known == defaultChar.end() || answer != known->second);
        };
        for (unsigned lead = 0x81; lead <= 0xFF; ++lead) {
            if (!codePage.IsDBCSLeadByte(static_cast<BYTE>(lead))) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
                const unsigned unit = lead << 8 | trail;
                const auto found = units.find(unit);
                Answer answer{unit, unit};
                if (found != units.end() && letter(found->second.lower) &&
                    letter(found->second.upper)) {
                    answer = found->second;
                }
                ExpectCase(codePage, unit, Bytes(unit), Bytes(answer.lower), Bytes(answer.upper),
                           &wrong);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CaseProbe, EveryCharacterOfTheBasicPlaneFoldsAsWindowsAnswered) {
    const CodePage utf8(CP_UTF8);
    const auto answers = ProbeLines("fold_probe_wine8_unicode.txt", "w");
    int wrong = 0;
    for (unsigned code = 1; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;  // halves of a pair, no characters of their own
        }
        const auto found = answers.find(code);
        const Answer answer = found != answers.end() ? found->second : Answer{code, code};
        // A lower case of another length cannot be written in place.
        const std::string lower =
            Utf8(answer.lower).size() == Utf8(code).size() ? Utf8(answer.lower) : Utf8(code);
        ExpectCase(utf8, code, Utf8(code), lower, Utf8(AsciiLower(answer.upper)), &wrong);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
