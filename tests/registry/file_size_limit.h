// Lets no file grow past a size while it is in scope: a write past it fails
// (EFBIG), where the signal would otherwise end the process. Programs started
// meanwhile inherit both.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        signalSet_ = sigaction(SIGXFSZ, &ignore, &keptSignal_) == 0;
        if (signalSet_ && getrlimit(RLIMIT_FSIZE, &keptLimit_) == 0) {
            const rlimit small{bytes, keptLimit_.rlim_max};
            limitSet_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return signalSet_ && limitSet_; }
    // Puts the limit and the signal back as they were.
    void Lift() {
        if (limitSet_) {
            setrlimit(RLIMIT_FSIZE, &keptLimit_);
            limitSet_ = false;
        }
        if (signalSet_) {
            sigaction(SIGXFSZ, &keptSignal_, nullptr);
            signalSet_ = false;
        }
    }

private:
    struct sigaction keptSignal_ {};
    rlimit keptLimit_{};
    bool signalSet_ = false;
    bool limitSet_ = false;
};
