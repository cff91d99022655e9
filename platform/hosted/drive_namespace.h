// The drive namespace of the prefix: each link dosdevices/<letter>: is a
// drive whose root is the link's target (c: -> ../drive_c and z: -> / from
// the start; a link the user adds is a drive too). Windows paths are resolved
// through it component by component, without regard to A-Z case and with 8.3
// short names accepted; host paths are shown through it as Windows paths.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/hosted/folder_watch.h"
#include "platform/hosted/short_names.h"
#include "platform/hosted/windows_path.h"

// Where a Windows path leads on the host.
struct Resolution {
    WindowsPath path;        // the full Windows path
    std::string hostPath;    // the entry, or where an entry of that name would be
    std::string hostFolder;  // the folder holding it (empty for a drive root)
    std::string name;        // its name on disk, or the name as given when missing
    bool exists = false;
    bool isRoot = false;  // a drive root
};

class DriveNamespace {
public:
    DriveNamespace(std::string dosdevices, CodePage codePage);

    // The drives there are now: letter (upper case) -> host path of the root,
    // with links followed. A link that leads nowhere is no drive.
    std::map<char, std::string> Drives() const;
    bool DriveRoot(char letter, std::string* hostRoot) const;
    // The entry of dosdevices that gives the drive ("<dosdevices>/d:"), for
    // a check that walks the link itself; empty when there is no such drive.
    std::string DriveLink(char letter) const;

    // The Windows path of a host path: C: when it lies under drive C's root,
    // else the drive with the longest matching root, else Z:. Relative host
    // paths start from the working folder. The links of its folders are
    // followed, never a link that ends it: the path keeps naming the link;
    // ".." is taken as the kernel takes it, after the links before it. Each
    // name is given as WindowsNameIn gives it (the last one checked for case
    // twins), so the Windows path leads back to this entry and no other.
    // checkTwins false leaves out the look for case twins (which reads the
    // folder), for a path that is only shown, such as the program's own.
    std::string HostToWindows(const std::string& hostPath, bool checkTwins = true) const;

    // HostToWindows, for a path that is to be acted on: false when the
    // Windows path it gives does not lead back to the same object (by device
    // and inode; where hostPath names nothing, to the same place): no Windows
    // path names it alone, and acting on it would act on another file.
    bool HostToWindowsExact(const std::string& hostPath, std::string* windowsPath) const;

    // The Windows name of the entry name of hostFolder: the name itself, or,
    // for a name no Windows name can carry (see IsCreatableWindowsName) the
    // name made for it alone, unique in the folder (see MakeFolderNames;
    // the folder is read), which FindEntry leads back to it. With
    // checkTwins, so is a file's name that another entry of the folder has
    // in another letter case: Windows would take the one for the other.
    std::string WindowsNameIn(const std::string& hostFolder, const std::string& name,
                              bool checkTwins) const;

    // The short name of the entry name of hostFolder (empty for a valid 8.3
    // name, or when the folder cannot be read): unique in the folder, so
    // a long name's folder is read.
    std::string ShortNameIn(const std::string& hostFolder, const std::string& name) const;

    // Resolves a full Windows path. True when every folder on the way exists
    // (the last component itself may be missing: see exists); else false with
    // a Win32 error in *error (ERROR_PATH_NOT_FOUND; also for a network
    // path, which no drive holds).
    bool Resolve(const WindowsPath& path, Resolution* out, DWORD* error) const;

    // The entry of hostFolder that name means: the exact name, else the one
    // that Windows takes as the same name (letters beyond A-Z folded too; the
    // first in byte order when several are), else the one whose short name
    // it is, or the one whose name made for it alone it is (see
    // WindowsNameIn). Made names are unique in their folder, so one names
    // one entry.
    bool FindEntry(const std::string& hostFolder, const std::string& name,
                   std::string* onDisk) const;

    // A folder's entry names without "." and "..".
    static bool ListFolder(const std::string& hostFolder, std::vector<std::string>* names);

    const CodePage& codePage() const { return codePage_; }

    // How the status of dosdevices and of the folders whose names are kept is
    // read (stat by default). Tests put in a file system whose times they
    // set, as one with a coarse clock shows them.
    using StatusReader = std::function<int(const std::string& path, struct stat* info)>;
    void SetStatusReader(StatusReader reader) { statusReader_ = std::move(reader); }
    // Whether what was read from a folder is kept for as long as the kernel
    // tells of no change to it (on by default); without, only the folder's
    // times can vouch for it.
    void WatchFolders(bool watch) {
        if (!watch) {
            watch_.Disable();
        }
    }

private:
    std::map<char, std::string> ReadDrives() const;
    // A folder's entry names, kept while the folder stays as it was (a name
    // missing on disk as given is looked for several times on one hand-off,
    // and reading a large folder is most of each look); null when it cannot
    // be read. Needed only to tell what a short name means.
    const std::vector<std::string>* FolderNames(const std::string& hostFolder) const;
    // The made names of a folder's entries (see MakeFolderNames), made once
    // for each reading of FolderNames; null when it cannot be read.
    const std::map<std::string, MadeNames>* MadeNamesIn(const std::string& hostFolder) const;
    // The name made for the entry name of hostFolder (see WindowsNameIn).
    std::string MadeNameIn(const std::string& hostFolder, const std::string& name) const;
    // The names of a folder's entries that fold to folded (a FoldName form of
    // a name of length size), in byte order, kept as FolderNames keeps the
    // names; null when the folder cannot be read. A large folder is not read
    // for them where the names of the form are fewer (each is looked up),
    // and a read keeps none of its other names: a missing name and a case
    // twin cost no more memory than they find.
    const std::vector<std::string>* NamesFolding(const std::string& hostFolder,
                                                 const std::string& folded, std::size_t size) const;

    // Looks each name of the form folded up in hostFolder (of status info),
    // adding those it holds to found, the names made one at a time; false
    // when they are more than limit, when it could not tell for one of them,
    // or when the folder is no longer the one of info.
    bool LookForEach(const std::string& hostFolder, const struct stat& info,
                     std::string_view folded, std::size_t limit,
                     std::vector<std::string>* found) const;
    // Measured on ext4: a look for a missing name costs 1.5 to 3.7 us, reading
    // a folder 0.0046 us a byte of its size, but a read also folds every name
    // it finds: in a whole hand-off with a folder of 2,000 names (68 KiB),
    // 256 looks took 0.25 to 0.34 ms less processor time than one read.
    static constexpr std::size_t kFolderBytesPerLook = 256;
    // A watch is cheap to set, but closing the watches waits for the kernel
    // to let go of them: 0.1 to 22 ms, 6.1 the median of 40 fresh processes
    // (bench/watch_close.c, Linux 6.18), paid at the program's exit, after
    // the archiver has started, yet by whoever waits for the hand-off too. A
    // folder of one block or less (ext4's 4 KiB, about a hundred names) is
    // read again in microseconds, and a few spellings of a name are looked
    // up again in less time than the release takes (a hand-off in a folder
    // of 2,000 or 100,000 archives: the same processor time, 2.3 ms until it
    // ended instead of 10 to 15), so only a larger folder read whole, or
    // looked up for many spellings (kUnwatchedLooks), is watched.
    static constexpr std::size_t kWatchedFolderBytes = 4096;
    // The looks for a name's spellings made without a watch: 256, the
    // spellings of eight letters, cost no more looked for four times over
    // than once and watched; 4,096 (twelve letters) four times over took
    // 6.2 times mv's processor time at 100,000 archives, against 3.9 watched.
    static constexpr std::size_t kUnwatchedLooks = 256;

    std::string dosdevices_;
    CodePage codePage_;
    StatusReader statusReader_;

    // Whether Windows takes candidate as the name whose FoldName form is
    // folded (a name of size bytes).
    bool SameWindowsName(std::string_view candidate, const std::string& folded,
                         std::size_t size) const;
    // Whether another entry of hostFolder is name in another letter case.
    bool HasCaseTwinIn(const std::string& hostFolder, const std::string& name) const;

    // The drives as last read, and the dosdevices folder's status then (its
    // identity and times): every path goes through the drives, and
    // reading them means following each link's whole path.
    struct DriveCache {
        bool valid = false;
        struct stat status {};
        std::map<char, std::string> drives;
    };
    mutable DriveCache cache_;

    // Folder paths resolved with every name as given, by drive root and
    // names (NUL-separated): the host folder they led to.
    mutable std::map<std::string, std::string> exactFolders_;

    // What the last reads of folders found, with the folder's status then
    // and what vouches for it since: the folder's watch, unchanged, or its
    // change time, settled (see Settled). Keyed by folder and, for the names
    // that fold to one name, that folded name (after a NUL).
    struct Listing {
        struct stat status {};
        FolderWatch::Mark watch;
        bool settled = false;
        std::vector<std::string> names;
        // Whether made_ holds this reading's made names (a listing of
        // FolderNames only).
        bool madeKnown = false;
    };
    // The kept listing of key when it still holds for a folder of status
    // info, else null.
    const Listing* Kept(const std::string& key, const struct stat& info) const;
    // A new listing for key, kept in place of the oldest; its folder is
    // watched from here on when watched is true (call before reading the
    // folder).
    Listing& StartListing(const std::string& key, const std::string& hostFolder,
                          const struct stat& info, bool watched) const;
    // Whether a read of a folder of status info is worth a watch.
    static bool WorthWatching(const struct stat& info) {
        return static_cast<std::size_t>(info.st_size) > kWatchedFolderBytes;
    }
    static constexpr std::size_t kKeptListings = 16;
    mutable std::map<std::string, Listing> listings_;
    // The made names of folders, by folder: each reading of a folder makes
    // them from the last ones, so that a made name keeps naming its entry
    // for the rest of the run (a move checks that its source is gone by the
    // name it was given). Forgotten with the listings when they overflow.
    mutable std::map<std::string, std::map<std::string, MadeNames>> made_;
    mutable FolderWatch watch_;
};
