// The user's mimeapps.list, edited line by line: what the setup changed is
// given back, and every other line (comments, other groups, other types)
// stays byte for byte as the user left it.
#pragma once

#include <string>
#include <vector>

constexpr const char* kDefaultsGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";

// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else
// ~/.config. Empty when neither names an absolute folder.
std::string UserConfigFolder();

class MimeAppsList {
public:
    explicit MimeAppsList(const std::string& text);

    // The value of key in group, as written after its '=' (the last line of
    // the key counts, as GLib reads it). False when there is none.
    bool Get(const std::string& group, const std::string& key, std::string* value) const;
    // Every key of group, in the order of the file.
    std::vector<std::string> Keys(const std::string& group) const;
    // Gives every line of key in group this value; adds one line when there
    // is none (after the group's last entry, or in a new group at the end).
    void Set(const std::string& group, const std::string& key, const std::string& value);
    // Removes every line of key in group, and the group's header when that
    // leaves nothing else in it.
    void Remove(const std::string& group, const std::string& key);

    std::string Text() const;

private:
    struct Line {
        std::string text;   // without its line end
        std::string group;  // the group it lies in
        std::string key;    // empty for a comment, a blank line or a group's header
        std::string value;
        bool header;  // the group's [name] line
    };
    std::vector<Line> lines_;
    bool finalNewline_ = true;
};

// The desktop ids of a list value ("a.desktop;b.desktop;"), in order.
std::vector<std::string> SplitIds(const std::string& value);
// The value for ids, in GLib's form (each followed by ';').
std::string JoinIds(const std::vector<std::string>& ids);

// The file's text. *exists false when there is no file (not an error).
// A link is read through; only a regular file is read.
bool ReadMimeApps(const std::string& path, std::string* text, bool* exists, std::string* error);

// Replaces the file's text with newText, as one step (a temporary file in the
// same folder, renamed over it), keeping its mode; through a link, the file
// the link leads to is replaced. Refused when the file no longer holds
// oldText (someone changed it meanwhile; existed false: the file was not
// there and is made now): nothing is written then.
bool WriteMimeApps(const std::string& path, bool existed, const std::string& oldText,
                   const std::string& newText, std::string* error);
