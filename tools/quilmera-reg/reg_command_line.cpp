/*
 * Turns the tool's argv into a RegArguments and names registry value types in both directions.
 * ParseRegArguments picks the command from argv[0], then takes the one or two positional arguments
 * that command needs. It then walks the remaining switches, accepting each only for the commands
 * it belongs to, and finally checks combinations across switches. RegTypeFromName, which /t uses,
 * accepts only the types add can write, while RegTypeName names every type in kTypeNames and
 * prints any other number in hex. RegUsage is the text shown for help and after every parse error.
 */
#include "tools/quilmera-reg/reg_command_line.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/registry_hive.h"

namespace {

// "/v" and "-v" are the same switch, as for the Windows tool; like registry
// names, switches, commands and type names compare with A-Z folded.
bool IsSwitch(std::string_view arg, std::string_view name) {
    // The length test comes first, so only an argument of the switch's length plus its sign is
    // folded. Only arg is folded, so name must already be passed in lower case. Example: "/VE"
    // folds to "ve" and matches "ve", but not "v".
    return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
           FoldRegistryName(arg.substr(1)) == name;
}

// Used where a positional is expected. An argument of two or three characters starting with / or -
// is taken for a switch, so "add /f" reports the KEY missing rather than using "/f" as the key. A
// longer argument such as "/tmp/x.reg" still passes as a FILE.
bool LooksLikeSwitch(std::string_view arg) {
    return arg.size() >= 2 && arg.size() <= 3 && (arg[0] == '/' || arg[0] == '-');
}

struct TypeName {
    DWORD type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {8, "REG_RESOURCE_LIST"},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

// The types add can write from /d.
constexpr DWORD kAddTypes[] = {REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,
                               REG_QWORD, REG_BINARY,    REG_NONE};

}  // namespace

// Searches kTypeNames in order; a type without an entry comes out in hex, for example 255 gives
// "0xFF". The 16-byte buffer holds "0x", at most eight hex digits of a DWORD and the terminator.
std::string RegTypeName(DWORD type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(type));
    return text;
}

bool RegTypeFromName(const std::string& name, DWORD* type) {
    // Only names in kAddTypes are accepted, so a name RegTypeName knows, such as REG_LINK, is
    // still refused for /t. Both sides are folded, so "reg_dword" gives REG_DWORD.
    for (DWORD candidate : kAddTypes) {
        if (FoldRegistryName(RegTypeName(candidate)) == FoldRegistryName(name)) {
            *type = candidate;
            return true;
        }
    }
    return false;
}

const char* RegUsage() {
    return "Usage:\n"
           "  quilmera-reg query KEY [/v NAME | /ve] [/s]\n"
           "  quilmera-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
           "  quilmera-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  quilmera-reg export KEY FILE [/y]\n"
           "  quilmera-reg import FILE\n"
           "\n"
           "KEY      HKCU\\path or HKCR\\path (also HKEY_CURRENT_USER, HKEY_CLASSES_ROOT)\n"
           "/v NAME  the value NAME;  /ve  the default (unnamed) value;  /va  every value\n"
           "/s       query every key below KEY as well\n"
           "/t TYPE  REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
           "         REG_BINARY or REG_NONE\n"
           "/d DATA  REG_DWORD, REG_QWORD: decimal or 0x hex; REG_BINARY, REG_NONE: hex digits;\n"
           "         REG_MULTI_SZ: strings separated by \\0\n"
           "/f       no question before overwriting or deleting (needed without a terminal)\n"
           "/y       export: replace FILE if it exists\n"
           "FILE     a registry file (\"Windows Registry Editor Version 5.00\" or \"REGEDIT4\");\n"
           "         export writes version 5.00 in UTF-16LE; import applies the file whole or\n"
           "         not at all\n"
           "\n"
           "The registry is registry.db in ${XDG_DATA_HOME:-$HOME/.local/share}/quilmera.\n";
}

bool ParseRegArguments(int argc, const char* const* argv, RegArguments* out, std::string* error) {
    // Everything is built in this local and copied to out only on success, so out is left
    // untouched after any error.
    RegArguments args;
    if (argc < 1) {
        *error = "no command given";
        return false;
    }
    // Folded once here so that commands and the help words match in any case; the unknown-command
    // error quotes argv[0] as typed.
    const std::string command = FoldRegistryName(argv[0]);
    if (command == "/?" || command == "-?" || command == "-h" || command == "--help" ||
        command == "help") {
        *out = args;
        return true;
    }
    int positionals = 0;
    if (command == "query") {
        args.command = RegCommand::kQuery;
        positionals = 1;
    } else if (command == "add") {
        args.command = RegCommand::kAdd;
        positionals = 1;
    } else if (command == "delete") {
        args.command = RegCommand::kDelete;
        positionals = 1;
    } else if (command == "export") {
        args.command = RegCommand::kExport;
        positionals = 2;
    } else if (command == "import") {
        args.command = RegCommand::kImport;
        positionals = 1;
    } else {
        *error = "unknown command '" + std::string(argv[0]) + "'";
        return false;
    }

    int index = 1;
    // index runs on from 1 across the positionals and then on into the switch loop. For import the
    // only positional is FILE, for export the second one (i == 1) is FILE, and every other
    // positional is KEY.
    for (int i = 0; i < positionals; ++i, ++index) {
        if (index >= argc || LooksLikeSwitch(argv[index])) {
            *error = command + ": " +
                     (i == 0 && args.command != RegCommand::kImport ? "the KEY is missing"
                                                                    : "the FILE is missing");
            return false;
        }
        if (args.command == RegCommand::kImport || i == 1) {
            args.file = argv[index];
        } else {
            args.key = argv[index];
        }
    }

    const bool query = args.command == RegCommand::kQuery;
    const bool add = args.command == RegCommand::kAdd;
    const bool del = args.command == RegCommand::kDelete;
    const bool exp = args.command == RegCommand::kExport;
    bool sawV = false, sawVe = false, sawT = false, sawD = false;
    for (; index < argc; ++index) {
        const std::string_view arg = argv[index];
        // Takes the next argument whatever it looks like, so "/v /s" names a value "/s". It sets
        // error only when the argument list has ended.
        auto takeParameter = [&](const char* what, std::string* into) {
            if (index + 1 >= argc) {
                *error = std::string(arg) + " needs " + what;
                return false;
            }
            *into = argv[++index];
            return true;
        };
        if ((query || add || del) && IsSwitch(arg, "v")) {
            std::string name;
            // A second /v is refused before its parameter is looked at. When takeParameter returns
            // false it has already set error, so only the repeat case needs a message here.
            if (sawV || !takeParameter("a value name", &name)) {
                if (sawV) {
                    *error = "/v is given twice";
                }
                return false;
            }
            sawV = true;
            args.valueName = name;
        } else if ((query || add || del) && IsSwitch(arg, "ve")) {
            if (sawVe) {
                *error = "/ve is given twice";
                return false;
            }
            sawVe = true;
            // /ve stands for the empty value name, which is kept distinct from an unset valueName,
            // meaning the whole key.
            args.valueName = std::string();
        } else if (del && IsSwitch(arg, "va")) {
            // Repeating /va, /s, /f or /y is accepted; only /v, /ve, /t and /d are checked for
            // repeats.
            args.allValues = true;
        } else if (query && IsSwitch(arg, "s")) {
            args.recurse = true;
        } else if (add && IsSwitch(arg, "t")) {
            std::string name;
            if (sawT || !takeParameter("a type", &name)) {
                if (sawT) {
                    *error = "/t is given twice";
                }
                return false;
            }
            sawT = true;
            if (!RegTypeFromName(name, &args.type)) {
                *error = "unknown type '" + name +
                         "' (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
                         "REG_BINARY, REG_NONE)";
                return false;
            }
            // typeGiven records that /t was on the line, because type keeps REG_SZ when it was
            // not, and that default alone cannot tell the two cases apart.
            args.typeGiven = true;
        } else if (add && IsSwitch(arg, "d")) {
            std::string data;
            if (sawD || !takeParameter("the data", &data)) {
                if (sawD) {
                    *error = "/d is given twice";
                }
                return false;
            }
            sawD = true;
            args.data = data;
        } else if ((add || del) && IsSwitch(arg, "f")) {
            // /f for add and delete and /y for export set the same force flag: go ahead without
            // asking.
            args.force = true;
        } else if (exp && IsSwitch(arg, "y")) {
            args.force = true;
        } else {
            *error = command + ": unexpected argument '" + std::string(arg) + "'";
            return false;
        }
    }
    // Counts the value selectors: /v with /ve, or either one with /va, is refused. allValues can
    // only be set by delete, which is why the message mentions /va only then.
    if (static_cast<int>(sawV) + static_cast<int>(sawVe) + static_cast<int>(args.allValues) > 1) {
        *error = "give only one of /v, /ve" + std::string(del ? " and /va" : "");
        return false;
    }
    // A type or data without a value name would have nothing to apply to. add with only a KEY is
    // still accepted and just makes the key.
    if (add && (sawT || sawD) && !args.valueName) {
        *error = "add: name the value with /v NAME, or /ve for the default value";
        return false;
    }
    *out = args;
    return true;
}
