#include "platform/hosted/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hosted/windows_path.h"

extern char** environ;

std::vector<std::string> SplitCommandLine(std::string_view text, const CodePage& codePage) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (CharLength(codePage, text, i) == 2) {
            current.append(text.substr(i, 2));
            inArgument = true;
            i += 2;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                args.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
        } else if (c == '\\') {
            std::size_t count = 0;
            while (i + count < text.size() && text[i + count] == '\\') {
                ++count;
            }
            inArgument = true;
            if (i + count < text.size() && text[i + count] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    i += count + 1;
                } else {
                    i += count;  // the quote acts, on the next round
                }
            } else {
                current.append(count, '\\');
                i += count;
            }
        } else if (c == '"') {
            inArgument = true;
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';  // "" inside quotes is one literal quote
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current += c;
            inArgument = true;
            ++i;
        }
    }
    if (inArgument) {
        args.push_back(current);
    }
    return args;
}

namespace {

int CodeForErrno(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return 3;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return 5;
        case ENOMEM:
        case E2BIG:
        case EAGAIN:
            return 8;
        case ENOEXEC:
        case ELIBBAD:
            return 11;
        default:
            return 2;
    }
}

// Everything the child does before the program runs, undone again however
// this function returns.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsMade = false;
    bool attributesMade = false;
    ~SpawnSetup() {
        if (actionsMade) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (attributesMade) {
            posix_spawnattr_destroy(&attributes);
        }
    }
};

// A working folder the program could not be started in: missing, no folder,
// or not one this user may enter.
bool CannotEnter(const std::string& folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
           faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0;
}

}  // namespace

namespace {

// Starts program as StartDetached describes; with output set, its standard
// output goes into a pipe whose reading end *output gets. *child is its id.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& workingFolder, pid_t* child, int* output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    // Started straight from this process: the C library's spawn shares our
    // memory until the program is loaded and returns the error of whatever
    // step failed, so there is no copy of this process to make and no
    // intermediate one to wait for. The program gets a session of its own,
    // the default action for every signal, no blocked signals, /dev/null
    // for its standard streams and none of our descriptors (Windows hands
    // none on). It is our child only until we end, right after, when the
    // system adopts it.
    SpawnSetup setup;
    if (posix_spawn_file_actions_init(&setup.actions) != 0) {
        return 8;
    }
    setup.actionsMade = true;
    if (posix_spawnattr_init(&setup.attributes) != 0) {
        return 8;
    }
    setup.attributesMade = true;
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return 8;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    const bool ready =
        (workingFolder.empty() ||
         posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str()) == 0) &&
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDWR, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&setup.actions, output != nullptr ? pipeEnds[1] : 0, 1) ==
            0 &&
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 2) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) == 0 &&
        posix_spawnattr_setsigdefault(&setup.attributes, &all) == 0 &&
        posix_spawnattr_setsigmask(&setup.attributes, &none) == 0 &&
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                        POSIX_SPAWN_SETSIGMASK) == 0;
    const int error = ready ? posix_spawn(child, program.c_str(), &setup.actions, &setup.attributes,
                                          argv.data(), environ)
                            : -1;
    if (output != nullptr) {
        close(pipeEnds[1]);
        if (error == 0) {
            *output = pipeEnds[0];
        } else {
            close(pipeEnds[0]);
        }
    }
    if (error == 0) {
        return 0;
    }
    if (error == -1) {
        return 8;
    }
    // The spawn says what failed, not at which step: a folder that cannot be
    // entered is a missing path, whatever the program would have done.
    if (!workingFolder.empty() && CannotEnter(workingFolder)) {
        return 3;
    }
    return CodeForErrno(error);
}

}  // namespace

int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingFolder) {
    pid_t child = 0;
    return Spawn(program, args, workingFolder, &child, nullptr);
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::string& workingFolder, int* exitStatus, std::string* output) {
    pid_t child = 0;
    int reading = -1;
    const int error =
        Spawn(program, args, workingFolder, &child, output != nullptr ? &reading : nullptr);
    if (error != 0) {
        return error;
    }
    if (output != nullptr) {
        output->clear();
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(reading, chunk, sizeof chunk);
            if (got > 0) {
                output->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        close(reading);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *exitStatus = -1;
            return 0;
        }
    }
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}
