// The command line of quilmera-reg, in the syntax of the Windows console tool:
//   query KEY [/v NAME | /ve] [/s]
//   add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
#pragma once

#include <optional>
#include <string>

#include "platform/win32_types.h"

enum class RegCommand { kQuery, kAdd, kDelete, kExport, kImport, kHelp };

struct RegArguments {
    RegCommand command = RegCommand::kHelp;
    std::string key;   // as typed
    std::string file;  // export, import
    // The value named by /v NAME or /ve (the empty name); unset for the whole key.
    std::optional<std::string> valueName;
    bool allValues = false;  // /va
    bool recurse = false;    // /s
    bool force = false;      // /f, /y
    bool typeGiven = false;
    DWORD type = REG_SZ;
    std::optional<std::string> data;  // /d
};

// Reads argv (without the program name). On a mistake returns false and says
// what is wrong in error.
bool ParseRegArguments(int argc, const char* const* argv, RegArguments* arguments,
                       std::string* error);

// The usage text, one paragraph per command.
const char* RegUsage();

// REG_SZ, REG_DWORD ... for a type number, or "0x1234" for one without a name.
std::string RegTypeName(DWORD type);
// The type for a name given to /t (case-insensitive); false when unknown.
bool RegTypeFromName(const std::string& name, DWORD* type);
