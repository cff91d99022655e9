// A registry, a shell and the services around them for the Navigator tests,
// with helpers to lay out and read back Navigator's keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "navigator/viewer_keys.h"
#include "platform/services.h"
#include "tests/support/fake_shell.h"
#include "tests/support/faulty_registry.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    bool operator==(const RegValue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RegValue& value);

// A REG_SZ as the program writes it: the text and one NUL.
RegValue Sz(const std::string& text);
// A REG_SZ of exactly these bytes (no NUL added).
RegValue RawSz(const std::string& bytes);
RegValue Typed(DWORD type, const std::string& bytes);
RegValue Dword(std::uint32_t number);
// A REG_SZ too long for the 256-byte read: text, then NULs up to size bytes.
RegValue LongSz(const std::string& text, std::size_t size);

// TYPEn entries by index.
using TypeList = std::map<int, RegValue>;

// Every key below a root: path -> (value name -> value). Names as stored.
using Snapshot = std::map<std::string, std::map<std::string, RegValue>>;

Snapshot TakeSnapshot(RegistryStore& registry, HKEY root);

// Reads TYPE0 up to TYPE<upTo> from a Viewers key, whatever is there.
TypeList ReadTypeListFrom(RegistryStore& registry, int upTo);

void CreateKey(RegistryStore& registry, const char* path);
bool KeyExists(RegistryStore& registry, const char* path);
void SetValue(RegistryStore& registry, const char* path, const std::string& name,
              const RegValue& value);
std::optional<RegValue> GetValue(RegistryStore& registry, const char* path,
                                 const std::string& name);
void WriteTypeList(RegistryStore& registry, const TypeList& list);

// The environment one operation runs in: faults are injected through
// `faulty`, which the services hand out; the helpers go straight to `memory`.
struct NavigatorEnvironment {
    MemoryRegistry memory;
    FaultyRegistry faulty{memory};
    ScriptedUi ui;
    FakeShell shell{ui};
    Services sys{faulty, shell, ui, CodePage()};

    // Navigator counts as installed.
    void InstallNavigator() { CreateKey(memory, kNavigatorKey); }
    void SetTypes(const TypeList& list) { WriteTypeList(memory, list); }
    TypeList Types(int upTo = 400) { return ReadTypeListFrom(memory, upTo); }
    std::optional<RegValue> Viewer(const std::string& name) {
        return GetValue(memory, kViewersKey, name);
    }
    // Every handle the operation opened has been closed again.
    bool AllKeysClosed() const { return faulty.OpenKeys() == 0 && memory.OpenHandleCount() == 0; }
};
