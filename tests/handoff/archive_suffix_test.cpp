// A URL name that is not an archive's keeps the handed file's archive suffix.
#include <gtest/gtest.h>

#include "handoff/archive_suffix.h"

namespace {

TEST(ArchiveSuffix, UrlNameTakesTheHandedArchiveSuffix) {
    struct Case {
        const char* urlName;
        const char* handedName;
        const char* saved;
    };
    const Case cases[] = {
        {"download.php", "kit.zip", "download.zip"},      // a script's name
        {"get", "nsA1B2C3.zip", "get.zip"},               // no suffix at all
        {"release.cgi", "kit.TAR.GZ", "release.TAR.GZ"},  // a compressed tar, as named
        {"fetch.aspx", "ns4K2Q7B.hqx", "fetch.hqx"},
        {"kit.zip", "nsA1B2C3.php", "kit.zip"},           // the URL's is an archive's
        {"kit.tar", "kit.tar.gz", "kit.tar"},
        {"KIT.ZIP", "x.gz", "KIT.ZIP"},
        {"page.html", "tmp9a7", "page.html"},             // nothing to keep
        {"page.html", "tar.gz", "page.gz"},               // ".gz" alone: no stem to "tar"
        {".zip", "x.php", ".zip"},                        // a leading dot is no suffix...
        {".profile", "x.zip", ".profile.zip"},            // ...so the whole name is the stem
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.urlName) + " + " + c.handedName);
        CString name = c.urlName;
        EXPECT_EQ(KeepArchiveSuffix(name, c.handedName), std::string(c.saved) != c.urlName);
        EXPECT_EQ(name, c.saved);
    }
}

}  // namespace
