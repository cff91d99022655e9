#include "platform/hosted/process_start.h"

std::vector<std::string> SplitCommandLine(std::string_view text) {
    return {std::string(text)};
}

int StartDetached(const std::string&, const std::vector<std::string>&, const std::string&) {
    return 2;
}
