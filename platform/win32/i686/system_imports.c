/* Linked into the 32-bit build only. The run time's start-up and GCC's own
 * support code call three wide-character functions (CreateSemaphoreW for
 * their locks, GetModuleHandleW and LoadLibraryW to look for msvcrt.dll's and
 * advapi32.dll's newer exports). Windows 95 has no working wide-character
 * versions of these, so each import slot is filled here with the ANSI call
 * doing the same: the program then imports only ANSI functions. A name that
 * has no faithful ANSI spelling is refused, as the system refuses a name it
 * cannot find. */
#include <windows.h>

/* The name in ANSI, or nothing (ERROR_INVALID_NAME set) when it has none. */
static BOOL AnsiName(LPCWSTR name, char* out, int size) {
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, 0, name, -1, out, size, NULL, &lossy);
    if (length == 0 || lossy) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return TRUE;
}

static HANDLE WINAPI CreateSemaphoreAnsi(LPSECURITY_ATTRIBUTES attributes, LONG initial,
                                         LONG maximum, LPCWSTR name) {
    char ansi[MAX_PATH];
    if (name != NULL && !AnsiName(name, ansi, sizeof ansi)) {
        return NULL;
    }
    return CreateSemaphoreA(attributes, initial, maximum, name != NULL ? ansi : NULL);
}

static HMODULE WINAPI GetModuleHandleAnsi(LPCWSTR name) {
    char ansi[MAX_PATH];
    if (name != NULL && !AnsiName(name, ansi, sizeof ansi)) {
        return NULL;
    }
    return GetModuleHandleA(name != NULL ? ansi : NULL);
}

static HMODULE WINAPI LoadLibraryAnsi(LPCWSTR name) {
    char ansi[MAX_PATH];
    if (name == NULL || !AnsiName(name, ansi, sizeof ansi)) {
        SetLastError(ERROR_INVALID_NAME);
        return NULL;
    }
    return LoadLibraryA(ansi);
}

/* The import slots the callers read (__declspec(dllimport) names). */
void* const import_CreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16") = (void*)CreateSemaphoreAnsi;
void* const import_GetModuleHandleW __asm__("__imp__GetModuleHandleW@4") = (void*)GetModuleHandleAnsi;
void* const import_LoadLibraryW __asm__("__imp__LoadLibraryW@4") = (void*)LoadLibraryAnsi;
