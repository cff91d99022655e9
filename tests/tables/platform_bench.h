// One backend the platform tables run on: the hosted layer over a prefix made
// for the test, or the Win32 backend on the system the test program runs on
// (Windows, or Wine). The rows of a table are the same for both; what differs
// is only how a test's files and keys are made and looked at, which goes past
// the layer under test so that a row never checks the layer with itself.
#pragma once

#include <memory>
#include <string>

#include "platform/registry_store.h"
#include "platform/shell_services.h"

class PlatformBench {
public:
    virtual ~PlatformBench() = default;

    // "hosted" or "win32", for messages.
    virtual const char* Name() const = 0;
    virtual bool IsWin32() const = 0;
    // False, with why, when the bench could not be set up.
    virtual bool Ready(std::string* why) const = 0;

    virtual ShellServices& Shell() = 0;
    virtual RegistryStore& Registry() = 0;

    // A folder made empty for this test, as a Windows path without a trailing
    // separator ("C:\qt-..."). Removed with everything in it afterwards.
    virtual const std::string& Root() const = 0;
    // A key made empty for this test under HKEY_CURRENT_USER, as a path
    // ("Software\QuilmeraTables\..."). Removed afterwards.
    virtual const std::string& KeyPath() const = 0;

    // Past the layer: Windows paths of drive C, the names' bytes as given
    // (ANSI, code page 1252), never folded or shortened.
    virtual bool MakeFolder(const std::string& path) = 0;
    virtual bool MakeFile(const std::string& path, const std::string& bytes) = 0;
    // False when the file cannot be read.
    virtual bool ReadFile(const std::string& path, std::string* bytes) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // The process's working folder; put back when the bench goes.
    virtual bool SetCurrentFolder(const std::string& path) = 0;
};

// The backend this test program was built with.
std::unique_ptr<PlatformBench> MakePlatformBench();
