// Whether a folder's entries changed since it was read, by the kernel's word
// (inotify) rather than by the folder's times: two changes within one tick of
// the file system's clock leave the same times, so times can only vouch for a
// folder that has been quiet for a while, and a downloads folder seldom is.
#pragma once

#include <map>
#include <string>

class FolderWatch {
public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // A point in a watched folder's life: what has been told of it so far.
    struct Mark {
        int id = -1;  // the watch; -1 for a folder not watched
        unsigned long told = 0;
    };

    // Watches a folder (or goes on watching it), to be called before it is
    // read: from then on every entry made, removed or renamed in it is told.
    // A mark with id -1 when it cannot be watched: no watches left, or a
    // file system whose changes made by other machines the kernel does not
    // tell (only local ones with such notice are watched).
    Mark Watch(const std::string& hostFolder);

    // Whether hostFolder is on a file system whose every change the kernel
    // tells (a local one), and watching is not disabled: what a watch would
    // need, asked without setting one.
    bool CouldWatch(const std::string& hostFolder) const;

    // True when nothing has happened to the watched folder since the mark:
    // no entry made, removed or renamed, the folder itself neither moved nor
    // removed, and no notice lost.
    bool Unchanged(const Mark& mark);

    // Ends every watch, so that their marks vouch for nothing; a later
    // Watch starts afresh. A long-lived program that looks in many folders
    // so keeps no more watches than it keeps what it read.
    void Forget();

    // Watches nothing from now on (tests use it to reach the rule by times).
    void Disable();

private:
    void ReadNotices();

    int fd_ = -1;
    bool failed_ = false;
    bool overflowed_ = false;
    std::map<int, unsigned long> told_;  // notices so far, by watch
};
