/*
 * Records each named variable's value, or that it is unset, at construction. The destructor writes
 * them all back through Set, so a variable that was unset is unset again rather than left empty.
 */
#include "tests/support/saved_environment.h"

#include <cstdlib>

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name,
                            value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
}

SavedEnvironment::~SavedEnvironment() {
    for (const auto& [name, value] : saved_) {
        Set(name.c_str(), value ? value->c_str() : nullptr);
    }
}

void SavedEnvironment::Set(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}
