// quilmera-reg: looks into and edits the prefix's registry from a shell, with
// the syntax of the Windows console tool. Run without arguments for usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosted/locale_codepage.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/reg_file.h"
#include "platform/hosted/sqlite_hive.h"
#include "platform/registry_hive.h"
#include "tools/quilmera-reg/reg_command_line.h"
#include "tools/quilmera-reg/reg_value_text.h"

namespace {

using KeyId = RegistryHive::KeyId;

// The exit status of every failing command; success returns 0.
constexpr int kFailed = 1;

// Every message to the user goes to stderr with the tool's prefix, which keeps stdout for query
// output.
void Fail(const std::string& message) {
    std::fprintf(stderr, "quilmera-reg: %s\n", message.c_str());
}

// For the codes the database layer can cause, the hive's own cause is preferred when it has one.
// Otherwise a fixed text is chosen per code. Codes that break out of the switch get the hive's
// last error appended, for example ERROR_ACCESS_DENIED with last error "x" gives "access denied
// (x)"; codes that return early do not.
std::string ErrorText(LONG code, const SqliteHive& hive) {
    // Damage, a read-only file system, the file-size limit and a linked log
    // are named with the file and the fix; the hive knows which it met.
    const bool fromSqlite = code == ERROR_BADDB || code == ERROR_ACCESS_DENIED ||
                            code == ERROR_REGISTRY_IO_FAILED || code == ERROR_DISK_FULL;
    if (fromSqlite && !hive.LastCause().empty()) {
        return hive.LastCause();
    }
    std::string text;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_ACCESS_DENIED:
            text = "access denied";
            break;
        case ERROR_BAD_PATHNAME:
            return "the key path has an empty part (two backslashes in a row?)";
        case ERROR_INVALID_PARAMETER:
            // The hive says which of its limits was passed.
            return hive.LastError().empty()
                       ? "a name is too long (at most 255 bytes for a key, 16383 for a value)"
                       : hive.LastError();
        case ERROR_KEY_DELETED:
            return "the key was deleted meanwhile";
        case ERROR_BADDB:
        case ERROR_REGISTRY_CORRUPT:
            text = "the registry file " + hive.File() + " is damaged";
            break;
        case ERROR_SHARING_VIOLATION:
            return "the registry file " + hive.File() +
                   " is in use by another program; try again when it is done";
        default:
            text = "registry error " + std::to_string(code);
            break;
    }
    if (!hive.LastError().empty()) {
        text += " (" + hive.LastError() + ")";
    }
    return text;
}

// A key as typed: its root and the path below it.
struct KeyPath {
    // Set by RootFromName to HKEY_CURRENT_USER or HKEY_CLASSES_ROOT; nullptr until then.
    HKEY root = nullptr;
    std::string rootName;  // HKEY_CURRENT_USER or HKEY_CLASSES_ROOT
    std::vector<std::string> parts;

    // Always uses the long root name, whichever spelling was typed. For example, "hkcu\Software\A"
    // displays as "HKEY_CURRENT_USER\Software\A".
    std::string Display() const {
        std::string text = rootName;
        for (const std::string& part : parts) {
            text += "\\" + part;
        }
        return text;
    }
};

// Compares the folded name, so "HKCU" and "hkey_current_user" both work. On success it gives the
// root handle and its long spelling; on failure neither output is touched.
bool RootFromName(const std::string& name, HKEY* root, std::string* longName) {
    const std::string lower = FoldRegistryName(name);
    if (lower == "hkcu" || lower == "hkey_current_user") {
        *root = HKEY_CURRENT_USER;
        *longName = "HKEY_CURRENT_USER";
        return true;
    }
    if (lower == "hkcr" || lower == "hkey_classes_root") {
        *root = HKEY_CLASSES_ROOT;
        *longName = "HKEY_CLASSES_ROOT";
        return true;
    }
    return false;
}

// The root is the text up to the first backslash, or the whole text if there is none. The rest is
// split into parts. Errors are reported here, so callers only return kFailed.
bool ParseKey(const std::string& text, KeyPath* key) {
    const std::size_t cut = text.find('\\');
    const std::string root = text.substr(0, cut);
    if (!RootFromName(root, &key->root, &key->rootName)) {
        Fail("'" + root +
             "' is not a root of this registry: a key begins with HKCU, HKEY_CURRENT_USER, "
             "HKCR or HKEY_CLASSES_ROOT");
        return false;
    }
    const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    // The registry passes over separators in a row, but on a command line
    // they are more likely a slip than a wish: the tool asks for the path
    // written out.
    if (rest.find("\\\\") != std::string::npos ||
        SplitRegistryPath(rest.c_str(), &key->parts) != ERROR_SUCCESS) {
        Fail("'" + text + "' is not a valid key path (an empty part, or a name over 255 bytes)");
        return false;
    }
    return true;
}

// Runs one command against the hive. Each public method returns the process exit status, 0 or
// kFailed, and has already printed any failure. The hive and code page are held by reference and
// must outlive the Tool.
class Tool {
public:
    Tool(SqliteHive& hive, const CodePage& codePage) : hive_(hive), codePage_(codePage) {}

    int Query(const RegArguments& args);
    int Add(const RegArguments& args);
    int Delete(const RegArguments& args);
    int Export(const RegArguments& args);
    int Import(const RegArguments& args);

private:
    // Opens key; on failure says so and returns false.
    bool Open(const KeyPath& key, KeyId* id);
    void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data);
    // One key's values as query shows them, and its subkeys' names.
    bool QueryKey(KeyId id, const std::string& path, const RegArguments& args, int* matches,
                  std::vector<std::string>* subkeys);
    bool QueryTree(KeyId id, const std::string& path, const RegArguments& args, int* matches);
    // One key's record for a registry file, and its subkeys' names.
    bool ExportKey(KeyId id, const std::vector<std::string>& path, RegFileKey* record,
                   std::vector<std::string>* subkeys);
    std::vector<std::string> MatchingNames(const std::vector<std::string>& names,
                                           const std::string& wanted) const;

    SqliteHive& hive_;
    const CodePage& codePage_;
};

// Asks question on the terminal. Without one nobody can answer, so the answer
// is No: refusal says what was left alone, and the user learns of forceSwitch.
bool Confirm(const std::string& question, const std::string& refusal, const char* forceSwitch) {
    // Standard input being no terminal counts as a refusal. A terminal that reaches end of input
    // at getline also counts as No, but without the cancel message.
    if (isatty(STDIN_FILENO) == 0) {
        Fail(refusal + " (no terminal to ask on; add " + forceSwitch +
             " to go ahead without asking)");
        return false;
    }
    std::fprintf(stderr, "%s (Yes/No) ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    // Folded, so "Y" or "YES" also count as yes; any other answer, including an empty line, is No.
    answer = FoldRegistryName(answer);
    const bool yes = answer == "y" || answer == "yes";
    if (!yes) {
        std::fprintf(stderr, "The operation was cancelled.\n");
    }
    return yes;
}

// The empty name is the key's default value, shown as "(Default)" in output and messages.
std::string ValueLabel(const std::string& name) {
    return name.empty() ? "(Default)" : name;
}

// An exact spelling wins outright. Otherwise every name equal to wanted under the code page's
// folding is collected. Example: names {"Path", "PATH"} with wanted "PATH" gives {"PATH"}, but
// wanted "path" matches both, and the ambiguity yields an empty result, so nothing is shown.
std::vector<std::string> Tool::MatchingNames(const std::vector<std::string>& names,
                                             const std::string& wanted) const {
    if (std::find(names.begin(), names.end(), wanted) != names.end()) {
        return {wanted};
    }
    const std::string folded = codePage_.FoldName(wanted);
    std::vector<std::string> matching;
    for (const std::string& name : names) {
        if (codePage_.FoldName(name) == folded) {
            matching.push_back(name);
        }
    }
    // Two spellings that are one name only under this code page: neither
    // is the one named.
    if (matching.size() > 1) {
        matching.clear();
    }
    return matching;
}

// Resolves the root first, then the whole path below it. A missing key gets its own plain message;
// other errors go through ErrorText.
bool Tool::Open(const KeyPath& key, KeyId* id) {
    KeyId root = 0;
    LONG status = hive_.RootKey(key.root, &root);
    if (status == ERROR_SUCCESS) {
        status = hive_.OpenPath(root, key.parts, id);
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        Fail("the key " + key.Display() + " does not exist");
        return false;
    }
    if (status != ERROR_SUCCESS) {
        Fail("cannot open " + key.Display() + ": " + ErrorText(status, hive_));
        return false;
    }
    return true;
}

void Tool::PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    // One line per value: name, type name and data text, each separated by four spaces.
    std::printf("    %s    %s    %s\n", ValueLabel(name).c_str(), RegTypeName(type).c_str(),
                ValueDataText(type, data).c_str());
}

// Lists the value names, narrows them to the one asked for if /v or /ve was given, then reads and
// prints each. The key's path is printed just before its first value, so with a value name a key
// without that value prints nothing. Without a value name the path is printed even for a key with
// no values. Finally the subkey names are returned for the caller's walk.
bool Tool::QueryKey(KeyId id, const std::string& path, const RegArguments& args, int* matches,
                    std::vector<std::string>* subkeys) {
    std::vector<std::string> names;
    if (LONG status = hive_.ValueNames(id, &names); status != ERROR_SUCCESS) {
        Fail("cannot list the values of " + path + ": " + ErrorText(status, hive_));
        return false;
    }
    if (args.valueName) {
        // The one asked for: its exact spelling when the key has it, else
        // the one name it is under the code page (never two).
        names = MatchingNames(names, *args.valueName);
    }
    bool printedKey = false;
    for (const std::string& name : names) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        const LONG status = hive_.GetValue(id, name, &type, &data);
        // A name asked for that is not there to read is skipped rather than reported; Query
        // reports it once if no key had it.
        if (status == ERROR_FILE_NOT_FOUND && args.valueName) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            Fail("cannot read " + ValueLabel(name) + " in " + path + ": " +
                 ErrorText(status, hive_));
            return false;
        }
        if (!printedKey) {
            std::printf("\n%s\n", path.c_str());
            printedKey = true;
        }
        PrintValue(name, type, data);
        ++*matches;
    }
    if (!printedKey && !args.valueName) {
        std::printf("\n%s\n", path.c_str());
    }
    if (LONG status = hive_.SubkeyNames(id, subkeys); status != ERROR_SUCCESS) {
        Fail("cannot list the subkeys of " + path + ": " + ErrorText(status, hive_));
        return false;
    }
    return true;
}

// Walks the tree with a stack of its own, not the machine's: a key as deep
// as an old file may hold cannot overflow it, and memory grows with the
// depth (one path, one list of names per level), not with its square.
bool Tool::QueryTree(KeyId id, const std::string& path, const RegArguments& args, int* matches) {
    // pathLength is the length of current at this level. Cutting current back to it before
    // appending a child lets one string serve every depth.
    struct Level {
        KeyId id;
        std::size_t pathLength;
        std::vector<std::string> subkeys;
        std::size_t next = 0;
    };
    std::string current = path;
    std::vector<Level> stack(1, Level{id, path.size(), {}});
    if (!QueryKey(id, current, args, matches, &stack.back().subkeys)) {
        return false;
    }
    // Without /s the direct subkeys are only listed by path after the values. They are not listed
    // when a value was asked for.
    if (!args.recurse) {
        if (!args.valueName && !stack.back().subkeys.empty()) {
            std::printf("\n");
            for (const std::string& subkey : stack.back().subkeys) {
                std::printf("%s\\%s\n", path.c_str(), subkey.c_str());
            }
        }
        return true;
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        // A level whose subkeys are all done is dropped; its path length tells the parent where
        // current should be cut.
        if (level.next == level.subkeys.size()) {
            stack.pop_back();
            continue;
        }
        // Each name is used once, so it is moved out rather than copied.
        const std::string subkey = std::move(level.subkeys[level.next++]);
        // Example: at level path "HKEY_CURRENT_USER\A" (length 19), current is cut back to 19
        // characters and then becomes "HKEY_CURRENT_USER\A\B" for child "B".
        current.resize(level.pathLength);
        current += "\\" + subkey;
        KeyId child = 0;
        // The child is opened by its single name relative to its parent's id, not from the root,
        // so each step costs one lookup.
        const LONG status = hive_.OpenPath(level.id, {subkey}, &child);
        if (status != ERROR_SUCCESS) {
            Fail("cannot open " + current + ": " + ErrorText(status, hive_));
            return false;
        }
        Level below{child, current.size(), {}};
        if (!QueryKey(child, current, args, matches, &below.subkeys)) {
            return false;
        }
        // level is not used after this point, since push_back may move the stack's elements and
        // leave that reference dangling.
        stack.push_back(std::move(below));
    }
    return true;
}

int Tool::Query(const RegArguments& args) {
    KeyPath key;
    KeyId id = 0;
    if (!ParseKey(args.key, &key) || !Open(key, &id)) {
        return kFailed;
    }
    int matches = 0;
    if (!QueryTree(id, key.Display(), args, &matches)) {
        return kFailed;
    }
    // The match count is shown only with /s, as the closing summary of a search; it counts values
    // printed, not keys.
    if (args.recurse) {
        std::printf("\nEnd of search: %d match(es) found.\n", matches);
    } else {
        std::printf("\n");
    }
    // A named value found nowhere is a failure even though any key header was already printed.
    if (args.valueName && matches == 0) {
        Fail("the value " + ValueLabel(*args.valueName) + " does not exist in " + key.Display() +
             (args.recurse ? " or below it" : ""));
        return kFailed;
    }
    return 0;
}

// The data is converted before anything is opened, so a bad /d writes nothing. Without a value
// name no data is converted and only the key is made. The overwrite question is asked only when
// the value already exists and /f was not given.
int Tool::Add(const RegArguments& args) {
    KeyPath key;
    if (!ParseKey(args.key, &key)) {
        return kFailed;
    }
    std::vector<BYTE> data;
    std::string error;
    // With no /d, the empty text is converted for the chosen type, so "/ve" alone sets an empty
    // REG_SZ default.
    if (args.valueName && !ValueDataFromText(args.type, args.data.value_or(""), &data, &error)) {
        Fail(error);
        return kFailed;
    }
    KeyId root = 0;
    LONG status = hive_.RootKey(key.root, &root);
    if (status == ERROR_SUCCESS && args.valueName && !args.force) {
        KeyId id = 0;
        DWORD oldType = REG_NONE;
        std::vector<BYTE> oldData;
        status = hive_.OpenPath(root, key.parts, &id);
        if (status == ERROR_SUCCESS) {
            status = hive_.GetValue(id, *args.valueName, &oldType, &oldData);
            if (status == ERROR_SUCCESS &&
                !Confirm("Value " + ValueLabel(*args.valueName) + " exists, overwrite?",
                         "the value " + ValueLabel(*args.valueName) + " in " + key.Display() +
                             " exists and was not overwritten",
                         "/f")) {
                return kFailed;
            }
        }
        // A missing key or a missing value both mean there is nothing to overwrite, so the add
        // goes ahead.
        if (status == ERROR_FILE_NOT_FOUND) {
            status = ERROR_SUCCESS;
        }
    }
    // The key and the value in one write, so that a failure leaves neither.
    bool batch = false;
    if (status == ERROR_SUCCESS) {
        status = hive_.BeginBatch();
        // EndBatch is called only if the batch really began, so a failure before this point is not
        // followed by an end.
        batch = status == ERROR_SUCCESS;
    }
    KeyId id = 0;
    bool created = false;
    if (status == ERROR_SUCCESS) {
        status = hive_.CreatePath(root, key.parts, &id, &created);
    }
    if (status == ERROR_SUCCESS && args.valueName) {
        status = hive_.SetValue(id, *args.valueName, args.type, data);
    }
    if (batch) {
        // The batch is committed only if every write succeeded. Its own result is reported only
        // then, so an earlier error is never hidden by the rollback's status.
        const LONG end = hive_.EndBatch(status == ERROR_SUCCESS);
        if (status == ERROR_SUCCESS) {
            status = end;
        }
    }
    if (status != ERROR_SUCCESS) {
        Fail("cannot write " + (args.valueName ? ValueLabel(*args.valueName) + " in " : "") +
             key.Display() + ": " + ErrorText(status, hive_));
        return kFailed;
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Three modes: one value (/v or /ve), every value (/va), or, with neither, the key itself. Each
// asks first unless /f is given. Only the success message goes to stdout.
int Tool::Delete(const RegArguments& args) {
    KeyPath key;
    KeyId id = 0;
    if (!ParseKey(args.key, &key) || !Open(key, &id)) {
        return kFailed;
    }
    const std::string path = key.Display();
    LONG status = ERROR_SUCCESS;
    if (args.valueName) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        // The value is read first so that a missing one gets a clear message before any question
        // is asked.
        status = hive_.GetValue(id, *args.valueName, &type, &data);
        if (status == ERROR_FILE_NOT_FOUND) {
            Fail("the value " + ValueLabel(*args.valueName) + " does not exist in " + path);
            return kFailed;
        }
        if (status == ERROR_SUCCESS && !args.force &&
            !Confirm(
                "Delete the registry value " + ValueLabel(*args.valueName) + " in " + path + "?",
                "the value " + ValueLabel(*args.valueName) + " was not deleted", "/f")) {
            return kFailed;
        }
        if (status == ERROR_SUCCESS) {
            status = hive_.DeleteValue(id, *args.valueName);
        }
    } else if (args.allValues) {
        std::vector<std::string> names;
        // The names are listed before asking, and a listing failure skips the question and is
        // reported below.
        status = hive_.ValueNames(id, &names);
        if (status == ERROR_SUCCESS && !args.force &&
            !Confirm("Delete all values under the registry key " + path + "?",
                     "the values of " + path + " were not deleted", "/f")) {
            return kFailed;
        }
        if (status == ERROR_SUCCESS) {
            status = hive_.BeginBatch();
        }
        // All values go in one batch: on the first failed delete the loop stops and the batch is
        // rolled back, leaving every value in place.
        if (status == ERROR_SUCCESS) {
            for (const std::string& name : names) {
                status = hive_.DeleteValue(id, name);
                if (status != ERROR_SUCCESS) {
                    break;
                }
            }
            const LONG end = hive_.EndBatch(status == ERROR_SUCCESS);
            if (status == ERROR_SUCCESS) {
                status = end;
            }
        }
    } else {
        // A root has no parts below it; it is refused before asking.
        if (key.parts.empty()) {
            Fail("a root key (" + path + ") cannot be deleted");
            return kFailed;
        }
        if (!args.force && !Confirm("Permanently delete the registry key " + path + "?",
                                    "the key " + path + " was not deleted", "/f")) {
            return kFailed;
        }
        status = hive_.DeleteKey(id, true);
    }
    if (status != ERROR_SUCCESS) {
        Fail("cannot delete in " + path + ": " + ErrorText(status, hive_));
        return kFailed;
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Fills record with this key's path and every value, then returns its subkey names. The loop stops
// at the first failed read; record is then incomplete, but the false return stops the export. The
// error message joins path with backslashes, root first.
bool Tool::ExportKey(KeyId id, const std::vector<std::string>& path, RegFileKey* record,
                     std::vector<std::string>* subkeys) {
    record->key = path;
    record->values.clear();
    std::vector<std::string> names;
    LONG status = hive_.ValueNames(id, &names);
    for (std::size_t i = 0; status == ERROR_SUCCESS && i < names.size(); ++i) {
        RegFileValue value;
        value.name = names[i];
        status = hive_.GetValue(id, value.name, &value.type, &value.data);
        record->values.push_back(std::move(value));
    }
    if (status == ERROR_SUCCESS) {
        status = hive_.SubkeyNames(id, subkeys);
    }
    if (status != ERROR_SUCCESS) {
        std::string display;
        for (const std::string& part : path) {
            display += (display.empty() ? "" : "\\") + part;
        }
        Fail("cannot read " + display + ": " + ErrorText(status, hive_));
        return false;
    }
    return true;
}

// write may take only part of the buffer or be interrupted, so it loops until every byte is out,
// retrying EINTR. Any other error returns false with errno left for the caller's message.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A file written piece by piece. Without replace an existing file is left
// alone; with it the new file is written beside it and renamed over it at
// Finish, so that a failure half-way never leaves the user's file cut short.
// A file not finished is removed: it is our own, half written.
class OutputFile {
public:
    // The target path is kept; the file actually written is chosen in Open.
    explicit OutputFile(std::string file) : file_(std::move(file)) {}
    // An open descriptor here means Finish was never reached, so the half-written file is closed
    // and removed.
    ~OutputFile() {
        if (fd_ >= 0) {
            close(fd_);
            unlink(written_.c_str());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Call once before Write. With replace, a temporary is made beside the target from the mkstemp
    // template, so the later rename stays in one directory. Without replace, O_EXCL makes the open
    // fail rather than truncate a file that appeared since the caller looked.
    bool Open(bool replace) {
        replace_ = replace;
        written_ = file_;
        if (replace) {
            written_ = file_ + ".quilmera-reg-XXXXXX";
            fd_ = mkstemp(written_.data());
        } else {
            fd_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        if (fd_ < 0) {
            Fail((replace ? "cannot write beside " : "cannot create ") + file_ + ": " +
                 std::strerror(errno));
        }
        return fd_ >= 0;
    }
    bool Write(const std::string& bytes) {
        if (!WriteAll(fd_, bytes)) {
            Fail("cannot write " + file_ + ": " + std::strerror(errno));
            return false;
        }
        return true;
    }
    bool Finish() {
        // errno is saved after fsync because close may overwrite it. The message then names the
        // first step that failed.
        const bool synced = fsync(fd_) == 0;
        const int saved = errno;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        // rename runs only when the sync and close both worked. On any failure the written file is
        // removed, which without replace is the new file itself.
        if (!synced || !closed || (replace_ && std::rename(written_.c_str(), file_.c_str()) != 0)) {
            Fail("cannot write " + file_ + ": " + std::strerror(synced ? errno : saved));
            unlink(written_.c_str());
            return false;
        }
        return true;
    }

private:
    // The path the user asked for.
    std::string file_;
    // The path being written: file_ itself, or the temporary beside it when replacing.
    std::string written_;
    bool replace_ = false;
    int fd_ = -1;
};

// Opens the key, settles whether the target may be replaced, then reads the tree inside a batch.
// The records are written key by key, depth first, parent before its subkeys. The file is finished
// only if every step worked; otherwise OutputFile's destructor removes it.
int Tool::Export(const RegArguments& args) {
    KeyPath key;
    KeyId id = 0;
    if (!ParseKey(args.key, &key) || !Open(key, &id)) {
        return kFailed;
    }
    bool replace = false;
    struct stat info {};
    // An existing file means replace mode, after asking unless /y was given. Otherwise the file
    // must be new.
    if (stat(args.file.c_str(), &info) == 0) {
        if (!args.force && !Confirm("File " + args.file + " exists, overwrite?",
                                    args.file + " exists and was not overwritten", "/y")) {
            return kFailed;
        }
        replace = true;
    }
    // Read the whole tree in one transaction, so the file shows one moment.
    LONG status = hive_.BeginBatch();
    if (status != ERROR_SUCCESS) {
        Fail("cannot read the registry: " + ErrorText(status, hive_));
        return kFailed;
    }
    OutputFile out(args.file);
    // A failed open leaves ok false, so the tree is not read and Finish is not called.
    bool ok = out.Open(replace);
    // Key by key into the file, walked with a stack of its own (as query
    // walks): memory holds one key and the path to it, and the time grows
    // with what is written.
    struct Level {
        // Unlike query's walk, no path length is stored: path holds one element per open level and
        // is pushed and popped along with the stack.
        KeyId id;
        std::vector<std::string> subkeys;
        std::size_t next = 0;
    };
    RegFileWriter writer(codePage_);
    // Records carry the long root name first, followed by the typed parts.
    std::vector<std::string> path{key.rootName};
    path.insert(path.end(), key.parts.begin(), key.parts.end());
    std::vector<Level> stack;
    RegFileKey record;
    // Reads one key, turns it into the writer's text, pushes its level and writes that text out.
    // The level is pushed only once the record is made, so the stack holds only keys already
    // written.
    const auto visit = [&](KeyId keyId) {
        Level level{keyId, {}};
        if (!ExportKey(keyId, path, &record, &level.subkeys)) {
            return false;
        }
        if (!writer.Key(record)) {
            Fail("cannot export " + key.Display() + ": " + writer.error());
            return false;
        }
        stack.push_back(std::move(level));
        return out.Write(writer.Take());
    };
    ok = ok && visit(id);
    while (ok && !stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.subkeys.size()) {
            stack.pop_back();
            path.pop_back();
            continue;
        }
        // Each subkey name is used once, so it is moved out rather than copied.
        const std::string subkey = std::move(level.subkeys[level.next++]);
        KeyId child = 0;
        // The child is opened by one name relative to its parent's id.
        status = hive_.OpenPath(level.id, {subkey}, &child);
        if (status != ERROR_SUCCESS) {
            Fail("cannot open " + subkey + ": " + ErrorText(status, hive_));
            ok = false;
            break;
        }
        path.push_back(subkey);
        ok = visit(child);
    }
    // The batch only held a read, so it is ended without committing, and its result is not needed.
    hive_.EndBatch(false);
    // Finish runs only when everything before it worked; a failed export's partial file is left to
    // the destructor to remove.
    if (!ok || !out.Finish()) {
        return kFailed;
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

// A registry file read in blocks. A file that cannot seek (a pipe) keeps
// what it reads until the last pass begins, so that it can be read a second
// time; no more than kMaxReplay, so that an endless pipe ends in an error
// instead of taking all memory.
class FileInput : public RegFileInput {
public:
    // 8 << 20 bytes, which is 8 MiB; the error message below states it in MB by shifting back.
    static constexpr std::size_t kMaxReplay = std::size_t{8} << 20;

    // Seeking to the current offset fails on a pipe, which marks input that can only be replayed
    // from kept_.
    explicit FileInput(int fd) : fd_(fd), seekable_(lseek(fd, 0, SEEK_CUR) >= 0) {}

    long Read(char* buffer, std::size_t size) override {
        // Bytes kept from an earlier pass are served first. Once the last pass has replayed them
        // all, the buffer is freed, and further reads come from the descriptor.
        if (replay_ < kept_.size()) {
            const std::size_t n = std::min(size, kept_.size() - replay_);
            std::copy_n(kept_.data() + replay_, n, buffer);
            replay_ += n;
            if (!keeping_ && replay_ == kept_.size()) {
                std::string().swap(kept_);  // replayed for the last time
                replay_ = 0;
            }
            return static_cast<long>(n);
        }
        while (true) {
            const ssize_t got = read(fd_, buffer, size);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error_ = std::strerror(errno);
                return -1;
            }
            // While keeping, fresh bytes are added to kept_, and replay_ moves to its end, so the
            // same bytes are not replayed again in this pass.
            if (!seekable_ && keeping_) {
                if (kept_.size() + static_cast<std::size_t>(got) > kMaxReplay) {
                    error_ = "it comes from a pipe and is longer than " +
                             std::to_string(kMaxReplay >> 20) +
                             " MB, and a version 5.00 file in 8-bit text is read twice (to learn "
                             "whether it is UTF-8); save it to a file and import that";
                    return -1;
                }
                kept_.append(buffer, static_cast<std::size_t>(got));
                replay_ = kept_.size();
            }
            return static_cast<long>(got);
        }
    }

    // A pipe cannot seek back, so a rewind just restarts the replay of kept_. A seekable file is
    // simply positioned at its start again.
    bool Rewind() override {
        if (!seekable_) {
            replay_ = 0;
            return true;
        }
        if (lseek(fd_, 0, SEEK_SET) < 0) {
            error_ = std::strerror(errno);
            return false;
        }
        return true;
    }

    // From here on nothing new is kept, and kept_ is freed once it has been replayed one more
    // time.
    void LastPass() override { keeping_ = false; }

    const std::string& Error() const { return error_; }

private:
    int fd_;
    bool seekable_;
    bool keeping_ = true;
    std::string kept_;
    std::size_t replay_ = 0;
    std::string error_;
};

// Example: {"HKEY_CURRENT_USER", "A", "B"} gives "HKEY_CURRENT_USER\A\B".
std::string JoinKey(const std::vector<std::string>& key) {
    std::string text;
    for (const std::string& part : key) {
        text += (text.empty() ? "" : "\\") + part;
    }
    return text;
}

// Applies a file's operations as they are read, all in one transaction:
// memory holds one line and one key path, not the file. The key last
// written is kept open, since a file sets its values key by key.
class Importer {
public:
    // file_ is held by reference and is used only for messages; the string passed in must outlive
    // the Importer.
    Importer(SqliteHive& hive, const std::string& file) : hive_(hive), file_(file) {}

    bool Apply(const RegFileOperation& op);
    const std::string& Error() const { return error_; }

private:
    // The operation's key, made if create and missing.
    LONG Key(const RegFileOperation& op, HKEY root, bool create, KeyId* id);

    SqliteHive& hive_;
    const std::string& file_;
    // The root spelling last resolved, so RootFromName runs again only when the spelling changes.
    std::string rootName_;  // the root as written last, and what it names
    HKEY root_ = nullptr;
    // The path, root included, of the key last opened or made, with its id in cachedId_. It is
    // valid only while cached_ is true.
    std::vector<std::string> cachedKey_;
    KeyId cachedId_ = 0;
    bool cached_ = false;
    std::string error_;
};

LONG Importer::Key(const RegFileOperation& op, HKEY root, bool create, KeyId* id) {
    // The cache compares the whole path, including the root's spelling, so a different spelling of
    // the same root only costs a fresh lookup.
    if (cached_ && op.key == cachedKey_) {
        *id = cachedId_;
        return ERROR_SUCCESS;
    }
    KeyId rootId = 0;
    LONG status = hive_.RootKey(root, &rootId);
    bool created = false;
    if (status == ERROR_SUCCESS) {
        // op.key[0] is the root name, and the rest is the path below it.
        const std::vector<std::string> parts(op.key.begin() + 1, op.key.end());
        // With create, a missing key is made, as a file's set lines need. Without create, a
        // missing key is reported as not found.
        status = create ? hive_.CreatePath(rootId, parts, id, &created)
                        : hive_.OpenPath(rootId, parts, id);
    }
    if (status == ERROR_SUCCESS) {
        cachedKey_ = op.key;
        cachedId_ = *id;
        cached_ = true;
    }
    return status;
}

bool Importer::Apply(const RegFileOperation& op) {
    const auto where = [&] { return file_ + ":" + std::to_string(op.line); };
    std::string longName;
    // When the root cannot be resolved, rootName_ and root_ stay unchanged, so the check below
    // sees the mismatch. Example: a line under HKEY_LOCAL_MACHINE stops the import with the
    // message below.
    if (op.key.front() != rootName_ && RootFromName(op.key.front(), &root_, &longName)) {
        rootName_ = op.key.front();
    }
    const HKEY root = root_;
    if (op.key.front() != rootName_) {
        error_ = where() + ": '" + op.key.front() +
                 "' is not a root of this registry (HKEY_CURRENT_USER or HKEY_CLASSES_ROOT)";
        return false;
    }
    KeyId id = 0;
    LONG status = ERROR_SUCCESS;
    switch (op.kind) {
        case RegFileOperation::Kind::kCreateKey:
            status = Key(op, root, true, &id);
            break;
        case RegFileOperation::Kind::kDeleteKey: {
            cached_ = false;  // the key kept open may be below this one
            if (op.key.size() == 1) {
                status = ERROR_ACCESS_DENIED;  // a root stays
                break;
            }
            KeyId rootId = 0;
            status = hive_.RootKey(root, &rootId);
            if (status == ERROR_SUCCESS) {
                status = hive_.OpenPath(
                    rootId, std::vector<std::string>(op.key.begin() + 1, op.key.end()), &id);
            }
            if (status == ERROR_SUCCESS) {
                status = hive_.DeleteKey(id, true);
            } else if (status == ERROR_FILE_NOT_FOUND) {
                status = ERROR_SUCCESS;  // already gone
            }
            break;
        }
        case RegFileOperation::Kind::kSetValue:
            status = Key(op, root, true, &id);
            if (status == ERROR_SUCCESS) {
                status = hive_.SetValue(id, op.name, op.type, op.data);
            }
            break;
        case RegFileOperation::Kind::kDeleteValue:
            // Deleting a value does not make its key. A key that is missing, or a value that is
            // missing, both count as done.
            status = Key(op, root, false, &id);
            if (status == ERROR_SUCCESS) {
                status = hive_.DeleteValue(id, op.name);
            }
            if (status == ERROR_FILE_NOT_FOUND) {
                status = ERROR_SUCCESS;  // already gone
            }
            break;
    }
    if (status != ERROR_SUCCESS) {
        // The message names the file, the operation's line and the key, for the caller to report.
        error_ = where() + " (" + JoinKey(op.key) + "): " + ErrorText(status, hive_);
        return false;
    }
    return true;
}

// Opens the file, then applies every operation inside one kFile batch while ReadRegFile reads it.
// The batch is committed only if the whole file was read and every operation applied; otherwise it
// is rolled back, and every message says so.
int Tool::Import(const RegArguments& args) {
    const int fd = open(args.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open " + args.file + ": " + std::strerror(errno));
        return kFailed;
    }
    struct stat info {};
    // A folder can be opened read-only but not read as a file, so it is refused before a batch
    // begins.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        Fail(args.file + " is a folder, not a registry file");
        return kFailed;
    }
    LONG status = hive_.BeginBatch(SqliteHive::Batch::kFile);
    if (status != ERROR_SUCCESS) {
        close(fd);
        Fail("cannot import " + args.file + ": " + ErrorText(status, hive_) +
             "; nothing was imported");
        return kFailed;
    }
    FileInput input(fd);
    Importer importer(hive_, args.file);
    // The callback's false return tells the reader to stop, and the importer's message then
    // explains why.
    const RegFileRead read = ReadRegFile(
        input, codePage_, [&importer](const RegFileOperation& op) { return importer.Apply(op); });
    close(fd);
    if (!read.ok) {
        hive_.EndBatch(false);
        // The messages are checked in order: a read failure, then an operation the importer
        // refused, then a syntax error with or without a line number.
        if (read.inputFailed) {
            Fail("cannot read " + args.file + ": " + input.Error() + "; nothing was imported");
        } else if (read.stopped) {
            Fail(importer.Error() + "; nothing was imported");
        } else if (read.errorLine > 0) {
            Fail(args.file + ":" + std::to_string(read.errorLine) + ": " + read.error +
                 "; nothing was imported");
        } else {
            Fail(args.file + ": " + read.error + "; nothing was imported");
        }
        return kFailed;
    }
    status = hive_.EndBatch(true);
    if (status != ERROR_SUCCESS) {
        Fail("cannot save the import of " + args.file + ": " + ErrorText(status, hive_) +
             "; nothing was imported");
        return kFailed;
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RegArguments args;
    std::string error;
    // With no arguments the usage goes to stderr as a failure; asking for help prints it to stdout
    // with status 0.
    if (argc < 2) {
        std::fputs(RegUsage(), stderr);
        return kFailed;
    }
    if (!ParseRegArguments(argc - 1, argv + 1, &args, &error)) {
        std::fprintf(stderr, "quilmera-reg: %s\n\n%s", error.c_str(), RegUsage());
        return kFailed;
    }
    if (args.command == RegCommand::kHelp) {
        std::fputs(RegUsage(), stdout);
        return 0;
    }

    // A write past the file-size limit fails with its error (and is reported
    // as such) instead of killing the tool midway.
    signal(SIGXFSZ, SIG_IGN);
    Prefix prefix;
    if (!OpenPrefix(&prefix, &error)) {
        Fail(error);
        return kFailed;
    }
    SqliteHiveOptions options;
    // A wait is shown as it happens, with "..." appended; a clash is shown as is.
    options.notice = [](SqliteHiveNotice kind, const std::string& text) {
        if (kind == SqliteHiveNotice::kWaiting) {
            std::fprintf(stderr, "quilmera-reg: %s...\n", text.c_str());
        } else if (kind == SqliteHiveNotice::kClash) {
            std::fprintf(stderr, "quilmera-reg: %s\n", text.c_str());
        }  // damage and a refusing file system are told with the failing call
    };
    std::unique_ptr<SqliteRegistry> registry =
        OpenSqliteRegistry(prefix.registryFile, &error, options);
    SqliteHive* hive = registry->Hive();
    if (registry->OpenStatus() != ERROR_SUCCESS || hive == nullptr) {
        Fail(error);
        return kFailed;
    }
    // The locale's code page is used both by MatchingNames to fold names and by the registry file
    // reader and writer.
    const CodePage codePage = CodePageFromLocale();
    Tool tool(*hive, codePage);
    switch (args.command) {
        case RegCommand::kQuery:
            return tool.Query(args);
        case RegCommand::kAdd:
            return tool.Add(args);
        case RegCommand::kDelete:
            return tool.Delete(args);
        case RegCommand::kExport:
            return tool.Export(args);
        case RegCommand::kImport:
            return tool.Import(args);
        case RegCommand::kHelp:
            break;
    }
    return 0;
}
