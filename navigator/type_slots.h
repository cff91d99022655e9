// The search in Navigator's numbered type list (TYPE0, TYPE1, ...).
#pragma once

#include "navigator/viewer_keys.h"
#include "platform/registry_store.h"

inline constexpr int kTypeFound = 0;
inline constexpr int kTypeNotFound = 1;

// Walks the list from TYPE0 to its first missing name. kTypeFound with the
// name of the first REG_SZ entry equal to mimeType; else kTypeNotFound with
// the first missing name, where the caller may append. A value of another
// type, or one too long for the 256-byte read, is an occupied entry that
// matches nothing, so it is never taken for the end. Writes nothing.
int FindTypeSlot(RegistryStore& registry, HKEY viewers, const char* mimeType,
                 char (&slotName)[kTypeNameSize]);
