#include "platform/hosted/drive_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/hosted/host_path.h"
#include "platform/hosted/short_names.h"

namespace {

std::string WorkingFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "/";
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The parts of a host path between its separators, empty ones left out.
std::vector<std::string> HostPathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string JoinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        result += "/" + parts[i];
    }
    return result.empty() ? "/" : result;
}

// The absolute host path as the kernel takes it, with the links of its
// folders followed but not a link in its last place: a path names that entry
// itself, link or not, and what a link leads to is another file. ".." goes
// up from where the links on the way led, never by text alone
// ("/a/link/../x" is in the folder above the link's target). Of a path that
// leads through a missing folder, the part up to that folder is worked out
// so; the rest stays below the missing folder (its "." and ".." dropped), so
// that the path still names nothing, as it does for the kernel.
std::string KernelHostPath(const std::string& path) {
    const std::vector<std::string> parts = HostPathParts(path);
    if (parts.empty()) {
        return "/";
    }
    const bool lastIsDots = parts.back() == "." || parts.back() == "..";
    // The folders as far as they exist, the last part too when it is "." or
    // "..", which name a folder on the way.
    const std::size_t folders = lastIsDots ? parts.size() : parts.size() - 1;
    std::size_t reached = folders;
    std::string real;
    while (true) {
        real = RealHostPath(JoinParts(parts, reached));
        if (!real.empty() || reached == 0) {
            break;
        }
        --reached;
    }
    if (real.empty()) {
        real = "/";
    }
    std::string result = real == "/" ? "" : real;
    for (std::size_t i = reached; i < parts.size(); ++i) {
        if (i < folders && (parts[i] == "." || parts[i] == "..")) {
            continue;  // below a missing folder: it stays missing
        }
        result += "/" + parts[i];
    }
    return result.empty() ? "/" : result;
}

bool IsUnder(const std::string& path, const std::string& root) {
    if (root == "/") {
        return true;
    }
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether what was read from a folder of this status may be kept, on its
// times alone, for as long as the status stays the same. Every entry added,
// removed or renamed there sets the folder's change time to the time of the
// change, but two changes within one tick of the file system's clock (two
// seconds on FAT) leave the same time: only a change time more than two
// seconds old is sure to move on at the next change. The modification time
// vouches for nothing: any program may set it back.
bool Settled(const struct stat& folder) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - folder.st_ctim.tv_sec > 2;
}

// Calls visit with the name of each entry of a folder but "." and "..",
// without keeping them; false when the folder cannot be read.
template <typename Visit>
bool ScanFolder(const std::string& hostFolder, Visit visit) {
    DIR* dir = opendir(hostFolder.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            visit(name);
        }
    }
    closedir(dir);
    return true;
}

bool SameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

DriveNamespace::DriveNamespace(std::string dosdevices, CodePage codePage)
    : dosdevices_(std::move(dosdevices)),
      codePage_(codePage),
      statusReader_(
          [](const std::string& path, struct stat* info) { return stat(path.c_str(), info); }) {}

std::map<char, std::string> DriveNamespace::Drives() const {
    // A link added, removed or replaced in dosdevices changes the folder's
    // times (see Settled).
    struct stat info {};
    if (statusReader_(dosdevices_, &info) != 0) {
        cache_.valid = false;
        return ReadDrives();
    }
    if (cache_.valid && SameStatus(cache_.status, info)) {
        return cache_.drives;
    }
    std::map<char, std::string> drives = ReadDrives();
    cache_.valid = Settled(info);
    if (cache_.valid) {
        cache_.status = info;
        cache_.drives = drives;
    }
    return drives;
}

std::map<char, std::string> DriveNamespace::ReadDrives() const {
    std::map<char, std::string> drives;
    std::vector<std::string> names;
    if (!ListFolder(dosdevices_, &names)) {
        return drives;
    }
    std::sort(names.begin(), names.end());  // "C:" before "c:": the lower case one wins below
    for (const std::string& name : names) {
        if (name.size() != 2 || name[1] != ':' ||
            !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
            continue;
        }
        struct stat info {};
        const std::string root = RealHostPath(dosdevices_ + "/" + name, &info);
        if (root.empty() || !S_ISDIR(info.st_mode)) {
            continue;
        }
        const char letter = static_cast<char>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
        drives[letter] = root;
    }
    return drives;
}

std::string DriveNamespace::DriveLink(char letter) const {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    // The lower-case name first: it wins in ReadDrives.
    for (const char name : {static_cast<char>(letter - 'A' + 'a'), letter}) {
        const std::string link = dosdevices_ + "/" + name + ":";
        struct stat info {};
        const std::string root = RealHostPath(link, &info);
        if (!root.empty() && S_ISDIR(info.st_mode)) {
            return link;
        }
    }
    return std::string();
}

bool DriveNamespace::DriveRoot(char letter, std::string* hostRoot) const {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    const std::map<char, std::string> drives = Drives();
    const auto found = drives.find(letter);
    if (found == drives.end()) {
        return false;
    }
    *hostRoot = found->second;
    return true;
}

std::string DriveNamespace::HostToWindows(const std::string& hostPath, bool checkTwins) const {
    std::string path = hostPath;
    if (path.empty() || path.front() != '/') {
        path = WorkingFolder() + "/" + path;
    }
    path = KernelHostPath(path);
    const std::map<char, std::string> drives = Drives();
    char letter = 0;
    std::string root;
    const auto c = drives.find('C');
    if (c != drives.end() && IsUnder(path, c->second)) {
        letter = 'C';
        root = c->second;
    } else {
        for (const auto& [drive, driveRoot] : drives) {
            if (IsUnder(path, driveRoot) && (letter == 0 || driveRoot.size() > root.size())) {
                letter = drive;
                root = driveRoot;
            }
        }
    }
    std::string rest;
    if (letter == 0) {
        letter = 'Z';  // no drive holds it: shown as Z:, as if z: led to "/"
        root = "/";
    }
    if (root == "/") {
        rest = path.substr(1);
    } else {
        rest = path.size() > root.size() ? path.substr(root.size() + 1) : "";
    }
    std::string text = std::string(1, letter) + ":\\";
    std::string folder = root;
    const std::vector<std::string> parts = HostPathParts(rest);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += '\\';
        }
        text += WindowsNameIn(folder, parts[i], checkTwins && i + 1 == parts.size());
        folder = Join(folder, parts[i]);
    }
    return text;
}

std::string DriveNamespace::WindowsNameIn(const std::string& hostFolder, const std::string& name,
                                          bool checkTwins) const {
    if (!IsCreatableWindowsName(name, codePage_)) {
        return MadeNameIn(hostFolder, name);
    }
    // A missing name is taken as Windows takes it. A folder keeps its name:
    // it is walked through, never moved or saved by it, and the working
    // folder is named at every start.
    struct stat info {};
    if (!checkTwins || lstat(Join(hostFolder, name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return name;
    }
    return HasCaseTwinIn(hostFolder, name) ? MadeNameIn(hostFolder, name) : name;
}

std::string DriveNamespace::MadeNameIn(const std::string& hostFolder,
                                       const std::string& name) const {
    // The folder is read: another entry's made name or a real file may hold
    // the first candidate. An entry the folder does not list (missing, or
    // the folder unreadable) gets the first candidate, which may lead
    // elsewhere; HostToWindowsExact tells.
    const std::map<std::string, MadeNames>* made = MadeNamesIn(hostFolder);
    if (made != nullptr) {
        const auto found = made->find(name);
        if (found != made->end() && !found->second.madeName.empty()) {
            return found->second.madeName;
        }
    }
    return HostOnlyName(name, codePage_);
}

std::string DriveNamespace::ShortNameIn(const std::string& hostFolder,
                                        const std::string& name) const {
    if (ShortNameOf(name, codePage_).empty()) {
        return "";  // its own 8.3 name: nothing is made, nothing read
    }
    const std::map<std::string, MadeNames>* made = MadeNamesIn(hostFolder);
    if (made == nullptr) {
        return "";
    }
    const auto found = made->find(name);
    return found != made->end() ? found->second.shortName : "";
}

const std::map<std::string, MadeNames>* DriveNamespace::MadeNamesIn(
    const std::string& hostFolder) const {
    if (FolderNames(hostFolder) == nullptr) {
        return nullptr;
    }
    Listing& listing = listings_[hostFolder];  // the one FolderNames keeps
    std::map<std::string, MadeNames>& made = made_[hostFolder];
    if (!listing.madeKnown) {
        made = MakeFolderNames(listing.names, codePage_, made);
        listing.madeKnown = true;
    }
    return &made;
}

bool DriveNamespace::HostToWindowsExact(const std::string& hostPath,
                                        std::string* windowsPath) const {
    *windowsPath = HostToWindows(hostPath);
    std::string path = hostPath;
    if (path.empty() || path.front() != '/') {
        path = WorkingFolder() + "/" + path;
    }
    path = KernelHostPath(path);
    struct stat given {};
    const bool givenExists = lstat(path.c_str(), &given) == 0;
    WindowsPath parsed;
    Resolution resolution;
    DWORD error = 0;
    if (!ParseFullWindowsPath(*windowsPath, codePage_, &parsed) ||
        !Resolve(parsed, &resolution, &error)) {
        return !givenExists;  // it leads nowhere, as the host path does
    }
    // The same object, link or not: compared by identity, never by name.
    struct stat reached {};
    const bool reachedExists = lstat(resolution.hostPath.c_str(), &reached) == 0;
    if (givenExists || reachedExists) {
        return givenExists && reachedExists && given.st_dev == reached.st_dev &&
               given.st_ino == reached.st_ino;
    }
    return resolution.hostPath == path;  // nothing there: at least the same place
}

bool DriveNamespace::SameWindowsName(std::string_view candidate, const std::string& folded,
                                     std::size_t size) const {
    // Outside UTF-8 a letter and its other case have as many bytes, and a
    // name of another length need not be folded to be told apart.
    return (codePage_.Number() == CP_UTF8 || candidate.size() == size) &&
           codePage_.FoldsTo(candidate, folded);
}

bool DriveNamespace::HasCaseTwinIn(const std::string& hostFolder, const std::string& name) const {
    const std::vector<std::string>* folding =
        NamesFolding(hostFolder, codePage_.FoldName(name), name.size());
    if (folding == nullptr) {
        return false;
    }
    for (const std::string& other : *folding) {
        if (other != name) {
            return true;
        }
    }
    return false;
}

const DriveNamespace::Listing* DriveNamespace::Kept(const std::string& key,
                                                    const struct stat& info) const {
    const auto kept = listings_.find(key);
    if (kept == listings_.end() || !SameStatus(kept->second.status, info)) {
        return nullptr;
    }
    const Listing& listing = kept->second;
    // The kernel's word, where it is given, rules over the times.
    if (listing.watch.id >= 0) {
        return watch_.Unchanged(listing.watch) ? &listing : nullptr;
    }
    return listing.settled ? &listing : nullptr;
}

DriveNamespace::Listing& DriveNamespace::StartListing(const std::string& key,
                                                      const std::string& hostFolder,
                                                      const struct stat& info, bool watched) const {
    if (listings_.size() >= kKeptListings && listings_.count(key) == 0) {
        listings_.clear();
        made_.clear();
        watch_.Forget();
    }
    Listing& listing = listings_[key];
    listing = Listing{};
    // Watched (when asked) and its status taken before it is read: a change
    // meanwhile is told, or leaves newer times than those kept, and the next
    // look reads the folder again.
    if (watched) {
        listing.watch = watch_.Watch(hostFolder);
    }
    listing.status = info;
    listing.settled = Settled(info);
    return listing;
}

const std::vector<std::string>* DriveNamespace::FolderNames(const std::string& hostFolder) const {
    struct stat info {};
    if (statusReader_(hostFolder, &info) != 0) {
        return nullptr;
    }
    if (const Listing* kept = Kept(hostFolder, info)) {
        return &kept->names;
    }
    Listing& listing = StartListing(hostFolder, hostFolder, info, WorthWatching(info));
    if (!ListFolder(hostFolder, &listing.names)) {
        listings_.erase(hostFolder);
        return nullptr;
    }
    return &listing.names;
}

const std::vector<std::string>* DriveNamespace::NamesFolding(const std::string& hostFolder,
                                                             const std::string& folded,
                                                             std::size_t size) const {
    struct stat info {};
    if (statusReader_(hostFolder, &info) != 0) {
        return nullptr;
    }
    std::string key = hostFolder;
    key += '\0';
    key += folded;
    if (const Listing* kept = Kept(key, info)) {
        return &kept->names;
    }
    // Not watched for a few looks: looking each name up again costs less
    // than the watch's release (kWatchedFolderBytes); what they found is
    // kept only while the folder's times vouch for it. Many looks are
    // watched, and not made again while the watch tells of no change.
    Listing& listing = StartListing(key, hostFolder, info, false);
    std::vector<std::string>& names = listing.names;
    // On a local file system (the ones a watch hears) a look for a name costs
    // about as much as reading kFolderBytesPerLook bytes of a folder: in a
    // large folder each name of the form is looked for, where they are fewer
    // than that. Elsewhere every look may be a round trip to a server.
    const auto looks = watch_.CouldWatch(hostFolder)
                           ? static_cast<std::size_t>(info.st_size) / kFolderBytesPerLook
                           : 0;
    bool read = looks > 0 &&
                LookForEach(hostFolder, info, folded, std::min(looks, kUnwatchedLooks), &names);
    if (!read && looks > kUnwatchedLooks) {
        names.clear();
        listing.watch = watch_.Watch(hostFolder);  // before the looks, as StartListing does
        read = LookForEach(hostFolder, info, folded, looks, &names);
    }
    if (!read) {
        names.clear();
        if (WorthWatching(info) && listing.watch.id < 0) {
            listing.watch = watch_.Watch(hostFolder);  // before the read, as StartListing does
        }
        read = ScanFolder(hostFolder, [&](std::string_view name) {
            if (SameWindowsName(name, folded, size)) {
                names.emplace_back(name);
            }
        });
    }
    if (!read) {
        listings_.erase(key);
        return nullptr;
    }
    std::sort(names.begin(), names.end());
    return &names;
}

bool DriveNamespace::LookForEach(const std::string& hostFolder, const struct stat& info,
                                 std::string_view folded, std::size_t limit,
                                 std::vector<std::string>* found) const {
    // Opened at the first name: with too many names there is nothing to open.
    int folder = -1;
    const bool answered =
        codePage_.ForEachNameWithForm(folded, limit, [&](const std::string& name) {
            if (folder < 0) {
                folder = open(hostFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                struct stat now {};
                if (folder < 0 || fstat(folder, &now) != 0 || now.st_dev != info.st_dev ||
                    now.st_ino != info.st_ino) {
                    return false;
                }
            }
            struct stat entry {};
            if (name == "." || name == "..") {
                return true;  // never an entry's name
            }
            if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
                found->push_back(name);
                return true;
            }
            // No search right, or the disk failed: the folder is read instead.
            return errno == ENOENT || errno == ENAMETOOLONG;
        });
    if (folder >= 0) {
        close(folder);
    }
    return answered;
}

bool DriveNamespace::ListFolder(const std::string& hostFolder, std::vector<std::string>* names) {
    names->clear();
    return ScanFolder(hostFolder, [names](std::string_view name) { names->emplace_back(name); });
}

bool DriveNamespace::FindEntry(const std::string& hostFolder, const std::string& name,
                               std::string* onDisk) const {
    // Every short name made for a long one is a valid 8.3 name with a "~" in
    // it; any other name cannot be one, and no short name need be made to tell.
    const bool mayBeShort = IsShortName(name, codePage_) && name.find('~') != std::string::npos;
    struct stat info {};
    const bool exact =
        name != "." && name != ".." && lstat(Join(hostFolder, name).c_str(), &info) == 0;
    if (exact && !mayBeShort) {
        *onDisk = name;
        return true;
    }
    const std::string wanted = codePage_.FoldName(name);
    if (!mayBeShort) {
        // The entries that Windows takes as the same name: the first in byte
        // order is the one meant.
        const std::vector<std::string>* folding = NamesFolding(hostFolder, wanted, name.size());
        if (folding == nullptr || folding->empty()) {
            return false;
        }
        *onDisk = folding->front();
        return true;
    }
    // A real name that Windows takes as this one is the entry meant; else
    // the one entry it was made for: made names are unique in the folder and
    // never a real entry's name (see MakeFolderNames).
    const std::map<std::string, MadeNames>* made = MadeNamesIn(hostFolder);
    if (made == nullptr) {
        return false;
    }
    const std::string* named = exact ? &name : nullptr;
    const std::string* madeFor = nullptr;
    for (const auto& [candidate, madeNames] : *made) {
        if (!exact && named == nullptr && SameWindowsName(candidate, wanted, name.size())) {
            named = &candidate;  // the first in byte order
        }
        if (madeFor == nullptr &&
            ((!madeNames.shortName.empty() && codePage_.FoldsTo(madeNames.shortName, wanted)) ||
             (!madeNames.madeName.empty() && codePage_.FoldsTo(madeNames.madeName, wanted)))) {
            madeFor = &candidate;
        }
    }
    const std::string* found = named != nullptr ? named : madeFor;
    if (found != nullptr) {
        *onDisk = *found;
    }
    return found != nullptr;
}

bool DriveNamespace::Resolve(const WindowsPath& path, Resolution* out, DWORD* error) const {
    *out = Resolution{};
    out->path = path;
    std::string folder;
    if (path.drive == 0 || !DriveRoot(path.drive, &folder)) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (path.components.empty()) {
        out->hostPath = folder;
        out->isRoot = true;
        out->exists = true;
        return true;
    }
    // The folders on the way: found once by their names as given, they are
    // found again by the same names while the host path still leads to a
    // folder (an exact name wins over any other spelling in the directory).
    std::string walked;
    walked.reserve(folder.size() + path.Text().size());
    walked += folder;
    for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
        walked += '\0';
        walked += path.components[i];
    }
    const auto known = exactFolders_.find(walked);
    if (known != exactFolders_.end() && IsFolder(known->second)) {
        folder = known->second;
    } else {
        bool exact = true;
        for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
            std::string onDisk;
            if (!FindEntry(folder, path.components[i], &onDisk) ||
                !IsFolder(Join(folder, onDisk))) {
                *error = ERROR_PATH_NOT_FOUND;
                return false;
            }
            exact = exact && onDisk == path.components[i] && onDisk != "." && onDisk != "..";
            folder = Join(folder, onDisk);
        }
        if (exact && path.components.size() > 1) {
            exactFolders_[walked] = folder;
        }
    }
    out->hostFolder = folder;
    const std::string& last = path.components.back();
    std::string onDisk;
    out->exists = !HasWildcard(last) && FindEntry(folder, last, &onDisk);
    out->name = out->exists ? onDisk : last;
    out->hostPath = Join(folder, out->name);
    return true;
}
