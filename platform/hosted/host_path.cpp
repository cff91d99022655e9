#include "platform/hosted/host_path.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

std::string RealHostPath(const std::string& path, struct stat* info) {
    struct stat ignored {};
    struct stat& status = info != nullptr ? *info : ignored;
    // The kernel names what an open descriptor leads to: a few calls, where
    // realpath asks every folder on the way whether it is a link. The name
    // is taken only when it still leads to the same entry (a name past the
    // length a link can hold, or an entry removed meanwhile, would not).
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return {};
    }
    if (fd >= 0) {
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        std::string real(4096, '\0');
        const ssize_t length = ::readlink(link, real.data(), real.size());
        const bool opened = ::fstat(fd, &status) == 0;
        ::close(fd);
        struct stat named {};
        if (opened && length > 0 && static_cast<std::size_t>(length) < real.size() &&
            real[0] == '/') {
            real.resize(static_cast<std::size_t>(length));
            if (::stat(real.c_str(), &named) == 0 && named.st_dev == status.st_dev &&
                named.st_ino == status.st_ino) {
                return real;
            }
        }
    }
    // No /proc to ask: every folder on the way, then.
    std::unique_ptr<char, decltype(&std::free)> walked(realpath(path.c_str(), nullptr), &std::free);
    if (!walked || ::stat(walked.get(), &status) != 0) {
        return {};
    }
    return walked.get();
}
