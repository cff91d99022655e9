// GoogleTest's Notification, for a C++ library without std::mutex (the win32
// thread flavour of MinGW-w64's g++ 12, which the 32-bit build uses so that
// its programs import only what Windows 95 and NT 4.0 have). Read before
// GoogleTest's own headers, in its sources and in every test program alike.
//
// GoogleTest uses a Notification only to start the threads of its own
// thread-safety tests; these test programs start none. So it waits on a flag
// alone, without a lock to sleep on.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
