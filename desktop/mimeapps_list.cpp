/*
 * Parses mimeapps.list text into lines that each keep their raw text beside the group, key and
 * value read from it, so the edits by Set and Remove touch only the lines they change and Text
 * joins every other line back unchanged. Get, Keys, Set and Remove all work over that one line
 * vector. ReadMimeApps and WriteMimeApps form a pair: the text and existence that the first
 * reports are handed to the second as oldText and existed, which it compares with a fresh read
 * just before it renames its temporary file over the target.
 */
#include "desktop/mimeapps_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only spaces and tabs are stripped, from both ends, and an all-blank text gives empty: " a b\t"
// becomes "a b".
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads errno for its message, so it has to be called right after the failing call, before
// anything else can change errno.
std::string Why(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The whole of a regular file's bytes, read to its end.
bool ReadAll(int fd, std::string* text) {
    text->clear();
    char chunk[16384];
    for (;;) {
        // An interrupted read is simply retried; any other failure returns false and leaves
        // whatever was read so far in text.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text->append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A short write resumes at done, and EINTR retries; any other error gives false.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The file a path leads to: the path itself, or where its links end.
bool FileBehind(const std::string& path, std::string* target, std::string* error) {
    struct stat info {};
    // realpath is called only when path itself is a link, so a plain file keeps the path as given;
    // when lstat fails, for example because there is no file yet, the path itself is the target.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            *error = Why("cannot follow the link", path);
            return false;
        }
        *target = real;
        free(real);
        return true;
    }
    *target = path;
    return true;
}

}  // namespace

std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return std::string();
    }
    return std::string(home) + "/.config";
}

// Each line keeps its text as it was, including a trailing '\r', which is stripped only for
// parsing. finalNewline_ is set on every line, so the last one decides: "a\nb" gives lines a and b
// with false, while "a\n" gives the single line a with true. Empty text gives no lines and keeps
// the default true.
MimeAppsList::MimeAppsList(const std::string& text) {
    std::string group;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        finalNewline_ = end != std::string::npos;
        if (end == std::string::npos) {
            end = text.size();
        }
        // Each line carries the group in force, so comments and blank lines belong to the group
        // above them, and lines before any header belong to the group "".
        Line line{text.substr(start, end - start), group, std::string(), std::string(), false};
        start = end + 1;
        std::string content = line.text;
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        const std::string trimmed = Trimmed(content);
        if (trimmed.empty() || trimmed[0] == '#') {
            // A comment or a blank line.
        } else if (trimmed[0] == '[') {
            const std::size_t close = trimmed.find(']');
            // A header without ']' takes the rest of the line as its name ("[Foo" gives "Foo");
            // anything after ']' is ignored.
            group = trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            line.group = group;
            line.header = true;
        } else {
            // A line without '=' keeps an empty key, and every lookup then treats it like a
            // comment; "key = value" gives key "key" and value "value".
            const std::size_t equals = trimmed.find('=');
            if (equals != std::string::npos) {
                line.key = Trimmed(trimmed.substr(0, equals));
                line.value = Trimmed(trimmed.substr(equals + 1));
            }
        }
        lines_.push_back(std::move(line));
    }
}

bool MimeAppsList::Get(const std::string& group, const std::string& key, std::string* value) const {
    bool found = false;
    for (const Line& line : lines_) {
        // The scan does not stop at a match, so when a key appears twice its last line wins.
        if (!line.key.empty() && line.group == group && line.key == key) {
            *value = line.value;
            found = true;
        }
    }
    return found;
}

std::vector<std::string> MimeAppsList::Keys(const std::string& group) const {
    std::vector<std::string> keys;
    for (const Line& line : lines_) {
        // A key written on two lines appears twice here.
        if (!line.key.empty() && line.group == group) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

void MimeAppsList::Set(const std::string& group, const std::string& key, const std::string& value) {
    bool found = false;
    // lastInGroup stays at lines_.size() while the group has neither a header nor an entry; that
    // is what sends a missing group to the end of the file.
    std::size_t lastInGroup = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.group != group) {
            continue;
        }
        // A comment or blank line after the group's entries stays after them.
        if (line.header || !line.key.empty()) {
            lastInGroup = i;
        }
        // The !key.empty() test keeps an empty key from matching comments, blank lines and
        // headers, whose key is empty.
        if (line.key == key && !key.empty()) {
            line.text = key + "=" + value;
            line.value = value;
            found = true;
        }
    }
    if (found) {
        return;
    }
    Line added{key + "=" + value, group, key, value, false};
    if (lastInGroup != lines_.size()) {
        // Goes right after the last header or entry: with the header at 3, an entry at 4 and a
        // blank line at 5, lastInGroup is 4 and the new line is inserted at 5, ahead of the blank.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastInGroup) + 1, added);
        return;
    }
    lines_.push_back(Line{"[" + group + "]", group, std::string(), std::string(), true});
    lines_.push_back(added);
    // Setting this gives the appended entry a line end; the line that was last before it gets one
    // anyway, since it is no longer last.
    finalNewline_ = true;
}

void MimeAppsList::Remove(const std::string& group, const std::string& key) {
    std::vector<Line> kept;
    bool removed = false;
    bool groupKeepsALine = false;
    for (Line& line : lines_) {
        if (line.key == key && !key.empty() && line.group == group) {
            removed = true;
            continue;
        }
        // Any remaining non-header line of the group counts, comments and blank lines included, so
        // a group left holding only a comment keeps its header.
        groupKeepsALine = groupKeepsALine || (line.group == group && !line.header);
        kept.push_back(std::move(line));
    }
    // A group left with nothing in it but its header (as setup makes one
    // where the file had none) goes with its last entry.
    if (removed && !groupKeepsALine) {
        // Erases every header of the group, including a repeated one further down.
        std::erase_if(kept,
                      [&group](const Line& line) { return line.header && line.group == group; });
    }
    lines_ = std::move(kept);
}

std::string MimeAppsList::Text() const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        // Lines are always separated by '\n'; the last gets one only when finalNewline_ is set.
        if (i + 1 < lines_.size() || finalNewline_) {
            text += '\n';
        }
    }
    return text;
}

std::vector<std::string> SplitIds(const std::string& value) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    // The <= lets a value without a trailing ';' still give its last id. "a.desktop; b.desktop;"
    // yields a.desktop, then the trimmed b.desktop, then an empty piece that is dropped; an empty
    // value yields no ids.
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string id = Trimmed(value.substr(start, end - start));
        if (!id.empty()) {
            ids.push_back(id);
        }
        start = end + 1;
    }
    return ids;
}

std::string JoinIds(const std::vector<std::string>& ids) {
    std::string value;
    for (const std::string& id : ids) {
        value += id + ";";
    }
    return value;
}

bool ReadMimeApps(const std::string& path, std::string* text, bool* exists, std::string* error) {
    text->clear();
    *exists = false;
    // O_NONBLOCK keeps the open of a FIFO or device from hanging before the S_ISREG check rejects
    // it; links are followed, and a dangling one also ends in ENOENT.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = Why("cannot read", path);
        return false;
    }
    struct stat info {};
    bool read = false;
    if (fstat(fd, &info) != 0) {
        *error = Why("cannot read", path);
    } else if (!S_ISREG(info.st_mode)) {
        *error = path + " is not a regular file";
    } else if (!ReadAll(fd, text)) {
        *error = Why("cannot read", path);
    } else {
        read = true;
    }
    close(fd);
    *exists = read;
    return read;
}

// The steps run in order: resolve the target, choose the mode, create the temporary beside the
// target, write, chmod and fsync it, close it, re-read the target and compare, rename, then fsync
// the folder. Any failure before the rename leaves the target untouched.
bool WriteMimeApps(const std::string& path, bool existed, const std::string& oldText,
                   const std::string& newText, std::string* error) {
    std::string target;
    if (!FileBehind(path, &target, error)) {
        return false;
    }
    struct stat info {};
    if (!existed) {
        // A new file, as GLib makes it: readable by all, under the umask.
        const mode_t mask = umask(022);
        umask(mask);
        info.st_mode = 0644 & ~mask;
    } else if (stat(target.c_str(), &info) != 0) {
        *error = Why("cannot look at", target);
        return false;
    }
    const std::size_t slash = target.rfind('/');
    // The folder comes from the resolved target, so the temporary file lies on the same filesystem
    // and rename can replace the target in one step.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string temporary = folder + "/.mimeapps.list.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Why("cannot write a file in the folder of", target);
        return false;
    }
    // Known by what it is, so that a failure removes this file and no
    // other that has come to bear its name meanwhile.
    struct stat made {};
    bool written = fstat(fd, &made) == 0 && WriteAll(fd, newText) &&
                   fchmod(fd, info.st_mode & 07777) == 0 && fsync(fd) == 0;
    if (!written) {
        *error = Why("cannot write", temporary);
    }
    // A failing close after a good write still fails the whole operation, because the data may not
    // have reached the file; after an earlier failure, that first message is kept.
    if (close(fd) != 0 && written) {
        *error = Why("cannot write", temporary);
        written = false;
    }
    if (written) {
        // Someone may have changed the file since it was read: their change
        // is not written over.
        std::string now;
        bool exists = false;
        // The target is read again through its resolved path, and any difference from oldText, or
        // in whether the file exists, refuses the rename.
        if (!ReadMimeApps(target, &now, &exists, error)) {
            written = false;
        } else if (exists != existed || now != oldText) {
            *error = target + " was changed while it was being edited";
            written = false;
        } else if (rename(temporary.c_str(), target.c_str()) != 0) {
            *error = Why("cannot replace", target);
            written = false;
        }
    }
    struct stat there {};
    if (!written && lstat(temporary.c_str(), &there) == 0 && there.st_dev == made.st_dev &&
        there.st_ino == made.st_ino) {
        unlink(temporary.c_str());
    }
    if (!written) {
        return false;
    }
    // Syncing the folder makes the rename itself durable; if the folder cannot be opened or
    // synced, the result is still true.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
