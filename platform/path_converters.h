// How the front ends turn paths between the program's Windows paths and the
// host paths the user and the host's own dialogs speak. Below both the front
// ends and the code that picks one, so neither reaches into the other.
#pragma once

#include <functional>
#include <string>

struct PathConverters {
    std::function<std::string(const std::string& hostPath)> hostToWindows;
    // False when the Windows path names no place on the host.
    std::function<bool(const std::string& windowsPath, std::string* hostPath)> windowsToHost;
};
