// The search in Navigator's numbered type list (TYPE0, TYPE1, ...).
#pragma once

#include "navigator/viewer_keys.h"
#include "platform/registry_store.h"

inline constexpr int kTypeFound = 0;
inline constexpr int kTypeNotFound = 1;
inline constexpr int kTypeUnreadable = 2;

// Walks the list from TYPE0 to its first missing name. kTypeFound with the
// name of the first REG_SZ entry equal to mimeType; else kTypeNotFound with
// the first missing name, where the caller may append. A value of another
// type, or one too long for the 256-byte read, is an occupied entry that
// matches nothing, so it is never taken for the end. Only a name that holds
// no value (ERROR_FILE_NOT_FOUND) ends the list: a read that fails for any
// other reason (a registry locked past its wait, access denied) gives
// kTypeUnreadable with that name, since the entry may hold the type or
// anything else, and the caller must write nothing there. Writes nothing.
int FindTypeSlot(RegistryStore& registry, HKEY viewers, const char* mimeType,
                 char (&slotName)[kTypeNameSize]);
