// Writes how it was started (working folder, arguments, session, standard
// streams) to the file that QUILMERA_PROBE_OUT names, as one record that
// appears whole: written beside it, then renamed into place.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Link(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("QUILMERA_PROBE_OUT");
    if (out == nullptr || out[0] == '\0') {
        return 2;
    }
    std::string record;
    char cwd[PATH_MAX];
    record += std::string("cwd=") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
    record += "own-session=" + std::string(getsid(0) == getpid() ? "yes" : "no") + "\n";
    for (int fd = 0; fd <= 2; ++fd) {
        record +=
            "fd" + std::to_string(fd) + "=" + Link("/proc/self/fd/" + std::to_string(fd)) + "\n";
    }
    // Descriptors past the standard three that reached the program.
    int inherited = 0;
    for (int fd = 3; fd < 256; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) == 0) {
            ++inherited;
        }
    }
    record += "inherited=" + std::to_string(inherited) + "\n";
    for (int i = 1; i < argc; ++i) {
        record += std::string("arg=") + argv[i] + "\n";
    }
    const std::string temp = std::string(out) + ".part";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return 3;
    }
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return std::rename(temp.c_str(), out) == 0 ? 0 : 4;
}
