#include "navigator/registration.h"

#include <cstring>

#include "framework/afx.h"
#include "navigator/open_key.h"
#include "navigator/type_slots.h"

namespace {

LONG WriteText(RegistryStore& registry, HKEY key, const char* name, const char* text) {
    return registry.RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>(std::strlen(text) + 1));
}

// Appends mimeType to the numbered list unless the list already holds it.
// A list that cannot be read to its end is left as it is, and fails.
LONG AddToTypeList(RegistryStore& registry, HKEY viewers, const char* mimeType) {
    char slot[kTypeNameSize];
    switch (FindTypeSlot(registry, viewers, mimeType, slot)) {
        case kTypeFound:
            return ERROR_SUCCESS;
        case kTypeNotFound:
            return WriteText(registry, viewers, slot, mimeType);
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

}  // namespace

int RegisterViewer(Services& sys) {
    RegistryStore& registry = sys.registry;

    char exePath[MAX_PATH] = {};
    CWinApp* app = AfxGetApp();
    const DWORD pathLength = sys.shell.GetModuleFileNameA(
        app != nullptr ? app->m_hInstance : nullptr, exePath, MAX_PATH);
    exePath[MAX_PATH - 1] = '\0';

    {
        OpenKey navigator(registry);
        if (registry.RegOpenKeyA(HKEY_CURRENT_USER, kNavigatorKey, navigator.Receive()) !=
            ERROR_SUCCESS) {
            return kNavigatorMissing;
        }
    }
    // A path that was cut to fit (or not found at all) names no program;
    // Navigator would fail to start it while we reported success.
    if (pathLength == 0 || pathLength >= MAX_PATH) {
        return kRegistrationFailed;
    }

    {
        OpenKey viewers(registry);
        if (registry.RegCreateKeyA(HKEY_CURRENT_USER, kViewersKey, viewers.Receive()) !=
            ERROR_SUCCESS) {
            return kRegistrationFailed;
        }
        for (const char* mimeType : ViewerTypeList) {
            if (WriteText(registry, viewers.Get(), mimeType, exePath) != ERROR_SUCCESS) {
                return kRegistrationFailed;
            }
        }
        for (const char* mimeType : ExtraTypeList) {
            if (AddToTypeList(registry, viewers.Get(), mimeType) != ERROR_SUCCESS) {
                return kRegistrationFailed;
            }
        }
        if (AddToTypeList(registry, viewers.Get(), OwnViewerType) != ERROR_SUCCESS) {
            return kRegistrationFailed;
        }
        if (WriteText(registry, viewers.Get(), OwnViewerType, exePath) != ERROR_SUCCESS) {
            return kRegistrationFailed;
        }
    }

    OpenKey suffixes(registry);
    if (registry.RegCreateKeyA(HKEY_CURRENT_USER, kSuffixesKey, suffixes.Receive()) !=
        ERROR_SUCCESS) {
        return kRegistrationFailed;
    }
    if (WriteText(registry, suffixes.Get(), OwnViewerType, OwnTypeSuffixes) != ERROR_SUCCESS) {
        return kRegistrationFailed;
    }
    return kRegistered;
}
