// The URL a browser or download tool kept with a file, read from its
// user.xdg.origin.url extended attribute.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "tests/shell/shell_fixture.h"

namespace {

using OriginUrlTest = HostedShellTest;

bool KeepUrl(const std::string& path, const std::string& value) {
    return setxattr(path.c_str(), "user.xdg.origin.url", value.data(), value.size(), 0) == 0;
}

TEST_F(OriginUrlTest, ReadFromTheFileItselfNeverThroughALink) {
    MakeFolder("Dl");
    MakeFile("Dl/tmp1", "PK");
    MakeFile("Dl/tmp2", "PK");
    MakeFile("Dl/none", "PK");
    const std::string longUrl = "https://h/k.zip?sig=" + std::string(3000, 's');
    if (!KeepUrl(C("Dl/tmp1"), "http://h/pub/a.zip?x=1") ||
        !KeepUrl(C("Dl/tmp2"), std::string("http://h/b.zip\0junk", 19))) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    ASSERT_EQ(symlink("tmp1", C("Dl/link").c_str()), 0);
    MakeFile("Dl/long", "PK");
    ASSERT_TRUE(KeepUrl(C("Dl/long"), longUrl));

    struct Case {
        const char* path;
        const char* expected;  // nullptr: no URL
    };
    const Case cases[] = {
        {"C:\\Dl\\tmp1", "http://h/pub/a.zip?x=1"},
        {"c:\\dl\\TMP2", "http://h/b.zip"},  // up to its first NUL
        {"C:\\Dl\\none", nullptr},
        {"C:\\Dl\\link", nullptr},  // the link's own attributes, not its file's
        {"C:\\Dl\\missing", nullptr},
        {"C:\\Dl", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string url = "unchanged";
        const BOOL found = Shell().GetOriginUrl(c.path, &url);
        EXPECT_EQ(found, c.expected != nullptr ? TRUE : FALSE);
        EXPECT_EQ(url, c.expected != nullptr ? c.expected : "unchanged");
    }
    // Far longer than a path: a signed download URL is read whole.
    std::string url;
    ASSERT_EQ(Shell().GetOriginUrl("C:\\Dl\\long", &url), TRUE);
    EXPECT_EQ(url, longUrl);
}

}  // namespace
