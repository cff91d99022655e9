/* How long closing an inotify instance takes in a fresh process, with the
 * folders given on the command line watched (none: an instance alone).
 * Prints the milliseconds of the close on standard error; run it many times:
 *
 *   cc -O2 -o /tmp/watch_close bench/watch_close.c
 *   for i in $(seq 40); do /tmp/watch_close /tmp /usr /var; sleep 0.05; done
 *
 * The hand-off watches only folders larger than one block because of this. */
#include <stdio.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

static double Milliseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
        perror("inotify_init1");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (inotify_add_watch(fd, argv[i], IN_CREATE | IN_DELETE) < 0) {
            perror(argv[i]);
            return 1;
        }
    }
    const double start = Milliseconds();
    close(fd);
    fprintf(stderr, "%.3f\n", Milliseconds() - start);
    return 0;
}
