// What a prefix's registry file holds, for tests that run the real program
// and check what it wrote.
#pragma once

#include <map>
#include <string>

// Every key (as "HKCU\\Software\\...", mapped to "") and every value (as
// "key\\:name", mapped to its type and bytes) of the hive file. Keys under
// appKey (the program's own key, which reading a setting creates) are left
// out; their values are not. Empty when the file cannot be opened.
std::map<std::string, std::string> RegistrySnapshot(const std::string& file,
                                                    const std::string& appKey);

// Creates HKEY_CURRENT_USER\path in the hive file; false on failure.
bool CreateRegistryKey(const std::string& file, const std::string& path);
