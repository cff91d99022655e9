// Quilmera on Linux: picks the platform's implementations and hands them to
// the application. Everything else happens behind the seam.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/helper_app.h"
#include "handoff/archiver_path.h"
#include "platform/hosted/front_end.h"
#include "platform/hosted/hosted_desktop.h"
#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/locale_codepage.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/process_command_line.h"
#include "platform/hosted/sqlite_hive.h"
#include "platform/path_converters.h"
#include "resources/version_info.h"

// The one application object, constructed before main as the framework expects.
CHelperApp theApp;

namespace {

std::string OwnHostPath(const char* argv0) {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return argv0 != nullptr ? argv0 : "Quilmera";
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// The layer's messages begin in lower case, to follow a colon; alone in a
// message box they begin a sentence.
std::string Sentence(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Descriptors a run may hold at once: the standard three, the registry
// (database, journal, shared memory), a move (source, copy, folder, name
// held), folder searches and the display's connection, with room to spare.
constexpr rlim_t kDescriptorsNeeded = 64;

// Makes sure the run cannot run out of descriptors half-way: the soft limit
// is raised as far as the hard one allows. False, with the reason on
// standard error, when even that is too few; nothing has been touched then.
bool EnoughDescriptors() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded) {
        return true;
    }
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kDescriptorsNeeded
                              ? kDescriptorsNeeded
                              : limit.rlim_max;
    limit.rlim_cur = wanted;
    if (wanted >= kDescriptorsNeeded && setrlimit(RLIMIT_NOFILE, &limit) == 0) {
        return true;
    }
    std::fprintf(stderr,
                 "Quilmera: too few file descriptors: the limit is %llu, and a run needs %llu "
                 "(see ulimit -n); nothing was changed or moved\n",
                 static_cast<unsigned long long>(limit.rlim_max),
                 static_cast<unsigned long long>(kDescriptorsNeeded));
    return false;
}

// The silent unregistration holds the registry's write lock for its one
// transaction, and quilmera-archiver --uninstall writes the same registry: the
// unregistration, done by then, is committed before the desktop's tear-down
// runs, and a new transaction is begun for whatever follows.
class UninstallingDesktop : public HostedDesktop {
public:
    UninstallingDesktop(HostedShell& shell, SqliteHive* hive) : HostedDesktop(shell), hive_(hive) {}

    bool TearDownDesktop(std::string* problem) override {
        if (hive_ != nullptr && hive_->EndBatch(true) != ERROR_SUCCESS) {
            *problem = "the changes to the registry file '" + hive_->File() + "' were not saved (" +
                       hive_->LastError() + ")";
            hive_->BeginBatch(SqliteHive::Batch::kLast);
            return false;
        }
        const bool done = HostedDesktop::TearDownDesktop(problem);
        if (hive_ != nullptr) {
            hive_->BeginBatch(SqliteHive::Batch::kLast);
        }
        return done;
    }

private:
    SqliteHive* hive_;
};
void PrintUsage(std::FILE* out) {
    std::fputs(
        "Usage: Quilmera [FILE | -uninstall]\n"
        "       Quilmera --help | -h | --version\n"
        "\n"
        "The Kestro Netscape Helper: keeps a downloaded archive and opens it in the archiver.\n"
        "\n"
        "  Quilmera             the setup dialog: pick the saved-archives folder and answer Yes\n"
        "                       to register with Netscape Navigator and the desktop\n"
        "  Quilmera FILE        hand a download over: FILE is moved into the saved-archives\n"
        "                       folder when it lies in a temporary folder, and opened in the\n"
        "                       archiver\n"
        "  Quilmera -uninstall  unregister, silently (any letter case)\n"
        "  -h, --help           show this text\n"
        "  --version            show the version\n"
        "\n"
        "The prefix (the registry, drive C:) is ${XDG_DATA_HOME:-~/.local/share}/quilmera; the\n"
        "settings, the saved-archives folder among them, are in its registry.db under\n"
        "HKCU\\Software\\Ostrella\\Quilmera\\Settings (see quilmera-reg).\n"
        "\n"
        "Exit status of a hand-off: 0 saved and opened in the archiver; 1 not saved (the file\n"
        "was left where it was); 2 saved, but not opened. -uninstall exits 0, or 1 when the\n"
        "registry could not be changed. An unknown option exits 2.\n"
        "\n"
        "See man Quilmera.\n",
        out);
}

// What the command line asks for before anything is opened.
enum class Asked { kRun, kHelp, kVersion, kUnknownOption };

// --help, -h and --version are those words exactly, alone. Any other
// argument that begins with "-" is a file only when a file of that name is
// there (./-v.zip); else it is an option Quilmera does not know, and taking
// it for a download to save would only fail later, after making the prefix.
Asked AskedOf(int argc, char** argv, const char** unknown) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return Asked::kHelp;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        return Asked::kVersion;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || (argc == 2 && IsUninstallCommand(argv[i]))) {
            continue;
        }
        struct stat info {};
        if (lstat(argv[i], &info) != 0) {
            *unknown = argv[i];
            return Asked::kUnknownOption;
        }
    }
    return Asked::kRun;
}

// Whether the registry holds nothing but what a new one holds (the key
// HKCU\\Software): no key and no value that anyone stored. False when it
// cannot be read.
bool RegistryAsNew(SqliteHive& hive) {
    const auto holds = [&hive](RegistryHive::KeyId key, const std::vector<std::string>& subkeys) {
        std::vector<std::string> keys;
        std::vector<std::string> values;
        return hive.SubkeyNames(key, &keys) == ERROR_SUCCESS &&
               hive.ValueNames(key, &values) == ERROR_SUCCESS && keys == subkeys && values.empty();
    };
    RegistryHive::KeyId classes{};
    RegistryHive::KeyId user{};
    RegistryHive::KeyId software{};
    return hive.RootKey(HKEY_CLASSES_ROOT, &classes) == ERROR_SUCCESS && holds(classes, {}) &&
           hive.RootKey(HKEY_CURRENT_USER, &user) == ERROR_SUCCESS && holds(user, {"Software"}) &&
           hive.OpenPath(user, {"Software"}, &software) == ERROR_SUCCESS && holds(software, {});
}

}  // namespace

int main(int argc, char** argv) {
    // Help, the version and a mistyped option touch nothing: no prefix, no
    // registry, no window.
    const char* unknown = nullptr;
    switch (AskedOf(argc, argv, &unknown)) {
        case Asked::kHelp:
            PrintUsage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        case Asked::kVersion:
            std::printf("Quilmera %s\n", QUILMERA_VERSION_TEXT);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        case Asked::kUnknownOption:
            std::fprintf(stderr,
                         "Quilmera: unknown option '%s', and no file of that name is here (give a "
                         "file whose name begins with '-' as ./%s)\n\n",
                         unknown, unknown);
            PrintUsage(stderr);
            return 2;
        case Asked::kRun:
            break;
    }
    // A write past the file-size limit fails with its error (and is reported
    // as such) instead of killing the program midway.
    signal(SIGXFSZ, SIG_IGN);
    if (!EnoughDescriptors()) {
        return 1;
    }
    const CodePage codePage = CodePageFromLocale();
    // The silent unregistration is told from the command line before anything
    // else, so that none of its failures opens a window: an uninstaller or a
    // package script runs it with nobody to click. (The program's own path
    // only decides where the cut falls, not what is left after it.)
    const bool uninstall = IsUninstallCommand(
        CutProgramName(BuildProcessCommandLine("Quilmera", argc, argv,
                                               [](const std::string& path) { return path; }),
                       codePage)
            .c_str());
    // The front end and the shell need each other: the front end shows host
    // folders as Windows paths through the shell's drive namespace, and the
    // shell asks its questions through the front end. Before the shell is
    // made, paths pass as they are.
    HostedShell* shellForPaths = nullptr;
    std::unique_ptr<UserInterface> ui = CreateUserInterface(
        uninstall,
        PathConverters{[&shellForPaths](const std::string& hostPath) {
                           return shellForPaths != nullptr
                                      ? shellForPaths->HostToWindowsPath(hostPath)
                                      : hostPath;
                       },
                       [&shellForPaths](const std::string& windowsPath, std::string* hostPath) {
                           return shellForPaths != nullptr &&
                                  shellForPaths->WindowsToHostPath(windowsPath, hostPath);
                       }});

    // ---- start-up checks: a prefix that is not private is refused before
    // anything is moved or started ----
    Prefix prefix;
    std::string error;
    if (!OpenPrefix(&prefix, &error)) {
        ui->MessageBoxA(nullptr, Sentence(error).c_str(), "Quilmera", MB_OK | MB_ICONSTOP);
        return 1;
    }

    // ---- the registry: a wait for another program is told on standard error
    // (a message box would hold up the wait); damage, and a registry that
    // cannot be opened, on the front end, naming the file, in every mode ----
    SqliteHiveOptions registryOptions;
    registryOptions.codePage = codePage;
    bool causeTold = false;  // the cause is shown once, not again as the open's failure
    registryOptions.notice = [&ui, &causeTold](SqliteHiveNotice kind, const std::string& text) {
        if (kind == SqliteHiveNotice::kWaiting) {
            std::fprintf(stderr, "Quilmera: %s...\n", text.c_str());
        } else if (kind == SqliteHiveNotice::kClash) {
            std::fprintf(stderr, "Quilmera: %s\n", text.c_str());
        } else {
            ui->MessageBoxA(nullptr, Sentence(text).c_str(), "Quilmera", MB_OK | MB_ICONSTOP);
            causeTold = true;
        }
    };
    // A registry that cannot be used is reported, and the run goes on the way
    // it would on a Windows whose registry is damaged or locked: every call
    // fails (ERROR_BADDB, ERROR_SHARING_VIOLATION ...).
    std::unique_ptr<SqliteRegistry> registry =
        OpenSqliteRegistry(prefix.registryFile, &error, registryOptions);
    if (registry->OpenStatus() != ERROR_SUCCESS && !causeTold) {
        ui->MessageBoxA(nullptr, Sentence(error).c_str(), "Quilmera", MB_OK | MB_ICONSTOP);
    }
    NoteRegistryMade(&prefix);

    const std::string hostProgram = OwnHostPath(argc > 0 ? argv[0] : nullptr);
    HostedShell shell(prefix, *ui, codePage, hostProgram);
    shellForPaths = &shell;
    UninstallingDesktop desktop(shell, uninstall ? registry->Hive() : nullptr);
    Services services{*registry, shell, *ui, codePage, &desktop};

    // A host path is acted on as that host object: one whose Windows path
    // would lead to another (a name made for it that another entry's name
    // now holds) is refused rather than handed over.
    std::string unfaithful;
    const std::string commandLine = BuildProcessCommandLine(
        shell.ModuleWindowsPath(), argc, argv, [&shell, &unfaithful](const std::string& hostPath) {
            std::string windowsPath;
            if (!shell.HostToWindowsPathExact(hostPath, &windowsPath) && unfaithful.empty()) {
                unfaithful = hostPath;
            }
            return windowsPath;
        });
    const std::string commandTail = CutProgramName(commandLine, codePage);
    if (!unfaithful.empty() && !uninstall) {
        struct stat info {};
        const std::string text =
            lstat(unfaithful.c_str(), &info) != 0
                ? "There is no file to save at:\n" + unfaithful
                : "No Windows path leads to this file alone, so it was not handed over:\n" +
                      unfaithful +
                      "\nIt was left where it is. Rename it (without a trailing dot or blank and "
                      "without \\ : * ? \" < > |) and hand it over again.";
        ui->MessageBoxA(nullptr, text.c_str(), "Quilmera", MB_OK | MB_ICONSTOP);
        return 1;
    }

    // A hand-off starts the archiver: whoever else may change that program,
    // a folder above it or a link on the way (its drive's among them)
    // chooses what runs. Checked before anything is moved, as the prefix is.
    // The folder the archive is moved into is checked by the shell's move,
    // the one place that knows a move is about to happen and where to.
    if (!commandTail.empty() && !uninstall) {
        const std::string archiver = FindArchiverPath(*registry, codePage);
        std::string hostArchiver;
        if (!archiver.empty() && shell.LinkedHostPath(archiver, &hostArchiver) &&
            !CheckProgramPrivate(hostArchiver, &error)) {
            ui->MessageBoxA(nullptr, Sentence(error + "; nothing was moved or started").c_str(),
                            "Quilmera", MB_OK | MB_ICONSTOP);
            return 1;
        }
    }

    // The silent unregistration edits Navigator's numbered list value by
    // value. As one transaction it lands whole or not at all (a run stopped
    // half-way cannot leave the list half renumbered), and it costs one
    // commit instead of one per value. Its one wait for another program's
    // lock is the wait for that transaction: when it cannot begin, nothing
    // is changed and the run fails, instead of every call waiting and
    // failing on its own while the uninstaller is told all went well.
    SqliteHive* hive = registry->Hive();
    if (uninstall && hive != nullptr) {
        const LONG began = hive->BeginBatch(SqliteHive::Batch::kLast);
        if (began != ERROR_SUCCESS) {
            const std::string why =
                began == ERROR_SHARING_VIOLATION
                    ? "it is in use by another program, still after " +
                          std::to_string(registryOptions.busyWait.count() / 1000) +
                          " seconds of waiting"
                    : hive->LastError();
            std::fprintf(stderr,
                         "Quilmera: the registry file '%s' cannot be changed (%s); Navigator's "
                         "list was left as it was\n",
                         hive->File().c_str(), why.c_str());
            return 1;
        }
    }
    int status = AfxWinMain(theApp, services, commandTail.c_str());
    if (uninstall && hive != nullptr && hive->EndBatch(true) != ERROR_SUCCESS) {
        std::fprintf(stderr,
                     "Quilmera: the changes to the registry file '%s' were not saved (%s)\n",
                     hive->File().c_str(), hive->LastError().c_str());
        status = status != 0 ? status : 1;
    }
    // A setup declined on a prefix this run made takes the prefix back: a
    // look at the dialog leaves nothing behind. Whatever else is found in it
    // keeps it whole.
    if (commandTail.empty() && !uninstall && prefix.made.root.made && !theApp.SetupAnsweredYes()) {
        std::string kept;
        if (hive == nullptr || registry->OpenStatus() != ERROR_SUCCESS) {
            kept = "its registry could not be read";
        } else if (!RegistryAsNew(*hive)) {
            kept = "its registry " + prefix.registryFile + " is not empty";
        } else {
            // The log SQLite made since the registry was opened is this run's too.
            NoteRegistryMade(&prefix);
            registry.reset();
            RemoveMadePrefix(prefix, &kept);
        }
        if (!kept.empty()) {
            std::fprintf(stderr,
                         "Quilmera: the prefix %s that this run made was kept, since %s; remove "
                         "it yourself if you do not need it\n",
                         prefix.root.c_str(), kept.c_str());
        }
    }
    return status;
}
