#include "platform/hosted/process_start.h"

#include <fcntl.h>
#include <signal.h>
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

// What the child reports through the pipe when it cannot start the program.
struct StartFailure {
    int inFolder;  // 1 when changing to the working folder failed
    int error;
};

void Report(int fd, int inFolder, int error) {
    const StartFailure failure{inFolder, error};
    [[maybe_unused]] const ssize_t ignored = write(fd, &failure, sizeof failure);
}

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

}  // namespace

int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingFolder) {
    // Everything the child needs is made before it exists: after fork it
    // only makes system calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return 8;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return 8;
    }
    if (child == 0) {
        // The first child only starts the second and leaves, so the program
        // belongs to no one here and never waits as a zombie for us.
        close(pipeFds[0]);
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            Report(pipeFds[1], 0, EAGAIN);
            _exit(1);
        }
        if (grandchild > 0) {
            _exit(0);
        }
        setsid();
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            sigaction(sig, &defaults, nullptr);
        }
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) {
            Report(pipeFds[1], 1, errno);
            _exit(127);
        }
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            if (devNull > 2) {
                close(devNull);
            }
        }
        // No descriptor of ours reaches the program, as Windows hands none on.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(program.c_str(), argv.data(), environ);
        Report(pipeFds[1], 0, errno);
        _exit(127);
    }
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the program has started.
    StartFailure failure{};
    ssize_t n;
    while ((n = read(pipeFds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(pipeFds[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        return failure.inFolder != 0 ? 3 : CodeForErrno(failure.error);
    }
    if (n != 0) {
        return 8;
    }
    return 0;
}
