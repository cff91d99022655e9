// A table row's words as a test name: GoogleTest takes letters and digits only.
#pragma once

#include <cctype>
#include <string>

inline std::string RowName(const char* words) {
    std::string name;
    for (const char* c = words; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}
