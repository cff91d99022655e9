/*
 * Starts a built program from QUILMERA_BIN_DIR with posix_spawn, waits for it, and returns its
 * exit status and what it printed. The child gets the test's environment without XDG_DATA_HOME and
 * LC_ALL, which are set to the given prefix and C.UTF-8; each extra NAME=value entry then replaces
 * any entry of that name. Standard output and error go to files in a temporary folder that are
 * read back once the child has exited.
 */
#include "tests/program/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/registry/temp_folder.h"

extern char** environ;

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& dataHome, const std::vector<std::string>& extra,
                      const std::string& workingFolder) {
    ProgramRun run;
    const TempFolder outputs;
    const std::string outFile = outputs / "out";
    const std::string errFile = outputs / "err";
    const std::string path = std::string(QUILMERA_BIN_DIR) + "/" + program;

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string entryText = *entry;
        if (entryText.rfind("XDG_DATA_HOME=", 0) != 0 && entryText.rfind("LC_ALL=", 0) != 0) {
            environment.push_back(entryText);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome);
    environment.push_back("LC_ALL=C.UTF-8");  // text in the registry is UTF-8 here
    for (const std::string& entry : extra) {
        // The name keeps its '=', so "HOME=x" removes HOME=... but not HOMEDIR=...
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(entry);
    }
    // These pointers point into the strings of environment, so environment must not change until
    // the spawn is done.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno.
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + path + ": " + std::strerror(spawned);
        // exitStatus stays -1, and err holds the reason in place of the program's output.
        return run;
    }
    int status = 0;
    // Waits again when a signal interrupts the wait, so the child is always reaped before its
    // files are read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitStatus at -1.
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    // Read here because the outputs folder goes away when this function returns.
    run.out = ReadWholeFile(outFile);
    run.err = ReadWholeFile(errFile);
    return run;
}

std::map<std::string, std::string> TerminalEnvironment(const std::string& dataHome,
                                                       const std::string& home) {
    return {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_DATA_HOME", dataHome},
            {"HOME", home},  {"TERM", "dumb"},        {"LC_ALL", "C.UTF-8"}};
}
