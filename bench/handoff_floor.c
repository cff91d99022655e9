/* The least any hand-off can do, as a yardstick for handoff_bench.sh: one
 * rename, then the archiver started in a session of its own, waiting only
 * until its exec has succeeded (posix_spawn reports a failed exec).
 *   handoff_floor FROM TO PROGRAM */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <sys/types.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 4 || rename(argv[1], argv[2]) != 0) {
        return 1;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* arguments[] = {argv[3], argv[2], NULL};
    pid_t child;
    return posix_spawn(&child, argv[3], NULL, &attributes, arguments, environ) != 0;
}
