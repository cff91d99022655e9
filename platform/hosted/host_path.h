// Host paths as the kernel knows them.
#pragma once

#include <sys/stat.h>

#include <string>

// The absolute path of what path leads to, with every link on the way
// followed, "." and ".." worked out and no separator doubled, as realpath
// gives it; empty when it does not lead to anything. *info, when given, gets
// the entry's status.
std::string RealHostPath(const std::string& path, struct stat* info = nullptr);
