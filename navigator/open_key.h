// A registry key held open for the length of a scope, so that every way out
// of an operation closes it.
#pragma once

#include "platform/registry_store.h"

class OpenKey {
public:
    explicit OpenKey(RegistryStore& registry) : registry_(registry) {}
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() { Close(); }

    // Receives the handle from RegOpenKeyA / RegCreateKeyA.
    HKEY* Receive() { return &key_; }
    HKEY Get() const { return key_; }

    void Close() {
        if (key_ != nullptr) {
            registry_.RegCloseKey(key_);
            key_ = nullptr;
        }
    }

private:
    RegistryStore& registry_;
    HKEY key_ = nullptr;
};
