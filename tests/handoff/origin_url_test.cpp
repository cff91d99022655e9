// The name a download takes from the URL a browser or download tool kept with
// it, when Navigator recorded none.
#include <string>

#include "handoff/url_name.h"
#include "tests/handoff/handoff_fixture.h"

namespace {

// The test expects each kept URL to give either the final path segment, with any query and
// fragment dropped, as the name, or no name at all.
TEST(OriginUrlNames, CutAndCheckedLikeNavigatorsUrls) {
    // The 400-character query makes the URL long, but the name is still expected, so the query
    // must not count against any length limit on the name.
    const std::string longQuery =
        "https://cdn.example.com/a/b/tools.zip?sig=" + std::string(400, 'x');
    // The directory segment of 300 characters still leaves "kit.tar.gz", so only the last
    // segment's length matters.
    const std::string deepPath = "https://h/" + std::string(300, 'd') + "/kit.tar.gz";
    struct Case {
        std::string url;
        const char* expected;  // nullptr: no name
    };
    // The expected names keep "%20" as written and turn ":" and "*" into "_". No name is expected
    // for a trailing slash, a query-only name, a device name, "..", a 260-character segment, a
    // data URL, no scheme, a local path, a scheme that starts with a digit, or an empty URL.
    const Case cases[] = {
        {"http://127.0.0.1:8080/pub/tools.zip?version=2&x=1", "tools.zip"},
        {"https://h/a.zip#frag", "a.zip"},
        {"ftp://h/pub/kit.tar.gz", "kit.tar.gz"},
        {longQuery, "tools.zip"},
        {deepPath, "kit.tar.gz"},
        {"https://h/a%20b.zip", "a%20b.zip"},
        {"https://h/a:b*c.zip", "a_b_c.zip"},
        {"https://h/get?f=/a.zip", "get"},
        {"https://h/pub/", nullptr},
        {"https://h/?a.zip", nullptr},
        {"https://h/aux.zip", nullptr},
        {"https://h/..", nullptr},
        {"https://h/" + std::string(260, 'n'), nullptr},
        {"data:application/zip;base64,UEsDBA==", nullptr},
        {"tools.zip", nullptr},
        {"/home/u/tools.zip", nullptr},
        {"1http://h/a.zip", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters are traced, so the long cases stay readable in failure
        // output.
        SCOPED_TRACE(c.url.substr(0, 60));
        // The name is preset, so a case with no name can prove the call left it untouched.
        CString name = "unchanged";
        const bool found = OriginUrlFileName(c.url, name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found);
            EXPECT_EQ(name, "unchanged");
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(name, c.expected);
        }
    }
}

// The whole hand-off: Navigator's record first, then the kept URL, then the
// file's own name.
TEST(OriginUrlHandoff, NameComesFromTheKeptUrlOnlyWithoutNavigatorsRecord) {
    constexpr const char* kFile = "C:\\Temp\\dl-4711.bin";
    struct Case {
        const char* label;
        const char* navigatorUrl;  // nullptr: none recorded
        const char* originUrl;     // nullptr: none kept
        const char* savedAs;
    };
    const Case cases[] = {
        {"kept URL", nullptr, "https://h/pub/tools.zip?v=2", "C:\\Download\\tools.zip"},
        {"Navigator's record wins", "http://h/nav.zip", "https://h/kept.zip",
         "C:\\Download\\nav.zip"},
        {"no URL at all", nullptr, nullptr, "C:\\Download\\dl-4711.bin"},
        {"unusable kept URL", nullptr, "https://h/pub/", "C:\\Download\\dl-4711.bin"},
        {"kept URL with a device name", nullptr, "https://h/con.zip", "C:\\Download\\dl-4711.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFile(kFile, "PK");
        if (c.navigatorUrl != nullptr) {
            w.RecordUrl(kFile, c.navigatorUrl);
        }
        if (c.originUrl != nullptr) {
            // The key differs from kFile in letter case and separators, so the kept URL must be
            // found without the exact spelling.
            w.shell.originUrls["c:/temp/DL-4711.BIN"] = c.originUrl;
        }

        EXPECT_EQ(w.RunProgram(kFile), 0);

        EXPECT_EQ(w.shell.ContentOf(c.savedAs), "PK");
        EXPECT_FALSE(w.shell.Exists(kFile));
        ASSERT_EQ(w.shell.executions.size(), 1u);
        // The program is expected to be run once, with the saved path quoted as its only
        // parameter.
        EXPECT_EQ(w.shell.executions[0].parameters, std::string("\"") + c.savedAs + "\"");
    }
}

}  // namespace
