// Random hand-offs over the hosted platform (real folders in a temporary
// prefix, the real move): whatever the URL name, the state of the folders,
// the user's answers and the names already taken, no file's content is ever
// lost, and the exit status tells where the handed file is. Some rounds save
// on another file system, and in some a writer is still appending to the
// handed file while it is handed over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/helper_app.h"
#include "framework/afx.h"
#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/prefix.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

// Answers the program's own questions from the script, but never agrees to
// replace a file: what the user agreed to replace may go, and this test
// counts every byte.
class NeverReplaceUi : public ScriptedUi {
public:
    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override {
        if (caption != nullptr && std::string(caption) == "Confirm File Replace") {
            ++replaceQuestions;
            return IDNO;
        }
        return ScriptedUi::MessageBoxA(owner, text, caption, type);
    }
    int replaceQuestions = 0;
};

// Content -> how many regular files under the roots hold it (links not
// followed).
std::map<std::string, int> Contents(const std::vector<std::string>& roots) {
    std::map<std::string, int> found;
    for (const std::string& root : roots) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                it->path().filename() != "registry.db") {
                ++found[ReadAll(it->path().string())];
            }
        }
    }
    return found;
}

void SetText(RegistryStore& registry, HKEY root, const char* path, const char* name,
             const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(registry.RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
    ASSERT_EQ(
        registry.RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS);
    registry.RegCloseKey(key);
}

std::string GetText(RegistryStore& registry, const char* path, const char* name) {
    HKEY key = nullptr;
    if (registry.RegOpenKeyA(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) {
        return "";
    }
    char text[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = REG_NONE;
    registry.RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    registry.RegCloseKey(key);
    return text;
}

template <typename T>
const T& Pick(std::mt19937& random, const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

TEST(NoLossProperty, RandomHandOffsNeverLoseAFile) {
    const std::vector<std::string> urlNames = {"tools.zip",     "tools.zip?version=2",
                                               "a*b.zip",       "x.zip:stream",
                                               "C:x.zip",       "a\"b|c.zip",
                                               "tab\there.zip", "aux.zip",
                                               "NUL.tar.gz",    "con",
                                               "...",           ". .",
                                               "kit.tar.gz",    "Saved",
                                               "link.zip",      "dirlink.zip",
                                               "tools (2).zip", "",
                                               "?only=query",   "ns0001.tmp"};
    const std::vector<std::string> launchDirs = {"C:\\Download",   "C:\\Saved",
                                                 "C:\\Missing",    "C:\\No\\Parent",
                                                 "C:\\file.bin",   "",
                                                 "Q:\\Nowhere",    "C:\\Sa*ved",
                                                 "C:\\Temp",       "C:\\" + std::string(250, 'f'),
                                                 "saved-relative", "C:\\Saved\\",
                                                 "D:\\Saved"};
    const std::vector<std::optional<std::string>> picks = {
        std::nullopt, std::string("C:\\Saved"), std::string("C:\\Temp"),
        std::string("C:\\Gone\\Away"), std::string("C:\\Download")};

    // The handed file's host name, and a file beside it that a name Windows
    // cannot carry would fold, trim or map to: the sibling must never be
    // the one moved.
    struct Handed {
        const char* name;
        const char* sibling;  // nullptr: none
    };
    const std::vector<Handed> handedNames = {
        {"ns0001.tmp", nullptr},
        {"ns0001.tmp.", "ns0001.tmp"},
        {"ns0001.tmp ", "ns0001.tmp"},
        {"a\\b.zip", "a/b.zip"},
        {"f.zip", "F.ZIP"},
        {"rel.zip?mirror=1", "rel.zip"},
        {"COM1.zip", nullptr},
        {"x:y.zip", nullptr},
    };

    const unsigned seed = 20261212;
    std::mt19937 random(seed);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
        ScratchFolder root;
        ASSERT_TRUE(root.ok());
        // Drive D: on another file system where there is one.
        ScratchFolder other("/dev/shm");

        Prefix prefix;
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(root / "prefix", &prefix, &error)) << error;
        const auto c = [&](const std::string& relative) { return prefix.driveC + "/" + relative; };
        WorkingFolderGuard workingFolder;
        std::filesystem::create_directories(c("Work"));
        std::vector<std::string> roots = {prefix.root};
        if (other.ok()) {
            std::filesystem::create_directories(other / "Saved");
            symlink(other.Path().c_str(), (prefix.dosdevices + "/d:").c_str());
            roots.push_back(other.Path());
        }
        ASSERT_EQ(chdir(c("Work").c_str()), 0);

        // Files of the user's, each with content of its own.
        int serial = 0;
        const auto file = [&](const std::string& relative) {
            std::filesystem::create_directories(std::filesystem::path(c(relative)).parent_path());
            WriteAll(c(relative), "content " + std::to_string(++serial) + " of " + relative);
        };
        std::filesystem::create_directories(c("Temp"));
        const Handed& handedName = Pick(random, handedNames);
        const std::string handedPath = c(std::string("Temp/") + handedName.name);
        file(std::string("Temp/") + handedName.name);
        if (handedName.sibling != nullptr) {
            file(std::string("Temp/") + handedName.sibling);
        }
        file("file.bin");
        file("Elsewhere/target.zip");
        std::filesystem::create_directories(c("Saved/Saved"));
        for (const char* name : {"tools.zip", "tools (2).zip", "kit.tar.gz", "_"}) {
            if (random() % 2 == 0) {
                file(std::string("Saved/") + name);
            }
            if (random() % 3 == 0) {
                file(std::string("Download/") + name);
            }
        }
        if (random() % 2 == 0) {
            symlink(c("Elsewhere/target.zip").c_str(), c("Saved/link.zip").c_str());
            symlink(c("Elsewhere").c_str(), c("Saved/dirlink.zip").c_str());
        }
        if (random() % 3 == 0) {
            file("Saved/Saved/tools.zip");
        }

        MemoryRegistry registry;
        NeverReplaceUi ui;
        HostedShell shell(prefix, ui, CodePage(1252), "/usr/local/bin/Quilmera");
        Services sys{registry, shell, ui, CodePage(1252)};
        const std::string url = "http://example.com/pub/" + Pick(random, urlNames);
        const std::string commandLine = shell.HostToWindowsPath(handedPath);
        SetText(registry, HKEY_CURRENT_USER,
                "Software\\Netscape\\Netscape Navigator\\Temporary File URL Resolution",
                commandLine.c_str(), url);
        // A download tool may still be appending to the handed file; half of
        // those hand-offs save on the other file system, where a copy is made.
        const bool writing = random() % 3 == 0;
        std::string launchDir = Pick(random, launchDirs);
        if (writing && other.ok() && random() % 2 == 0) {
            launchDir = "D:\\Saved";
        }
        SetText(registry, HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", "LaunchDir",
                launchDir);
        // The archiver: a real program that does nothing, or none.
        if (random() % 4 != 0) {
            std::filesystem::create_directories(c("Kestro"));
            symlink("/bin/true", c("Kestro/kestro32.exe").c_str());
        }
        SetText(registry, HKEY_CLASSES_ROOT, "Kestro\\Shell\\Open\\Command", nullptr,
                "C:\\Kestro\\kestro32.exe \"%1\"");
        for (int i = 0; i < 4; ++i) {
            ui.AnswerBoxes({random() % 2 == 0 ? IDYES : IDNO});
            ui.AnswerBrowse({Pick(random, picks)});
        }
        SCOPED_TRACE("URL " + url + ", folder " + launchDir + ", handed " + handedName.name);
        std::string handed = ReadAll(handedPath);
        const std::string siblingPath =
            handedName.sibling != nullptr ? c(std::string("Temp/") + handedName.sibling) : "";
        const std::string sibling = siblingPath.empty() ? "" : ReadAll(siblingPath);
        std::map<std::string, int> before = Contents(roots);
        // The writer: a thread of its own, holding the file open until it has
        // written all it has.
        std::thread writer;
        const int chunks = writing ? 1 + static_cast<int>(random() % 64) : 0;
        if (writing) {
            before.erase(handed);  // it grows: what counts is all it ends up holding
            const int fd = open(handedPath.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            const std::size_t start = handed.size();
            for (int i = 0; i < chunks; ++i) {
                handed += std::string(16 << 10, static_cast<char>('a' + i % 26));
            }
            writer = std::thread([fd, tail = handed.substr(start)] {
                for (std::size_t at = 0; at < tail.size(); at += 16 << 10) {
                    if (write(fd, tail.data() + at, 16 << 10) != 16 << 10) {
                        break;
                    }
                }
                close(fd);
            });
        }
        SCOPED_TRACE(writing ? "with a writer of " + std::to_string(chunks) + " chunks"
                             : "no writer");

        CHelperApp app;
        const int status = AfxWinMain(app, sys, commandLine.c_str());
        if (writer.joinable()) {
            writer.join();
        }

        std::map<std::string, int> after = Contents(roots);
        EXPECT_GE(after[handed], 1) << "the handed file is not whole anywhere";
        for (const auto& [content, count] : before) {
            const auto now = after.find(content);
            EXPECT_TRUE(now != after.end() && now->second >= count) << "lost: " << content;
        }
        // The file beside it is never the one acted on.
        if (!siblingPath.empty()) {
            EXPECT_EQ(ReadAll(siblingPath), sibling);
        }
        const bool stillThere = ReadAll(handedPath) == handed;
        if (status == 1) {
            EXPECT_TRUE(stillThere);
        } else {
            EXPECT_TRUE(status == 0 || status == 2) << status;
            // Saved: moved away, or it lay in the folder for saved archives
            // already and was opened there.
            std::string savedIn;
            for (char ch :
                 GetText(registry, "Software\\Ostrella\\Quilmera\\Settings", "LaunchDir")) {
                savedIn += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            EXPECT_TRUE(!Exists(handedPath) || savedIn == "c:\\temp" || savedIn == "c:\\temp\\")
                << savedIn;
        }
    }
}

}  // namespace
