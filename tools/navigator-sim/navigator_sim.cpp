// navigator-sim: a stand-in for Netscape Navigator around an external viewer,
// over the prefix (${XDG_DATA_HOME:-$HOME/.local/share}/quilmera).
//
//   navigator-sim install
//       writes what a Navigator installation writes: its key, its list of
//       types (TYPEn), a few viewers and suffix lists of its own.
//   navigator-sim download FILE --url URL [--type MIME]
//       saves FILE as a temporary file of Navigator's, records the URL it came
//       from, and starts the viewer registered for its type on it.
//   navigator-sim close
//       deletes the temporary files it made, as Navigator does when it closes.
//
// It only does what Navigator does: it reads the Viewers and Suffixes keys,
// writes the URL records, and starts the viewer with the temporary file's
// Windows path as its whole command-line text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "navigator/viewer_keys.h"
#include "platform/hosted/drive_namespace.h"
#include "platform/hosted/locale_codepage.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/sqlite_hive.h"
#include "platform/hosted/windows_path.h"

// Passed whole to posix_spawn in RunViewer, so the viewer inherits this program's environment
// unchanged.
extern char** environ;

namespace {

// Navigator's own folder for the files it hands to viewers. The blank in it
// is Windows' own and stays: a viewer gets the path unquoted.
constexpr const char* kTempFolder = "C:\\Program Files\\Netscape\\Navigator\\Temp";
// The temporary files made so far, one Windows path a line, in the prefix.
constexpr const char* kRecordFile = "navigator-sim.tempfiles";

// Progress goes to standard output, flushed at once so that it keeps its place among the lines the
// viewer prints.
void Say(const std::string& text) {
    std::printf("navigator-sim: %s\n", text.c_str());
    std::fflush(stdout);
}

// Standard output is flushed before the message goes to standard error, so the two streams stay in
// order on a shared terminal. The code is what main and the commands return: 1 by default, 3 where
// Navigator would only offer to save, 2 from Usage.
int Fail(const std::string& text, int code = 1) {
    std::fflush(stdout);
    std::fprintf(stderr, "navigator-sim: %s\n", text.c_str());
    return code;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: navigator-sim install\n"
                 "       navigator-sim download FILE --url URL [--type MIME]\n"
                 "       navigator-sim close\n");
    return 2;
}

// The prefix with its registry and drives, as the program sees them.
struct Machine {
    // Gives the prefix root, the registry file and the dosdevices folder that the registry and
    // drives are opened from.
    Prefix prefix;
    std::unique_ptr<SqliteRegistry> registry;
    std::unique_ptr<DriveNamespace> drives;
    CodePage codePage;
};

// Opens the prefix, then its registry, then the drives with the locale's code page. Every command
// runs only after this has returned true. The error text is filled by the calls that fail.
bool OpenMachine(Machine* machine, std::string* error) {
    if (!OpenPrefix(&machine->prefix, error)) {
        return false;
    }
    machine->registry = OpenSqliteRegistry(machine->prefix.registryFile, error);
    if (machine->registry->OpenStatus() != ERROR_SUCCESS) {
        return false;
    }
    machine->codePage = CodePageFromLocale();
    machine->drives =
        std::make_unique<DriveNamespace>(machine->prefix.dosdevices, machine->codePage);
    return true;
}

// A key closed when it goes out of scope.
class Key {
public:
    // Borrows the registry, so the registry must outlive the key; every path is taken under
    // HKEY_CURRENT_USER.
    explicit Key(RegistryStore& registry) : registry_(registry) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) {
            registry_.RegCloseKey(key_);
        }
    }
    LONG Open(const char* path, REGSAM access = KEY_READ) {
        return registry_.RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &key_);
    }
    LONG Create(const char* path) {
        return registry_.RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                                         nullptr);
    }
    // The handle for calls on the registry after Open or Create has returned ERROR_SUCCESS; the
    // destructor closes any handle that is not null.
    HKEY Get() const { return key_; }

private:
    RegistryStore& registry_;
    HKEY key_ = nullptr;
};

// A REG_SZ value's text, whatever its length. False when it is missing or
// of another type.
bool ReadText(RegistryStore& registry, HKEY key, const char* name, std::string* text) {
    // The first query only asks for the size and type. The second reads into a buffer one byte
    // longer, which stays zero. If the value grew in between, the second query answers
    // ERROR_MORE_DATA and the whole read starts over, at most four times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (registry.RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return false;
        }
        std::vector<BYTE> data(size + 1, 0);
        const LONG status =
            registry.RegQueryValueExA(key, name, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            continue;  // written to in between: ask again
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            return false;
        }
        *text = std::string(TextOfValue(data.data(), size));
        return true;
    }
    return false;
}

LONG WriteText(RegistryStore& registry, HKEY key, const std::string& name,
               const std::string& text) {
    // The size passed counts the terminating zero, so "gz" is stored as 3 bytes.
    return registry.RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
}

bool SameIgnoringCase(std::string_view left, std::string_view right) {
    return SameMimeType(left, right);  // A-Z folded, nothing else
}

// The last component of a URL's path: no query, no fragment.
std::string UrlFileName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostFileName(const std::string& path) {
    // Splits on '/' only, since this is a path on the host; a name without a slash is returned
    // whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The MIME type whose suffix list holds the longest suffix name ends in
// (after a dot); of equal ones, the first in the key. Empty when none does.
std::string TypeFromSuffix(Machine& machine, const std::string& name) {
    RegistryStore& registry = *machine.registry;
    // Without a Suffixes key no type is found, and Download then asks for --type.
    Key suffixes(registry);
    if (suffixes.Open(kSuffixesKey) != ERROR_SUCCESS) {
        return std::string();
    }
    std::string best;
    std::size_t bestLength = 0;
    // One buffer serves every value name; its length is reset before each call, because
    // RegEnumValueA writes back the length of the name it found.
    std::vector<char> valueName(16384);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD type = REG_NONE;
        if (registry.RegEnumValueA(suffixes.Get(), index, valueName.data(), &nameLength, nullptr,
                                   &type, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        std::string list;
        // A value that is not text, or that cannot be read, is skipped; the enumeration goes on
        // with the next index.
        if (type != REG_SZ || !ReadText(registry, suffixes.Get(), valueName.data(), &list)) {
            continue;
        }
        std::size_t start = 0;
        // The test allows start == size, so an empty last item, as after a trailing comma, is
        // split off too; the non-empty test below skips it. After the last item, start is size + 1
        // and the loop ends.
        while (start <= list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos) {
                end = list.size();
            }
            const std::string suffix = list.substr(start, end - start);
            // The suffix must follow a dot in the name. For "a.tar.gz" and suffix "gz", name[8 - 2
            // - 1] is name[5], a dot. A suffix "tar.gz" (6 characters) from a later type would
            // replace it, because it is longer. A suffix of equal length never does, since the
            // test is strict, so the first one found stays.
            if (!suffix.empty() && suffix.size() > bestLength && name.size() > suffix.size() &&
                name[name.size() - suffix.size() - 1] == '.' &&
                SameIgnoringCase(std::string_view(name).substr(name.size() - suffix.size()),
                                 suffix)) {
                best = valueName.data();
                bestLength = suffix.size();
            }
            start = end + 1;
        }
    }
    return best;
}

// Whether the type is in Navigator's numbered list, which ends at the first
// name that holds no value.
bool InTypeList(RegistryStore& registry, HKEY viewers, const std::string& type) {
    // The list has no length of its own: the index runs until the query for a name fails. A name
    // that holds a value of another type, or a type that does not match, moves on to the next
    // index.
    for (int index = 0;; ++index) {
        char name[kTypeNameSize];
        FormatTypeName(index, name);
        DWORD valueType = REG_NONE;
        DWORD size = 0;
        if (registry.RegQueryValueExA(viewers, name, nullptr, &valueType, nullptr, &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        std::string entry;
        if (valueType == REG_SZ && ReadText(registry, viewers, name, &entry) &&
            SameMimeType(entry, type)) {
            return true;
        }
    }
}

// The suffix a temporary file keeps, so that a viewer can still tell the
// type: the last one of the name, if it is a plain one.
std::string KeptSuffix(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A suffix longer than eight characters is not kept, nor is an empty one. "a.tar.gz" keeps
    // ".gz"; "notes." and "x.tar-gz" keep none.
    if (dot == std::string::npos || dot + 1 == name.size() || name.size() - dot > 9) {
        return std::string();
    }
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return std::string();
        }
    }
    // The dot is part of what is returned, so MakeTemporaryCopy appends it as it is.
    return name.substr(dot);
}

bool MakeFolders(const std::string& path) {
    // The search starts at index 1 so that the leading '/' of an absolute path does not give an
    // empty first part. "/a/b" makes "/a", then "/a/b".
    for (std::size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string part = cut == std::string::npos ? path : path.substr(0, cut);
        // EEXIST is accepted for every part, even when something other than a folder holds that
        // name; the stat below is what checks that the whole path ended up a folder.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (cut == std::string::npos) {
            struct stat info {};
            return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
    }
}

bool ResolveWindowsPath(const Machine& machine, const std::string& windowsPath,
                        Resolution* resolution) {
    WindowsPath path;
    DWORD error = 0;
    // A relative path is made full against "C:\"; the code set by Resolve is not used.
    return MakeFullWindowsPath(windowsPath, "C:\\", machine.codePage, &path) &&
           machine.drives->Resolve(path, resolution, &error);
}

// Copies source into a new file of a Navigator-style name ("ns" and six
// letters or digits, then the suffix) in the temporary folder.
bool MakeTemporaryCopy(const Machine& machine, const std::string& source, const std::string& suffix,
                       std::string* windowsPath, std::string* hostPath, std::string* error) {
    std::string cRoot;
    // The host folder is built under C:'s root from the same four parts as kTempFolder, so the
    // Windows path returned at the end names the same file.
    if (!machine.drives->DriveRoot('C', &cRoot)) {
        *error = "drive C: has no folder (" + machine.prefix.dosdevices + "/c: is missing)";
        return false;
    }
    std::string folder = cRoot;
    for (const char* part : {"Program Files", "Netscape", "Navigator", "Temp"}) {
        folder += std::string("/") + part;
    }
    if (!MakeFolders(folder)) {
        *error = "cannot create the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        *error = source + " is not a file";
        return false;
    }
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // sizeof counts the closing zero, so the range 0 to 35 covers the 36 letters and digits.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    int out = -1;
    std::string name;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        name = "ns";
        for (int i = 0; i < 6; ++i) {
            name += kLetters[pick(random)];
        }
        name += suffix;
        // O_EXCL never opens a file that is already there. A clash on the name draws a new one, up
        // to 100 times; any other error stops at once.
        out = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST) {
            break;
        }
    }
    if (out < 0) {
        *error = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
        close(in);
        return false;
    }
    *hostPath = folder + "/" + name;
    std::vector<char> buffer(1 << 16);
    bool copied = true;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        // A short write goes on from where it stopped; a write that is interrupted is tried again.
        for (ssize_t done = 0; done < got && copied;) {
            const ssize_t wrote = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            copied = wrote > 0;
            done += wrote > 0 ? wrote : 0;
        }
        if (!copied) {
            break;
        }
    }
    // errno is kept here, before the closes below, which could change it.
    const int copyErrno = errno;
    close(in);
    if (close(out) != 0 || !copied) {
        *error = "cannot copy " + source + " to " + *hostPath + ": " + std::strerror(copyErrno);
        // A copy that failed part way is removed, so no incomplete file is left.
        unlink(hostPath->c_str());
        return false;
    }
    *windowsPath = std::string(kTempFolder) + "\\" + name;
    return true;
}

// The list of temporary files, locked for as long as it is open.
class RecordFile {
public:
    // The path alone: nothing is opened or locked until Open.
    explicit RecordFile(const Prefix& prefix) : path_(prefix.root + "/" + kRecordFile) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() {
        if (fd_ >= 0) {
            close(fd_);  // drops the lock too
        }
    }
    // Must succeed before Append, Lines or Clear are called, since they use the descriptor it
    // sets. The exclusive flock waits for any other navigator-sim holding the list and is kept
    // until the destructor.
    bool Open() {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
    }
    bool Append(const std::string& line) {
        const std::string text = line + "\n";
        // Seeks to the end before each write, since Lines may have left the offset anywhere.
        return lseek(fd_, 0, SEEK_END) >= 0 &&
               write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    std::vector<std::string> Lines() {
        std::string text;
        char buffer[4096];
        lseek(fd_, 0, SEEK_SET);
        // Reads from the start until the end of the file or an error, whichever comes first.
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            // Empty lines are skipped, so "a\n\nb" gives two lines.
            if (end > start) {
                lines.push_back(text.substr(start, end - start));
            }
            start = end + 1;
        }
        return lines;
    }
    // Truncates without moving the offset.
    bool Clear() { return ftruncate(fd_, 0) == 0; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Returns 0 only when the viewer exits with status 0. Failure to start it, a signal or a non-zero
// status all give 1 through Fail.
int RunViewer(const std::string& hostProgram, const std::string& commandLine) {
    // Navigator starts the viewer with the file's path as the whole text
    // after the program name: one argument, blanks and all.
    std::vector<char*> argv = {const_cast<char*>(hostProgram.c_str()),
                               const_cast<char*>(commandLine.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn takes the path as given and does not search PATH; hostProgram is the viewer's
    // resolved host path.
    const int error =
        posix_spawn(&child, hostProgram.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return Fail("cannot start the viewer " + hostProgram + ": " + std::strerror(error));
    }
    int status = 0;
    // The wait is repeated when a signal interrupts it, so status is read only once the child has
    // ended.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return Fail("the viewer was killed by signal " + std::to_string(WTERMSIG(status)));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code != 0) {
        return Fail("the viewer ended with exit status " + std::to_string(code));
    }
    Say("the viewer has finished.");
    return 0;
}

// The steps run in order: the install check, the file's type, the viewer for that type, the
// temporary copy, its line in the list, the URL value in the registry, then the viewer. A step
// that fails ends the download.
int Download(Machine& machine, const std::string& file, const std::string& url, std::string type) {
    RegistryStore& registry = *machine.registry;
    {
        // Scoped so that the key is closed as soon as it is known to exist.
        Key navigator(registry);
        if (navigator.Open(kNavigatorKey) != ERROR_SUCCESS) {
            return Fail("Netscape Navigator is not installed in " + machine.prefix.root +
                        " (run: navigator-sim install)");
        }
    }
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
        return Fail("cannot download " + file + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail("cannot download " + file + ": not a file");
    }

    // The type: given (as a server would send it), else from the suffix.
    const std::string urlName = UrlFileName(url);
    // A type given with --type is used as it is. Otherwise the URL's name is tried first, then the
    // host file's name.
    if (type.empty()) {
        type = TypeFromSuffix(machine, urlName);
        if (type.empty()) {
            type = TypeFromSuffix(machine, HostFileName(file));
        }
        if (type.empty()) {
            return Fail("no suffix list in Navigator's Suffixes key fits '" + urlName +
                        "'; give the type with --type");
        }
        Say("the suffix of '" + urlName + "' makes it " + type + ".");
    }

    Key viewers(registry);
    // A type missing from the numbered list, or without a viewer, gives 3, unlike the other
    // failures.
    if (viewers.Open(kViewersKey) != ERROR_SUCCESS || !InTypeList(registry, viewers.Get(), type)) {
        return Fail("Navigator does not know the type " + type +
                        " (it is not in its list of types, TYPE0, TYPE1, ...): it would only "
                        "offer to save the file.",
                    3);
    }
    std::string viewer;
    if (!ReadText(registry, viewers.Get(), type.c_str(), &viewer) || viewer.empty()) {
        return Fail("no viewer is registered for " + type +
                        ": Navigator would only offer to save the file. (Quilmera's setup "
                        "registers it as the viewer of archive types.)",
                    3);
    }
    Resolution program;
    // The viewer's value is a Windows path; it must lead through the prefix's drives to a file
    // that exists.
    if (!ResolveWindowsPath(machine, viewer, &program) || !program.exists) {
        return Fail("the viewer registered for " + type + ", " + viewer +
                    ", is not there (no such file through " + machine.prefix.dosdevices + ")");
    }

    std::string windowsPath;
    std::string hostPath;
    std::string error;
    // The suffix comes from the URL's name first, then from the host file's name; with neither,
    // the copy gets no suffix.
    std::string suffix = KeptSuffix(urlName);
    if (suffix.empty()) {
        suffix = KeptSuffix(HostFileName(file));
    }
    if (!MakeTemporaryCopy(machine, file, suffix, &windowsPath, &hostPath, &error)) {
        return Fail(error);
    }
    RecordFile records(machine.prefix);
    // The path is listed before anything else refers to it, so a later failure leaves a file that
    // close can still find. When listing fails, the copy is removed here instead.
    if (!records.Open() || !records.Append(windowsPath)) {
        unlink(hostPath.c_str());
        return Fail("cannot keep the list of temporary files in " + records.Path() + ": " +
                    std::strerror(errno));
    }
    Say("downloaded " + url + " into the temporary file " + windowsPath + ".");

    {
        Key resolution(registry);
        // The value is named by the temporary file's Windows path and holds the URL; Close deletes
        // it by the same name.
        if (resolution.Create(kUrlResolutionKey) != ERROR_SUCCESS ||
            WriteText(registry, resolution.Get(), windowsPath, url) != ERROR_SUCCESS) {
            return Fail("cannot record the URL in the registry (" + machine.prefix.registryFile +
                        "); the temporary file is left for 'navigator-sim close'");
        }
    }
    Say("recorded where it came from under \"Temporary File URL Resolution\".");
    Say("starting the viewer for " + type + ": " + viewer + " " + windowsPath);
    // The viewer gets the Windows path, not the host one, as its whole command-line text.
    return RunViewer(program.hostPath, windowsPath);
}

int Close(Machine& machine) {
    // Holding the list's lock for the whole run keeps a download from adding a line while the list
    // is read and then emptied.
    RecordFile records(machine.prefix);
    if (!records.Open()) {
        return Fail("cannot read the list of temporary files " + records.Path() + ": " +
                    std::strerror(errno));
    }
    RegistryStore& registry = *machine.registry;
    Key resolution(registry);
    // Without the URL key, files are still deleted and only the registry is left untouched.
    const bool haveKey = resolution.Open(kUrlResolutionKey, KEY_ALL_ACCESS) == ERROR_SUCCESS;
    int deleted = 0;
    int gone = 0;
    int failed = 0;
    for (const std::string& windowsPath : records.Lines()) {
        Resolution where;
        struct stat info {};
        // Only a regular file is unlinked: lstat does not follow a link, so a link or a folder put
        // in its place counts as gone. A path that no longer resolves counts as gone as well.
        if (ResolveWindowsPath(machine, windowsPath, &where) && where.exists &&
            lstat(where.hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (unlink(where.hostPath.c_str()) == 0) {
                Say("deleted " + windowsPath);
                ++deleted;
            } else {
                Fail("cannot delete " + windowsPath + ": " + std::strerror(errno));
                ++failed;
            }
        } else {
            Say(windowsPath + " is already gone (its viewer moved it away).");
            ++gone;
        }
        if (haveKey) {
            // The URL value goes whether the file was deleted or not.
            registry.RegDeleteValueA(resolution.Get(), windowsPath.c_str());
        }
    }
    // The list is emptied only when every file went. After a failure it is kept whole, so the next
    // close tries all of its paths again.
    if (failed == 0 && !records.Clear()) {
        return Fail("cannot empty " + records.Path() + ": " + std::strerror(errno));
    }
    Say("closed: " + std::to_string(deleted) + " temporary file(s) deleted, " +
        std::to_string(gone) + " already gone.");
    return failed == 0 ? 0 : 1;
}

// What a Navigator installation writes: its key, its list of types with a
// few viewers of its own, and the suffix lists it uses to tell types apart.
int Install(Machine& machine) {
    // Running it a second time changes nothing once TYPE0 exists.
    RegistryStore& registry = *machine.registry;
    {
        Key viewers(registry);
        DWORD size = 0;
        if (viewers.Open(kViewersKey) == ERROR_SUCCESS &&
            registry.RegQueryValueExA(viewers.Get(), "TYPE0", nullptr, nullptr, nullptr, &size) ==
                ERROR_SUCCESS) {
            Say("Navigator's keys are already there; left as they are.");
            return 0;
        }
    }
    struct Type {
        const char* mime;
        const char* suffixes;
        // The archive types get no viewer here; the error text in Download says Quilmera's setup
        // registers one.
        const char* viewer;  // null: none of Navigator's own
    };
    static constexpr Type kTypes[] = {
        {"audio/wav", "wav", "C:\\Program Files\\Netscape\\Navigator\\Program\\naplayer.exe"},
        {"video/x-msvideo", "avi", "C:\\Windows\\mplayer.exe"},
        {"application/x-gzip", "gz", nullptr},
        {"application/x-tar", "tar", nullptr},
        {"application/x-zip-compressed", "zip", nullptr},
    };
    Key main(registry);
    Key viewers(registry);
    Key suffixes(registry);
    // Each write runs only while every earlier one has succeeded, so the status reported is that
    // of the first failure.
    LONG status = main.Create((std::string(kNavigatorKey) + "\\Main").c_str());
    if (status == ERROR_SUCCESS) {
        status = WriteText(registry, main.Get(), "Install Directory",
                           "C:\\Program Files\\Netscape\\Navigator");
    }
    if (status == ERROR_SUCCESS) {
        status = viewers.Create(kViewersKey);
    }
    if (status == ERROR_SUCCESS) {
        status = suffixes.Create(kSuffixesKey);
    }
    int index = 0;
    for (const Type& type : kTypes) {
        if (status != ERROR_SUCCESS) {
            break;
        }
        char name[kTypeNameSize];
        // Types are numbered from 0 in the table's order, so audio/wav is TYPE0 and
        // application/x-zip-compressed is TYPE4.
        FormatTypeName(index++, name);
        status = WriteText(registry, viewers.Get(), name, type.mime);
        if (status == ERROR_SUCCESS && type.viewer != nullptr) {
            // A viewer is stored under the MIME type's own name in the Viewers key, which is where
            // Download reads it.
            status = WriteText(registry, viewers.Get(), type.mime, type.viewer);
        }
        if (status == ERROR_SUCCESS) {
            status = WriteText(registry, suffixes.Get(), type.mime, type.suffixes);
        }
    }
    if (status != ERROR_SUCCESS) {
        return Fail("cannot write Navigator's keys in " + machine.prefix.registryFile + " (error " +
                    std::to_string(status) + ")");
    }
    Say("installed Netscape Navigator's keys in " + machine.prefix.registryFile + ".");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    std::string file;
    std::string url;
    std::string type;
    if (command == "download") {
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            // An option with no value after it falls through to the checks below and gives Usage;
            // a repeated option keeps the last value.
            if ((arg == "--url" || arg == "--type") && i + 1 < argc) {
                (arg == "--url" ? url : type) = argv[++i];
            } else if (file.empty() && !arg.empty() && arg.rfind("--", 0) != 0) {
                file = arg;
            } else {
                return Usage();
            }
        }
        if (file.empty() || url.empty()) {
            return Usage();
        }
    } else if ((command != "close" && command != "install") || argc != 2) {
        return Usage();
    }

    // Every command needs the prefix, its registry and its drives.
    Machine machine;
    std::string error;
    if (!OpenMachine(&machine, &error)) {
        return Fail("cannot open the prefix: " + error);
    }
    if (command == "install") {
        return Install(machine);
    }
    if (command == "close") {
        return Close(machine);
    }
    return Download(machine, file, url, type);
}
