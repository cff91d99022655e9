// quilmera-archiver: makes the desktop's own archive manager the archiver
// Quilmera starts, and is that archiver.
//
//   quilmera-archiver --register   links C:\Kestro\kestro32.exe in the prefix to
//                                  this program and registers its open command
//   quilmera-archiver FILE         (as started by Quilmera) opens FILE in the
//                                  archive manager, chosen by the type of the
//                                  file's content, never by its name
//   quilmera-archiver --setup      (Quilmera's setup) makes Quilmera the
//                                  desktop's default for its archive types,
//                                  registers as above unless another archiver
//                                  is registered, and prints the archive
//                                  manager's name (exit 3: there is none)
//   quilmera-archiver --uninstall  (Quilmera -uninstall) gives back what
//                                  --setup and --register changed
//   quilmera-archiver --archive-manager, --file-manager   print the name of
//                                  the application chosen (exit 3: none)
//   quilmera-archiver --show-folder DIR   shows DIR in the file manager
//
// The application is looked up at every start, so a change of the desktop's
// defaults needs no new registration. Quilmera itself is never chosen: were it
// the desktop's default for archives (as it is meant to be), it would be
// handed its own saved archive again. Nor is a dispatcher (xdg-open and its
// kind), which would hand the archive to the default for its type: Quilmera.
//
// What the setup changed is recorded in the prefix's registry, under
// HKEY_CURRENT_USER\Software\Ostrella\Quilmera\Desktop (see kRecordKey), so
// that --uninstall gives back exactly that and no more.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/mimeapps_list.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/sqlite_hive.h"

// Last: GLib defines TRUE and FALSE as macros, which our own headers declare
// as constants.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

constexpr const char* kOpenCommandKey = "Kestro\\Shell\\Open\\Command";
constexpr const char* kOpenCommand = "C:\\Kestro\\kestro32.exe \"%1\"";
// The desktop entry whose types Quilmera takes.
constexpr const char* kDesktopEntry = "quilmera.desktop";
// The type an archive manager is looked for by: every one opens zip files.
constexpr const char* kArchiveType = "application/zip";

// The record of what the setup changed. Values of kRecordKey: "Link" (DWORD
// 1: the setup made C:\Kestro\kestro32.exe), "LinkFolder" (DWORD 1: it made
// C:\Kestro), "OpenCommand" (the command it wrote), "CommandKeys" (DWORD 1: it
// made HKCR\Kestro). Under kTypesKey one value per type, named as the type:
// a REG_SZ whose first character is '1' when quilmera.desktop was in the
// type's [Added Associations] before, '0' when the setup put it there; then
// '+' and the user's own entry in [Default Applications], or '-' for none.
constexpr const char* kRecordKey = "Software\\Ostrella\\Quilmera\\Desktop";
constexpr const char* kTypesKey = "Software\\Ostrella\\Quilmera\\Desktop\\Types";

std::string OwnPath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return std::string();
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string OwnFolder() {
    const std::string self = OwnPath();
    return self.substr(0, self.rfind('/'));
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::string();
    }
    std::string result(real);
    free(real);
    return result;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether path is a symbolic link that leads to this very program (the same
// file, whatever the link's text says).
bool IsLinkToSelf(const std::string& path) {
    struct stat link {};
    struct stat target {};
    struct stat self {};
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
           stat(path.c_str(), &target) == 0 && stat("/proc/self/exe", &self) == 0 &&
           target.st_dev == self.st_dev && target.st_ino == self.st_ino;
}

// The registry ----------------------------------------------------------------

struct Bridge {
    Prefix prefix;
    std::unique_ptr<SqliteRegistry> registry;
};

// Opens the prefix (made when missing) and its registry; false with the
// reason printed for Quilmera to show.
bool OpenBridge(Bridge* bridge) {
    std::string error;
    if (!OpenPrefix(&bridge->prefix, &error)) {
        std::fprintf(stderr, "quilmera-archiver: cannot prepare the prefix: %s\n", error.c_str());
        std::printf("the prefix cannot be prepared: %s\n", error.c_str());
        return false;
    }
    // Damage or a file system that refuses the registry, met by a later
    // call, is named with the file and the fix on standard error.
    SqliteHiveOptions options;
    options.notice = [](SqliteHiveNotice kind, const std::string& text) {
        if (kind != SqliteHiveNotice::kClash) {
            std::fprintf(stderr, "quilmera-archiver: %s\n", text.c_str());
        }
    };
    bridge->registry = OpenSqliteRegistry(bridge->prefix.registryFile, &error, options);
    if (bridge->registry->OpenStatus() != ERROR_SUCCESS) {
        std::fprintf(stderr, "quilmera-archiver: %s\n", error.c_str());
        std::printf("%s\n", error.c_str());
        return false;
    }
    return true;
}

// A value of root\subKey as text: *found false when the key or value is
// missing. Sized first, so that any length is read whole.
LONG QueryText(RegistryStore& registry, HKEY root, const char* subKey, const char* name,
               std::string* text, bool* found) {
    text->clear();
    *found = false;
    HKEY key = nullptr;
    LONG status = registry.RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    DWORD type = 0;
    DWORD size = 0;
    status = registry.RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        std::string data(size, '\0');
        status = registry.RegQueryValueExA(key, name, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_SUCCESS) {
            data.resize(size);
            if (type == REG_SZ || type == REG_EXPAND_SZ) {
                while (!data.empty() && data.back() == '\0') {
                    data.pop_back();
                }
            }
            *text = data;
            *found = true;
        }
    }
    registry.RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LONG SetValue(RegistryStore& registry, HKEY root, const char* subKey, const char* name, DWORD type,
              const std::string& data) {
    HKEY key = nullptr;
    LONG status = registry.RegCreateKeyA(root, subKey, &key);
    if (status == ERROR_SUCCESS) {
        status =
            registry.RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>(data.size()));
        registry.RegCloseKey(key);
    }
    return status;
}

LONG SetText(RegistryStore& registry, HKEY root, const char* subKey, const char* name,
             const std::string& text) {
    return SetValue(registry, root, subKey, name, REG_SZ,
                    std::string(text.c_str(), text.size() + 1));
}

LONG SetFlag(RegistryStore& registry, const char* name) {
    const DWORD one = 1;
    return SetValue(registry, HKEY_CURRENT_USER, kRecordKey, name, REG_DWORD,
                    std::string(reinterpret_cast<const char*>(&one), sizeof one));
}

bool RecordedFlag(RegistryStore& registry, const char* name) {
    std::string data;
    bool found = false;
    return QueryText(registry, HKEY_CURRENT_USER, kRecordKey, name, &data, &found) ==
               ERROR_SUCCESS &&
           found && data.size() == sizeof(DWORD) && data[0] == 1;
}

// The names and texts of the values of root\subKey (none when it is missing).
LONG EnumTexts(RegistryStore& registry, HKEY root, const char* subKey,
               std::map<std::string, std::string>* values) {
    HKEY key = nullptr;
    LONG status = registry.RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::string name(256, '\0');
    std::string data(1024, '\0');
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        status = registry.RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (status == ERROR_MORE_DATA) {
            // Larger buffers, and the same value again.
            name.resize(name.size() * 2);
            data.resize(std::max<std::size_t>(data.size() * 2, dataSize));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        std::string text(data.data(), dataSize);
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        (*values)[std::string(name.data(), nameLength)] = text;
        ++index;
    }
    registry.RegCloseKey(key);
    return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

// --register -----------------------------------------------------------------

// The open command registered now: empty when there is none.
bool ReadOpenCommand(RegistryStore& registry, std::string* command, std::string* error) {
    bool found = false;
    const LONG status =
        QueryText(registry, HKEY_CLASSES_ROOT, kOpenCommandKey, "", command, &found);
    if (status != ERROR_SUCCESS) {
        *error = "cannot read the archiver's open command (error " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// Links the prefix's archiver to this program and registers its open
// command, recording what it made. Another archiver's program or
// registration is never replaced: *other then says which it is, and nothing
// is changed.
int RegisterBridge(Bridge& bridge, std::string* other) {
    RegistryStore& registry = *bridge.registry;
    std::string error;
    const std::string self = OwnPath();
    const std::string folder = bridge.prefix.driveC + "/Kestro";
    const std::string link = folder + "/kestro32.exe";

    struct stat info {};
    const bool linked = lstat(link.c_str(), &info) == 0;
    if (linked && RealPath(link) != RealPath(self)) {
        *other = "C:\\Kestro\\kestro32.exe (" + link + ")";
        std::fprintf(stderr,
                     "quilmera-archiver: C:\\Kestro\\kestro32.exe is another archiver (%s);\n"
                     "remove it first to use the desktop's archive manager: rm '%s'\n",
                     link.c_str(), link.c_str());
        return 0;
    }
    std::string command;
    if (!ReadOpenCommand(registry, &command, &error)) {
        std::fprintf(stderr, "quilmera-archiver: %s\n", error.c_str());
        std::printf("%s\n", error.c_str());
        return 1;
    }
    if (!command.empty() && !SameText(command, kOpenCommand)) {
        *other = command;
        std::fprintf(stderr,
                     "quilmera-archiver: another archiver is registered: %s\n"
                     "remove it first to use the desktop's archive manager:\n"
                     "  quilmera-reg delete 'HKCR\\%s' /ve /f\n",
                     command.c_str(), kOpenCommandKey);
        return 0;
    }

    // What is about to be made is recorded first: a run cut short after
    // making it still leaves it to be taken back.
    HKEY probe = nullptr;
    const bool keysThere =
        registry.RegOpenKeyExA(HKEY_CLASSES_ROOT, "Kestro", 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (keysThere) {
        registry.RegCloseKey(probe);
    }
    const bool folderThere = lstat(folder.c_str(), &info) == 0;
    LONG status = ERROR_SUCCESS;
    if (!linked && status == ERROR_SUCCESS) {
        status = SetFlag(registry, "Link");
    }
    if (!folderThere && status == ERROR_SUCCESS) {
        status = SetFlag(registry, "LinkFolder");
    }
    if (command.empty() && status == ERROR_SUCCESS) {
        status = SetText(registry, HKEY_CURRENT_USER, kRecordKey, "OpenCommand", kOpenCommand);
    }
    if (!keysThere && status == ERROR_SUCCESS) {
        status = SetFlag(registry, "CommandKeys");
    }
    if (status != ERROR_SUCCESS) {
        std::printf("cannot record the archiver's registration in %s (error %ld)\n",
                    bridge.prefix.registryFile.c_str(), static_cast<long>(status));
        return 1;
    }

    if (!linked) {
        if ((mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) ||
            symlink(self.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "quilmera-archiver: cannot make %s: %s\n", link.c_str(),
                         std::strerror(errno));
            std::printf("cannot make %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    }
    status = SetText(registry, HKEY_CLASSES_ROOT, kOpenCommandKey, "", kOpenCommand);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "quilmera-archiver: cannot register the open command (error %ld)\n",
                     static_cast<long>(status));
        std::printf("cannot register the archiver's open command (error %ld)\n",
                    static_cast<long>(status));
        return 1;
    }
    return 0;
}

int Register() {
    Bridge bridge;
    std::string other;
    if (!OpenBridge(&bridge) || RegisterBridge(bridge, &other) != 0 || !other.empty()) {
        return 1;
    }
    std::printf("Quilmera now opens saved archives in the desktop's archive manager.\n");
    return 0;
}

// Choosing an application ------------------------------------------------------

// Programs that hand a file on to the desktop's application for its type:
// for an archive that is Quilmera, which would be handed its archive again.
bool IsDispatcherName(const std::string& name) {
    static const char* const kDispatchers[] = {
        "xdg-open",  "gio",         "gvfs-open",  "exo-open",         "kde-open",
        "kde-open5", "kioclient",   "kioclient5", "gnome-open",       "mimeopen",
        "see",       "run-mailcap", "open",       "sensible-browser", "x-www-browser",
    };
    for (const char* dispatcher : kDispatchers) {
        if (name == dispatcher) {
            return true;
        }
    }
    return false;
}

bool IsShellName(const std::string& name) {
    return name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh" ||
           name == "mksh" || name == "busybox";
}

// The programs a command line runs, one after another: the first word, and
// through env and "sh -c", the program they run in turn.
void ProgramsRun(const std::string& commandLine, int depth, std::vector<std::string>* programs) {
    gint argc = 0;
    gchar** argv = nullptr;
    if (depth > 4 || !g_shell_parse_argv(commandLine.c_str(), &argc, &argv, nullptr)) {
        return;
    }
    std::vector<std::string> words(argv, argv + argc);
    g_strfreev(argv);
    std::size_t at = 0;
    while (at < words.size()) {
        const std::string base = BaseName(words[at]);
        programs->push_back(words[at]);
        if (base == "env" || base == "exec" || base == "nohup" || base == "setsid") {
            // Its options and NAME=value settings, then the program it runs.
            ++at;
            while (at < words.size() &&
                   (words[at][0] == '-' || words[at].find('=') != std::string::npos)) {
                const bool takesArgument = words[at] == "-u" || words[at] == "-C";
                at += takesArgument ? 2 : 1;
            }
            continue;
        }
        if (IsShellName(base)) {
            for (std::size_t i = at + 1; i + 1 < words.size(); ++i) {
                if (words[i].size() > 1 && words[i][0] == '-' && words[i][1] != '-' &&
                    words[i].find('c') != std::string::npos) {
                    ProgramsRun(words[i + 1], depth + 1, programs);
                    break;
                }
            }
        }
        break;
    }
}

std::vector<std::string> ProgramsOf(GAppInfo* app) {
    std::vector<std::string> programs;
    const char* commandLine = g_app_info_get_commandline(app);
    if (commandLine != nullptr) {
        ProgramsRun(commandLine, 0, &programs);
    }
    const char* executable = g_app_info_get_executable(app);
    if (executable != nullptr) {
        programs.push_back(executable);
    }
    return programs;
}

// The file a program name leads to, looked up in PATH, links followed.
std::string ProgramFile(const std::string& program) {
    gchar* found = g_find_program_in_path(program.c_str());
    const std::string real = found != nullptr ? RealPath(found) : std::string();
    g_free(found);
    return real;
}

// Whether app would start Quilmera (or this program) rather than an archive
// manager: by its desktop file's name or by a program its entry runs.
bool IsQuilmera(GAppInfo* app, const std::vector<std::string>& programs) {
    const char* id = g_app_info_get_id(app);
    if (id != nullptr && std::strncmp(id, "quilmera", 8) == 0) {
        return true;
    }
    const std::string quilmera = RealPath(OwnFolder() + "/Quilmera");
    const std::string self = RealPath("/proc/self/exe");
    for (const std::string& program : programs) {
        const std::string base = BaseName(program);
        if (base == "Quilmera" || base == "quilmera-archiver") {
            return true;
        }
        const std::string real = ProgramFile(program);
        if (!real.empty() && (real == quilmera || real == self)) {
            return true;
        }
    }
    return false;
}

// Whether app runs a dispatcher, by the name it is run by or the file that
// name leads to.
bool IsDispatcher(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        if (IsDispatcherName(BaseName(program)) ||
            IsDispatcherName(BaseName(ProgramFile(program)))) {
            return true;
        }
    }
    return false;
}

bool IsPassedOver(GAppInfo* app) {
    const std::vector<std::string> programs = ProgramsOf(app);
    return IsQuilmera(app, programs) || IsDispatcher(programs);
}

// The desktop's application for type other than Quilmera or a dispatcher:
// its default, else the first of those recommended for the type. Null when
// there is none.
GAppInfo* ChooseApplication(const char* type) {
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    if (app != nullptr && !IsPassedOver(app)) {
        return app;
    }
    if (app != nullptr) {
        g_object_unref(app);
        app = nullptr;
    }
    GList* recommended = g_app_info_get_recommended_for_type(type);
    for (GList* item = recommended; item != nullptr; item = item->next) {
        GAppInfo* candidate = G_APP_INFO(item->data);
        if (app == nullptr && !IsPassedOver(candidate)) {
            app = G_APP_INFO(g_object_ref(candidate));
        }
    }
    g_list_free_full(recommended, g_object_unref);
    return app;
}

// Prints the name of the application chosen for type: 0, or 3 for none.
int PrintChosen(const char* type) {
    GAppInfo* app = ChooseApplication(type);
    if (app == nullptr) {
        return 3;
    }
    std::printf("%s\n", g_app_info_get_display_name(app));
    g_object_unref(app);
    return 0;
}

// FILE -----------------------------------------------------------------------

bool Launch(GAppInfo* app, GFile* file) {
    GList files = {file, nullptr, nullptr};
    GError* error = nullptr;
    if (!g_app_info_launch(app, &files, nullptr, &error)) {
        std::fprintf(stderr, "quilmera-archiver: %s did not start: %s\n", g_app_info_get_name(app),
                     error->message);
        g_error_free(error);
        return false;
    }
    // An application started over D-Bus is asked without waiting for its
    // answer: see that the request has left before this short run ends.
    if (G_IS_DESKTOP_APP_INFO(app) &&
        g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "DBusActivatable")) {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus != nullptr) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }
    return true;
}

// The archive types whose own application may open an archive. Any other
// type the content is taken for (a document that is a zip inside, say) is
// opened by the application for zip files: the archive manager.
bool IsArchiveType(const std::string& type) {
    static const char* const kTypes[] = {
        "application/zip",
        "application/x-zip-compressed",
        "application/gzip",
        "application/x-gzip",
        "application/x-compressed-tar",
        "application/x-tar",
        "application/x-compress",
        "application/x-bzip",
        "application/x-bzip2",
        "application/x-xz",
        "application/x-7z-compressed",
        "application/vnd.rar",
        "application/x-rar",
        "application/x-lzip",
        "application/zstd",
        "application/x-lha",
        "application/vnd.ms-cab-compressed",
        "application/x-kestro",
    };
    for (const char* known : kTypes) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

// The first bytes of a regular file, for its content's type; false with the
// reason on standard error for anything else (a link, a folder, a device).
bool ReadHead(const char* path, std::string* head) {
    struct stat info {};
    if (lstat(path, &info) != 0) {
        std::fprintf(stderr, "quilmera-archiver: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr,
                     "quilmera-archiver: %s is %s, not a file: only a saved archive is opened\n",
                     path,
                     S_ISLNK(info.st_mode)   ? "a link"
                     : S_ISDIR(info.st_mode) ? "a folder"
                                             : "a device or a pipe");
        return false;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "quilmera-archiver: %s cannot be read as a file: %s\n", path,
                     std::strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    // Enough for every type's magic that matters here (tar's is at 257).
    head->assign(4096, '\0');
    std::size_t got = 0;
    while (got < head->size()) {
        const ssize_t n = read(fd, head->data() + got, head->size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    head->resize(got);
    close(fd);
    return true;
}

int OpenArchive(const char* path) {
    std::string head;
    if (!ReadHead(path, &head)) {
        return 1;
    }
    // By content alone: a name ("page.html", "run.sh") would choose a
    // browser or an interpreter for what is an archive.
    gchar* guessed = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head.data()),
                                          head.size(), nullptr);
    const std::string type = guessed != nullptr ? guessed : "";
    g_free(guessed);
    GAppInfo* app = IsArchiveType(type) ? ChooseApplication(type.c_str()) : nullptr;
    if (app == nullptr) {
        app = ChooseApplication(kArchiveType);
    }
    GFile* file = g_file_new_for_path(path);
    int status = 1;
    if (app != nullptr) {
        status = Launch(app, file) ? 0 : 1;
        g_object_unref(app);
    } else {
        // Nobody to open it: show the folder it was saved in, so that the
        // user sees where it is.
        std::fprintf(stderr, "quilmera-archiver: no application for %s (%s)\n", path,
                     type.empty() ? "unknown type" : type.c_str());
        GFile* parent = g_file_get_parent(file);
        GAppInfo* manager = parent != nullptr ? ChooseApplication("inode/directory") : nullptr;
        if (manager != nullptr) {
            Launch(manager, parent);
            g_object_unref(manager);
        }
        if (parent != nullptr) {
            g_object_unref(parent);
        }
    }
    g_object_unref(file);
    return status;
}

// --setup ---------------------------------------------------------------------

std::string MimeAppsPath() {
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/mimeapps.list";
}

// The ids of the type's value in group, without quilmera.desktop.
std::vector<std::string> OthersIn(const MimeAppsList& list, const char* group,
                                  const std::string& type, bool* hadQuilmera) {
    std::string value;
    std::vector<std::string> others;
    *hadQuilmera = false;
    if (list.Get(group, type, &value)) {
        for (const std::string& id : SplitIds(value)) {
            if (id == kDesktopEntry) {
                *hadQuilmera = true;
            } else {
                others.push_back(id);
            }
        }
    }
    return others;
}

// Records, for each type not recorded yet, what the user's mimeapps.list
// says of it before the setup changes it.
bool RecordDefaults(RegistryStore& registry, const char* const* types) {
    const std::string path = MimeAppsPath();
    std::string text;
    std::string error;
    bool exists = false;
    if (!path.empty() && !ReadMimeApps(path, &text, &exists, &error)) {
        std::printf("%s; make it readable, then set up again\n", error.c_str());
        return false;
    }
    std::map<std::string, std::string> recorded;
    LONG status = EnumTexts(registry, HKEY_CURRENT_USER, kTypesKey, &recorded);
    const MimeAppsList list(text);
    for (std::size_t i = 0; status == ERROR_SUCCESS && types[i] != nullptr; ++i) {
        const std::string type = types[i];
        if (recorded.count(type) != 0) {
            continue;
        }
        bool added = false;
        bool isDefault = false;
        OthersIn(list, kAddedGroup, type, &added);
        std::string value;
        const bool hasDefault = list.Get(kDefaultsGroup, type, &value);
        // Quilmera's own entry (an earlier setup's) is never taken for the
        // user's: without it, what remains is theirs.
        const std::vector<std::string> others = OthersIn(list, kDefaultsGroup, type, &isDefault);
        if (isDefault) {
            value = JoinIds(others);
        }
        const bool keep = hasDefault && !value.empty();
        status = SetText(registry, HKEY_CURRENT_USER, kTypesKey, type.c_str(),
                         std::string(added ? "1" : "0") + (keep ? "+" + value : "-"));
    }
    if (status != ERROR_SUCCESS) {
        std::printf(
            "what the setup changes cannot be recorded in the registry (error %ld); "
            "nothing was changed\n",
            static_cast<long>(status));
        return false;
    }
    return true;
}

// Makes quilmera.desktop the default for types, and adds it to the types'
// associations, as GIO's "set as default" does; written line by line rather
// than through GIO, which would drop the user's comments from the file.
bool SetDefaults(const char* const* types) {
    const std::string path = MimeAppsPath();
    if (path.empty()) {
        std::printf(
            "neither XDG_CONFIG_HOME nor HOME names an absolute folder: there is no "
            "mimeapps.list to make Quilmera the default for archives in\n");
        return false;
    }
    std::string text;
    std::string error;
    bool exists = false;
    if (!ReadMimeApps(path, &text, &exists, &error)) {
        std::printf("%s; make it readable, then set up again\n", error.c_str());
        return false;
    }
    MimeAppsList list(text);
    for (std::size_t i = 0; types[i] != nullptr; ++i) {
        list.Set(kDefaultsGroup, types[i], kDesktopEntry);
        bool added = false;
        std::vector<std::string> ids = OthersIn(list, kAddedGroup, types[i], &added);
        ids.insert(ids.begin(), kDesktopEntry);
        list.Set(kAddedGroup, types[i], JoinIds(ids));
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!exists && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        std::printf("the folder %s cannot be made: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    if (list.Text() != text && !WriteMimeApps(path, exists, text, list.Text(), &error)) {
        std::printf("Quilmera cannot be made the default for archives: %s\n", error.c_str());
        return false;
    }
    return true;
}

// What goes wrong is printed on standard output, which Quilmera shows.
int SetUp() {
    // The archive manager first: it serves the program where it was built,
    // too, where no desktop entry is installed.
    Bridge bridge;
    std::string other;
    if (!OpenBridge(&bridge) || RegisterBridge(bridge, &other) != 0) {
        return 1;
    }
    GDesktopAppInfo* entry = g_desktop_app_info_new(kDesktopEntry);
    if (entry == nullptr) {
        std::printf(
            "its desktop entry %s is not installed (install the package, or run "
            "cmake --install)\n",
            kDesktopEntry);
        return 1;
    }
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(entry));
    const char* const none[] = {nullptr};
    if (!RecordDefaults(*bridge.registry, types != nullptr ? types : none)) {
        g_object_unref(entry);
        return 1;
    }
    const bool set = SetDefaults(types != nullptr ? types : none);
    g_object_unref(entry);
    if (!set) {
        return 1;
    }

    if (!other.empty()) {
        // The user's own archiver stays theirs.
        std::printf("the archiver registered for Quilmera, %s\n", other.c_str());
        return 0;
    }
    return PrintChosen(kArchiveType);
}

// --uninstall -------------------------------------------------------------------

// Gives mimeapps.list back what the setup changed (recorded: types, as
// RecordDefaults wrote them). False with *left saying what is left.
bool GiveBackDefaults(const std::map<std::string, std::string>& recorded, std::string* left) {
    const std::string path = MimeAppsPath();
    if (path.empty()) {
        return true;
    }
    std::string text;
    std::string error;
    bool exists = false;
    if (!ReadMimeApps(path, &text, &exists, &error)) {
        *left = "Quilmera may still be the default for archives: " + error +
                "; make it readable, then run Quilmera -uninstall again";
        return false;
    }
    if (!exists) {
        return true;
    }
    MimeAppsList list(text);
    for (const auto& [type, record] : recorded) {
        if (record.size() < 2) {
            continue;
        }
        bool isDefault = false;
        std::string value;
        if (list.Get(kDefaultsGroup, type, &value) && !SplitIds(value).empty() &&
            SplitIds(value).front() == kDesktopEntry) {
            isDefault = true;
        }
        // A default the user chose since is theirs.
        if (isDefault && record[1] == '+') {
            list.Set(kDefaultsGroup, type, record.substr(2));
        } else if (isDefault) {
            list.Remove(kDefaultsGroup, type);
        }
        bool added = false;
        const std::vector<std::string> others = OthersIn(list, kAddedGroup, type, &added);
        if (added && record[0] == '0') {
            if (others.empty()) {
                list.Remove(kAddedGroup, type);
            } else {
                list.Set(kAddedGroup, type, JoinIds(others));
            }
        }
    }
    // An older setup recorded nothing: its defaults lose Quilmera's entry.
    for (const std::string& type : list.Keys(kDefaultsGroup)) {
        std::string value;
        if (recorded.count(type) != 0 || !list.Get(kDefaultsGroup, type, &value) ||
            SplitIds(value).empty() || SplitIds(value).front() != kDesktopEntry) {
            continue;
        }
        bool unused = false;
        const std::vector<std::string> others = OthersIn(list, kDefaultsGroup, type, &unused);
        if (others.empty()) {
            list.Remove(kDefaultsGroup, type);
        } else {
            list.Set(kDefaultsGroup, type, JoinIds(others));
        }
    }
    const std::string changed = list.Text();
    if (changed != text && !WriteMimeApps(path, true, text, changed, &error)) {
        const std::size_t slash = path.rfind('/');
        *left = "Quilmera is still the desktop's default for archives in " + path + " (" + error +
                "); make its folder writable (chmod u+w '" + path.substr(0, slash) +
                "') and run Quilmera -uninstall again";
        return false;
    }
    return true;
}

// Deletes root\path and the keys above it up to root\top while each is empty.
void DeleteEmptyKeys(RegistryStore& registry, std::string path, const std::string& top) {
    for (;;) {
        HKEY key = nullptr;
        if (registry.RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return;
        }
        char name[2];
        DWORD nameLength = sizeof name;
        DWORD dataSize = 0;
        const LONG subkeys =
            registry.RegEnumKeyExA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        nameLength = sizeof name;
        const LONG values =
            registry.RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, &dataSize);
        registry.RegCloseKey(key);
        if (subkeys != ERROR_NO_MORE_ITEMS || values != ERROR_NO_MORE_ITEMS ||
            registry.RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS ||
            path == top) {
            return;
        }
        path = path.substr(0, path.rfind('\\'));
    }
}

// Takes back the archiver's registration, as far as the setup provably made
// it. False with *left saying what is left.
bool TakeBackRegistration(Bridge& bridge, std::string* left) {
    RegistryStore& registry = *bridge.registry;
    const std::string folder = bridge.prefix.driveC + "/Kestro";
    const std::string link = folder + "/kestro32.exe";
    bool done = true;

    const bool ours = IsLinkToSelf(link);
    if (ours && unlink(link.c_str()) != 0) {
        *left += "the archiver link " + link + " cannot be removed (" + std::strerror(errno) +
                 "); remove it: rm '" + link + "'\n";
        done = false;
    }
    if (RecordedFlag(registry, "LinkFolder")) {
        // Only when empty: whatever else is there now is not ours.
        rmdir(folder.c_str());
    }

    std::string command;
    std::string recordedCommand;
    std::string error;
    bool found = false;
    if (!ReadOpenCommand(registry, &command, &error) ||
        QueryText(registry, HKEY_CURRENT_USER, kRecordKey, "OpenCommand", &recordedCommand,
                  &found) != ERROR_SUCCESS) {
        *left += error.empty() ? "the record of the setup cannot be read\n" : error + "\n";
        return false;
    }
    // The very command the setup wrote (a real Kestro registers the same
    // text: without the record or our own link it is not ours).
    if (command == kOpenCommand && ((found && recordedCommand == kOpenCommand) || ours)) {
        HKEY key = nullptr;
        LONG status =
            registry.RegOpenKeyExA(HKEY_CLASSES_ROOT, kOpenCommandKey, 0, KEY_WRITE, &key);
        if (status == ERROR_SUCCESS) {
            status = registry.RegDeleteValueA(key, "");
            registry.RegCloseKey(key);
        }
        if (status != ERROR_SUCCESS) {
            *left += "the archiver's open command HKCR\\" + std::string(kOpenCommandKey) +
                     " cannot be removed (error " + std::to_string(status) + ") from " +
                     bridge.prefix.registryFile + "\n";
            done = false;
        } else if (RecordedFlag(registry, "CommandKeys")) {
            DeleteEmptyKeys(registry, kOpenCommandKey, "Kestro");
        }
    }
    return done;
}

// Whether the prefix is there, without making it: no prefix, nothing of
// the setup in it.
bool PrefixExists() {
    std::string base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return false;
    }
    struct stat info {};
    return stat((base + "/quilmera/registry.db").c_str(), &info) == 0;
}

// What is left is printed on standard output, which Quilmera shows.
int Uninstall() {
    Bridge bridge;
    const bool haveRegistry = PrefixExists();
    if (haveRegistry && !OpenBridge(&bridge)) {
        return 1;
    }
    std::map<std::string, std::string> recorded;
    if (haveRegistry) {
        const LONG status = EnumTexts(*bridge.registry, HKEY_CURRENT_USER, kTypesKey, &recorded);
        if (status != ERROR_SUCCESS) {
            std::printf("the record of the desktop's setup cannot be read from %s (error %ld)\n",
                        bridge.prefix.registryFile.c_str(), static_cast<long>(status));
            return 1;
        }
    }
    std::string left;
    bool done = GiveBackDefaults(recorded, &left);
    if (!left.empty()) {
        left += "\n";
    }
    if (haveRegistry) {
        done = TakeBackRegistration(bridge, &left) && done;
        // The record stays while something of the setup does: a run after
        // the fix still knows what to give back.
        if (done) {
            const LONG status = bridge.registry->RegDeleteTreeA(HKEY_CURRENT_USER, kRecordKey);
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                left += "the record of the desktop's setup cannot be removed from " +
                        bridge.prefix.registryFile + " (error " + std::to_string(status) + ")\n";
                done = false;
            }
        }
    }
    if (!done) {
        std::printf("%s", left.c_str());
        return 1;
    }
    return 0;
}

int ShowFolder(const char* folder) {
    GAppInfo* manager = ChooseApplication("inode/directory");
    if (manager == nullptr) {
        return 1;
    }
    GFile* file = g_file_new_for_path(folder);
    const bool shown = Launch(manager, file);
    g_object_unref(file);
    g_object_unref(manager);
    return shown ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: quilmera-archiver --register   make the desktop's archive manager Quilmera's archiver\n"
    "       quilmera-archiver FILE         open FILE in the archive manager\n"
    "       quilmera-archiver --setup      make Quilmera the desktop's default for archives, and "
    "register\n"
    "       quilmera-archiver --uninstall  give back what --setup and --register changed\n"
    "       quilmera-archiver --archive-manager   print the archive manager's name\n"
    "       quilmera-archiver --file-manager      print the file manager's name\n"
    "       quilmera-archiver --show-folder DIR   show DIR in the file manager\n"
    "       quilmera-archiver --help       print this\n";

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails with its error instead of
    // killing the program midway.
    signal(SIGXFSZ, SIG_IGN);
    const std::string option = argc >= 2 ? argv[1] : "";
    if (argc == 2 && (option == "--help" || option == "-h")) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (argc == 2 && option == "--register") {
        return Register();
    }
    if (argc == 2 && option == "--setup") {
        return SetUp();
    }
    if (argc == 2 && option == "--uninstall") {
        return Uninstall();
    }
    if (argc == 2 && option == "--archive-manager") {
        return PrintChosen(kArchiveType);
    }
    if (argc == 2 && option == "--file-manager") {
        return PrintChosen("inode/directory");
    }
    if (argc == 3 && option == "--show-folder") {
        return ShowFolder(argv[2]);
    }
    if (argc == 2 && !option.empty() && option[0] != '-') {
        return OpenArchive(argv[1]);
    }
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}
