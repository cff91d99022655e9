// kestro-sim: a stand-in for the Kestro archiver. It lists the archive it is
// given (zip, tar and whatever else libarchive reads) and appends to
// kestro-sim.log in the prefix what it was started with (its arguments and
// working folder) and what it found, so that a run started detached, with no
// terminal to print on, can be checked afterwards.
//
//   kestro-sim ARCHIVE
//
// ARCHIVE is a host path, as Quilmera's shell hands it over; a Windows path
// (C:\Download\a.zip) is taken through the prefix's drives.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/hosted/drive_namespace.h"
#include "platform/hosted/locale_codepage.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/windows_path.h"

namespace {

std::string WorkingFolder() {
    std::string buffer(PATH_MAX, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return std::string("(unknown: ") + std::strerror(errno) + ")";
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

bool LooksLikeWindowsPath(const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// Lists the archive at hostPath into report; false with the reason in it
// when it cannot be read.
bool ListArchive(const std::string& hostPath, std::string* report) {
    archive* reader = archive_read_new();
    if (reader == nullptr) {
        *report += "  error: out of memory\n";
        return false;
    }
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, hostPath.c_str(), 1 << 16) != ARCHIVE_OK) {
        *report +=
            std::string("  error: cannot open the archive: ") + archive_error_string(reader) + "\n";
        archive_read_free(reader);
        return false;
    }
    std::string entries;
    int count = 0;
    bool ok = true;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            entries +=
                std::string("  error: damaged archive: ") + archive_error_string(reader) + "\n";
            ok = false;
            break;
        }
        const char* name = archive_entry_pathname(entry);
        entries += std::string("    ") + (name != nullptr ? name : "(no name)");
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            entries += " (folder)\n";
        } else {
            entries += " (" + std::to_string(archive_entry_size(entry)) + " bytes)\n";
        }
        ++count;
        archive_read_data_skip(reader);
    }
    const char* format = archive_format_name(reader);
    const char* filter = archive_filter_name(reader, 0);
    std::string kind = format != nullptr ? format : "unknown format";
    if (filter != nullptr && std::strcmp(filter, "none") != 0) {
        kind += ", " + std::string(filter);
    }
    *report += "  archive: " + hostPath + " (" + kind + ", " + std::to_string(count) +
               (count == 1 ? " entry" : " entries") + ")\n" + entries;
    archive_read_free(reader);
    return ok;
}

// Appends text to the log in one write, under a lock, so that archivers
// started at the same time never mix their lines.
bool AppendToLog(const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool locked = flock(fd, LOCK_EX) == 0;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return locked && written;
}

}  // namespace

int main(int argc, char** argv) {
    char stamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    }
    std::string report =
        std::string("kestro-sim started ") + stamp + " (pid " + std::to_string(getpid()) + ")\n";
    report += "  working folder: " + WorkingFolder() + "\n";
    report += "  arguments: " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) {
        report += "  argument " + std::to_string(i) + ": " + argv[i] + "\n";
    }

    Prefix prefix;
    std::string error;
    const bool havePrefix = OpenPrefix(&prefix, &error);

    int result = 0;
    if (argc != 2) {
        report += "  error: give the archive to open as the one argument\n";
        result = 2;
    } else {
        std::string hostPath = argv[1];
        if (LooksLikeWindowsPath(hostPath) && havePrefix) {
            const CodePage codePage = CodePageFromLocale();
            const DriveNamespace drives(prefix.dosdevices, codePage);
            WindowsPath path;
            Resolution resolution;
            DWORD code = 0;
            if (MakeFullWindowsPath(hostPath, "C:\\", codePage, &path) &&
                drives.Resolve(path, &resolution, &code)) {
                hostPath = resolution.hostPath;
            }
        }
        if (!ListArchive(hostPath, &report)) {
            result = 1;
        }
    }

    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    if (!havePrefix) {
        std::fprintf(stderr, "kestro-sim: no log written: %s\n", error.c_str());
        return result != 0 ? result : 1;
    }
    const std::string log = prefix.root + "/kestro-sim.log";
    if (!AppendToLog(log, report)) {
        std::fprintf(stderr, "kestro-sim: cannot write %s: %s\n", log.c_str(),
                     std::strerror(errno));
        return result != 0 ? result : 1;
    }
    return result;
}
