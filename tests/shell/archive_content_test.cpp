// Only an archive is opened: judged by the first and last bytes of the file,
// never by its name.
#include <gtest/gtest.h>

#include <string>

#include "platform/hosted/hosted_desktop.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace std::string_literals;

TEST(ArchiveContent, SignaturesOfArchivesAndOfWhatIsNot) {
    struct Case {
        const char* label;
        std::string head;
        std::string tail;
        bool archive;
    };
    const std::string tar = std::string(257, '\0') + "ustar\0" "00"s;
    const Case cases[] = {
        {"zip", "PK\x03\x04\x14\0"s, "", true},
        {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), "", true},
        {"gzip", "\x1f\x8b\x08\0"s, "", true},
        {"compress (.Z)", "\x1f\x9d\x90"s, "", true},
        {"bzip2", "BZh91AY&SY", "", true},
        {"xz", "\xfd" "7zXZ\0\0"s, "", true},
        {"zstd", "\x28\xb5\x2f\xfd\x04"s, "", true},
        {"7-Zip", "7z\xbc\xaf\x27\x1c\0\x04"s, "", true},
        {"RAR", "Rar!\x1a\x07\x01\0"s, "", true},
        {"tar", tar, "", true},
        {"LHA", "\x1a\x1f-lh5-xxxx"s, "", true},
        {"BinHex", "(This file must be converted with BinHex 4.0)\r", "", true},
        {"uuencode", "begin 644 kit.zip\nM5$L#!!0", "", true},
        {"zip behind a program", "MZ\x90\0"s, "...PK\x05\x06"s + std::string(18, '\0'), true},
        {"web page", "<!DOCTYPE html>\n<html>", "</html>\n", false},
        {"desktop entry", "[Desktop Entry]\nType=Application\nExec=sh", "", false},
        {"shell script", "#!/bin/sh\necho hi\n", "", false},
        {"empty file", "", "", false},
        {"a zip header cut short", "PK\x03", "", false},
        {"ustar at the wrong place", "ustar" + std::string(300, ' '), "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LooksLikeArchive(c.head, c.tail), c.archive) << c.label;
    }
}

// What the file holds decides, read from the file itself: its first bytes,
// and only where they show no archive, its last 64 KB and a little more (a
// zip's end record behind a program that unpacks it).
using ArchiveFileTest = HostedShellTest;

TEST_F(ArchiveFileTest, TheFilesOwnStartOrEndDecides) {
    const std::string endRecord = "PK\x05\x06"s + std::string(18, '\0');
    const std::string program = "MZ\x90\0"s + std::string(200000, 'x');
    struct Case {
        const char* name;
        std::string content;
        bool archive;
    };
    const Case cases[] = {
        {"kit.zip", "PK\x03\x04"s + std::string(200000, 'x'), true},
        {"setup.exe", program + endRecord, true},
        {"small.exe", "MZ\x90\0"s + endRecord, true},
        // The end record too far from the end for a zip's comment to hide.
        {"far.exe", program.substr(0, 1000) + endRecord + std::string(70000, 'x'), false},
        {"page.zip", "<!DOCTYPE html>\n<html>" + std::string(100000, ' ') + "</html>", false},
    };
    MakeFolder("Download");
    HostedDesktop desktop(Shell());
    for (const Case& c : cases) {
        MakeFile("Download/"s + c.name, c.content);
        EXPECT_EQ(desktop.IsArchive("C:\\Download\\"s + c.name), c.archive) << c.name;
    }
    EXPECT_FALSE(desktop.IsArchive("C:\\Download\\missing.zip"));
}

}  // namespace
