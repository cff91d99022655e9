// quilmera-archiver: makes the desktop's own archive manager the archiver
// Quilmera starts, and is that archiver.
//
//   quilmera-archiver --register   links C:\Kestro\kestro32.exe in the prefix to
//                                  this program and registers its open command
//   quilmera-archiver FILE         (as started by Quilmera) opens FILE in the
//                                  application the desktop has for its type
//   quilmera-archiver --setup      (Quilmera's setup) makes Quilmera the
//                                  desktop's default for its archive types,
//                                  registers as above unless another archiver
//                                  is registered, and prints the archive
//                                  manager's name (exit 3: there is none)
//   quilmera-archiver --show-folder DIR   shows DIR in the file manager
//
// The application is looked up at every start, so a change of the desktop's
// defaults needs no new registration. Quilmera itself is never chosen: were it
// the desktop's default for archives (as it is meant to be), it would be
// handed its own saved archive again.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/hosted/prefix.h"
#include "platform/hosted/sqlite_hive.h"

// Last: GLib defines TRUE and FALSE as macros, which our own headers declare
// as constants.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

constexpr const char* kOpenCommandKey = "Kestro\\Shell\\Open\\Command";
constexpr const char* kOpenCommand = "C:\\Kestro\\kestro32.exe \"%1\"";

std::string OwnPath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return std::string();
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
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

// --register -----------------------------------------------------------------

// The open command registered now: empty when there is none.
bool ReadOpenCommand(RegistryStore& registry, std::string* command, std::string* error) {
    char text[1024] = {};
    LONG size = sizeof text - 1;
    const LONG status = registry.RegQueryValueA(HKEY_CLASSES_ROOT, kOpenCommandKey, text, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        command->clear();
        return true;
    }
    if (status != ERROR_SUCCESS) {
        *error = "cannot read the archiver's open command (error " + std::to_string(status) + ")";
        return false;
    }
    *command = text;
    return true;
}

// Links the prefix's archiver to this program and registers its open
// command. Another archiver's program or registration is never replaced:
// *other then says which it is, and nothing is changed.
int RegisterBridge(std::string* other) {
    Prefix prefix;
    std::string error;
    if (!OpenPrefix(&prefix, &error)) {
        std::fprintf(stderr, "quilmera-archiver: cannot prepare the prefix: %s\n", error.c_str());
        std::printf("the prefix cannot be prepared: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<SqliteRegistry> registry = OpenSqliteRegistry(prefix.registryFile, &error);
    if (registry->OpenStatus() != ERROR_SUCCESS) {
        std::fprintf(stderr, "quilmera-archiver: %s\n", error.c_str());
        std::printf("%s\n", error.c_str());
        return 1;
    }
    const std::string self = OwnPath();
    const std::string folder = prefix.driveC + "/Kestro";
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
    if (!ReadOpenCommand(*registry, &command, &error)) {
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

    if (!linked) {
        if ((mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) ||
            symlink(self.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "quilmera-archiver: cannot make %s: %s\n", link.c_str(),
                         std::strerror(errno));
            std::printf("cannot make %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    }
    HKEY key = nullptr;
    LONG status = registry->RegCreateKeyA(HKEY_CLASSES_ROOT, kOpenCommandKey, &key);
    if (status == ERROR_SUCCESS) {
        status = registry->RegSetValueExA(key, "", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(kOpenCommand),
                                          static_cast<DWORD>(std::strlen(kOpenCommand) + 1));
        registry->RegCloseKey(key);
    }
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
    std::string other;
    if (RegisterBridge(&other) != 0 || !other.empty()) {
        return 1;
    }
    std::printf("Quilmera now opens saved archives in the desktop's archive manager.\n");
    return 0;
}

// FILE -----------------------------------------------------------------------

// Whether app would start Quilmera (or this program) rather than an archive
// manager: by its desktop file's name or by the program its entry runs.
bool IsQuilmera(GAppInfo* app, const std::string& ownFolder) {
    const char* id = g_app_info_get_id(app);
    if (id != nullptr && std::strncmp(id, "quilmera", 8) == 0) {
        return true;
    }
    const char* executable = g_app_info_get_executable(app);
    if (executable == nullptr) {
        return false;
    }
    const char* base = std::strrchr(executable, '/');
    base = base != nullptr ? base + 1 : executable;
    if (std::strcmp(base, "Quilmera") == 0 || std::strcmp(base, "quilmera-archiver") == 0) {
        return true;
    }
    gchar* found = g_find_program_in_path(executable);
    const std::string real = found != nullptr ? RealPath(found) : std::string();
    g_free(found);
    return !real.empty() &&
           (real == RealPath(ownFolder + "/Quilmera") || real == RealPath("/proc/self/exe"));
}

// The desktop's application for type other than Quilmera: its default, else
// the first of those recommended for the type. Null when there is none.
GAppInfo* ChooseApplication(const char* type, const std::string& ownFolder) {
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    if (app != nullptr && !IsQuilmera(app, ownFolder)) {
        return app;
    }
    if (app != nullptr) {
        g_object_unref(app);
        app = nullptr;
    }
    GList* recommended = g_app_info_get_recommended_for_type(type);
    for (GList* item = recommended; item != nullptr; item = item->next) {
        GAppInfo* candidate = G_APP_INFO(item->data);
        if (app == nullptr && !IsQuilmera(candidate, ownFolder)) {
            app = G_APP_INFO(g_object_ref(candidate));
        }
    }
    g_list_free_full(recommended, g_object_unref);
    return app;
}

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

int OpenArchive(const char* path) {
    const std::string self = OwnPath();
    const std::string ownFolder = self.substr(0, self.rfind('/'));
    GFile* file = g_file_new_for_path(path);
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (info == nullptr) {
        std::fprintf(stderr, "quilmera-archiver: %s: %s\n", path, error->message);
        g_error_free(error);
        g_object_unref(file);
        return 1;
    }
    const char* type = g_file_info_get_content_type(info);
    GAppInfo* app = type != nullptr ? ChooseApplication(type, ownFolder) : nullptr;
    int status = 1;
    if (app != nullptr) {
        status = Launch(app, file) ? 0 : 1;
        g_object_unref(app);
    } else {
        // Nobody to open it: show the folder it was saved in, so that the
        // user sees where it is.
        std::fprintf(stderr, "quilmera-archiver: no application for %s (%s)\n", path,
                     type != nullptr ? type : "unknown type");
        GFile* parent = g_file_get_parent(file);
        GAppInfo* manager =
            parent != nullptr ? ChooseApplication("inode/directory", ownFolder) : nullptr;
        if (manager != nullptr) {
            Launch(manager, parent);
            g_object_unref(manager);
        }
        if (parent != nullptr) {
            g_object_unref(parent);
        }
    }
    g_object_unref(info);
    g_object_unref(file);
    return status;
}

// --setup ---------------------------------------------------------------------

// The desktop entry whose types Quilmera takes.
constexpr const char* kDesktopEntry = "quilmera.desktop";
// The type an archive manager is looked for by: every one opens zip files.
constexpr const char* kArchiveType = "application/zip";

// What goes wrong is printed on standard output, which Quilmera shows.
int SetUp() {
    // The archive manager first: it serves the program where it was built,
    // too, where no desktop entry is installed.
    std::string other;
    if (RegisterBridge(&other) != 0) {
        return 1;
    }
    GDesktopAppInfo* entry = g_desktop_app_info_new(kDesktopEntry);
    if (entry == nullptr) {
        std::printf("its desktop entry %s is not installed (install the package, or run "
                    "cmake --install)\n",
                    kDesktopEntry);
        return 1;
    }
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(entry));
    for (std::size_t i = 0; types != nullptr && types[i] != nullptr; ++i) {
        GError* error = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(entry), types[i], &error)) {
            std::printf("the default for %s cannot be set: %s\n", types[i], error->message);
            g_error_free(error);
            g_object_unref(entry);
            return 1;
        }
    }
    g_object_unref(entry);

    if (!other.empty()) {
        // The user's own archiver stays theirs.
        std::printf("the archiver registered for Quilmera, %s\n", other.c_str());
        return 0;
    }
    const std::string self = OwnPath();
    GAppInfo* manager = ChooseApplication(kArchiveType, self.substr(0, self.rfind('/')));
    if (manager == nullptr) {
        return 3;
    }
    std::printf("%s\n", g_app_info_get_display_name(manager));
    g_object_unref(manager);
    return 0;
}

int ShowFolder(const char* folder) {
    const std::string self = OwnPath();
    GAppInfo* manager = ChooseApplication("inode/directory", self.substr(0, self.rfind('/')));
    if (manager == nullptr) {
        return 1;
    }
    GFile* file = g_file_new_for_path(folder);
    const bool shown = Launch(manager, file);
    g_object_unref(file);
    g_object_unref(manager);
    return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--register") == 0) {
        return Register();
    }
    if (argc == 2 && std::strcmp(argv[1], "--setup") == 0) {
        return SetUp();
    }
    if (argc == 3 && std::strcmp(argv[1], "--show-folder") == 0) {
        return ShowFolder(argv[2]);
    }
    if (argc == 2 && argv[1][0] != '\0' && argv[1][0] != '-') {
        return OpenArchive(argv[1]);
    }
    std::fprintf(stderr,
                 "usage: quilmera-archiver --register   make the desktop's archive manager "
                 "Quilmera's archiver\n"
                 "       quilmera-archiver FILE         open FILE in it\n"
                 "       quilmera-archiver --setup      make Quilmera the desktop's default for "
                 "archives, and register\n"
                 "       quilmera-archiver --show-folder DIR   show DIR in the file manager\n");
    return 2;
}
