// The setup mode on a terminal: Quilmera with no arguments and no display,
// talking through a pseudo-terminal as a user at a shell would.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/hosted/prefix.h"
#include "platform/win32_types.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/registry_snapshot.h"

extern char** environ;

namespace {

constexpr const char* kNavigator = "Software\\Netscape\\Netscape Navigator";

// Runs of blanks and line ends as one blank, so that a text compares the same
// however the terminal's width wrapped it.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The program on the slave side of a pseudo-terminal.
class TerminalRun {
public:
    TerminalRun(const std::string& program, const std::map<std::string, std::string>& env) {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0) {
                envStrings.push_back(entry);
            }
        }
        for (const auto& [name, value] : env) {
            if (!value.empty()) {
                envStrings.push_back(name + "=" + value);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : envStrings) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 100;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
    }

    ~TerminalRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

    bool Started() const { return pid_ > 0 && master_ >= 0; }

    // Reads until the squeezed output holds text; false when the program
    // has gone, and the terminal with it, before writing it.
    bool ReadUntil(const std::string& text) {
        while (Squeezed(output_).find(Squeezed(text)) == std::string::npos) {
            if (!ReadMore()) {
                return false;
            }
        }
        return true;
    }

    void Type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Reads what the program still writes until it has gone, then waits for
    // its end.
    bool Wait(int* status) {
        while (ReadMore()) {
        }
        const bool ended = waitpid(pid_, status, 0) == pid_;
        pid_ = -1;
        return ended;
    }

    const std::string& Output() const { return output_; }

private:
    // Waits for output and appends it; false once the terminal is closed.
    bool ReadMore() {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

struct Answer {
    const char* typed;
    bool registers;
};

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

    TerminalRun run(std::string(QUILMERA_BIN_DIR) + "/Quilmera", {{"DISPLAY", ""},
                                                                  {"WAYLAND_DISPLAY", ""},
                                                                  {"XDG_DATA_HOME", temp / "data"},
                                                                  {"HOME", temp.Path()},
                                                                  {"TERM", "dumb"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil("Register the Kestro Netscape Helper with Netscape?"))
        << run.Output();
    ASSERT_TRUE(run.ReadUntil("> ")) << run.Output();
    run.Type(GetParam().typed);

    int status = 0;
    ASSERT_TRUE(run.Wait(&status)) << run.Output();
    EXPECT_TRUE(WIFEXITED(status)) << status;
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
        EXPECT_EQ(launchDir->second, std::to_string(REG_SZ) + ":" + downloads + '\0');
    } else {
        EXPECT_EQ(Squeezed(run.Output()).find(Squeezed(registered)), std::string::npos);
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupConsoleTest,
                         testing::Values(Answer{"y", true}, Answer{"n", false},
                                         Answer{"\x1b", false}),
                         [](const testing::TestParamInfo<Answer>& info) {
                             return info.param.registers         ? std::string("Yes")
                                    : info.param.typed[0] == 'n' ? std::string("No")
                                                                 : std::string("Escape");
                         });

}  // namespace
