// The setup mode on a terminal: Quilmera with no arguments and no display,
// talking through a pseudo-terminal as a user at a shell would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/hosted/prefix.h"
#include "platform/win32_types.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/registry_snapshot.h"
#include "tests/support/terminal_program.h"

namespace {

// Made before the run so the registry holds this key when the setup starts.
constexpr const char* kNavigator = "Software\\Netscape\\Netscape Navigator";

// typed is what is sent at the prompt; registers is whether that answer must lead to registration.
struct Answer {
    const char* typed;
    bool registers;
};

// googletest prints parameters with this; the escape byte is shown as "Escape" so failure messages
// stay readable.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.typed[0] == '\x1b' ? "Escape" : answer.typed);
}

class SetupConsoleTest : public testing::TestWithParam<Answer> {};

TEST_P(SetupConsoleTest, AnswerDecidesWhetherQuilmeraRegisters) {
    TempFolder temp;
    Prefix prefix;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(temp / "data/quilmera", &prefix, &error)) << error;
    ASSERT_TRUE(CreateRegistryKey(prefix.registryFile, kNavigator));
    const auto before = RegistrySnapshot(prefix.registryFile, "HKCU\\Software\\Ostrella");

    // Empty display variables leave the program only the terminal; XDG_DATA_HOME is temp/data, so
    // its prefix is the one opened at temp/data/quilmera above.
    TerminalProgram run(std::string(QUILMERA_BIN_DIR) + "/Quilmera",
                        {{"DISPLAY", ""},
                         {"WAYLAND_DISPLAY", ""},
                         {"XDG_DATA_HOME", temp / "data"},
                         {"HOME", temp.Path()},
                         {"TERM", "dumb"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("Register the Kestro Netscape Helper with Netscape?"))
        << run.Output();
    ASSERT_TRUE(run.ReadUntil("> ")) << run.Output();
    ASSERT_TRUE(run.Type(GetParam().typed));
    ASSERT_NE(run.Wait(), -1) << run.Output();
    const auto after = RegistrySnapshot(prefix.registryFile, "HKCU\\Software\\Ostrella");
    const std::string registered = FindStringResource(IDS_REGISTERED);
    if (GetParam().registers) {
        EXPECT_NE(Squeezed(run.Output()).find(Squeezed(registered)), std::string::npos)
            << run.Output();
        EXPECT_EQ(after.count("HKCU\\Software\\Netscape\\Netscape Navigator\\Viewers"), 1u);
        EXPECT_EQ(after.count("HKCU\\Software\\Netscape\\Netscape Navigator\\Suffixes"), 1u);
        const auto launchDir =
            after.find("HKCU\\Software\\Ostrella\\Quilmera\\Settings\\:LaunchDir");
        ASSERT_NE(launchDir, after.end());
        // The default on a desktop: Archives in its download folder (not
        // there yet: both are made), as drive Z: names it.
        std::string downloads = "Z:" + (temp / "Downloads\\Archives");
        std::replace(downloads.begin(), downloads.end(), '/', '\\');
        // The snapshot stores each value as its type number, a colon, then the data with its
        // terminating NUL.
        EXPECT_EQ(launchDir->second, std::to_string(REG_SZ) + ":" + downloads + '\0');
    } else {
        EXPECT_EQ(Squeezed(run.Output()).find(Squeezed(registered)), std::string::npos);
        // Both "n" and Escape must leave the whole Ostrella subtree as it was.
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupConsoleTest,
                         testing::Values(Answer{"y", true}, Answer{"n", false},
                                         Answer{"\x1b", false}),
                         [](const testing::TestParamInfo<Answer>& info) {
                             // Names the three cases Yes, No and Escape from the parameter, since
                             // the escape byte cannot appear in a test name.
                             return info.param.registers         ? std::string("Yes")
                                    : info.param.typed[0] == 'n' ? std::string("No")
                                                                 : std::string("Escape");
                         });

}  // namespace
