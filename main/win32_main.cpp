// Quilmera on Windows: the system's registry, shell and windows, handed to
// the same application as on Linux.
#include "app/command_line.h"
#include "app/helper_app.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_ui.h"

// The one application object, constructed before WinMain as the framework
// expects.
CHelperApp theApp;

// The start of a GUI-subsystem program, called by the run time's start-up
// with C linkage and, on 32-bit Windows, the system's calling convention
// (__stdcall: the callee pops its arguments). The cut command line it offers is the run time's; the
// framework makes its own cut of the whole line, as it does on every platform.
extern "C" int __stdcall WinMain(HINSTANCE instance, HINSTANCE /*previous*/, char* /*commandLine*/,
                                 int /*show*/) {
    Win32Registry registry;
    Win32Ui ui;
    Win32Shell shell;
    const CodePage codePage(w32::GetACP());
    Services services{registry, shell, ui, codePage};
    theApp.m_hInstance = instance;
    return AfxWinMain(theApp, services, CutProgramName(w32::GetCommandLineA(), codePage).c_str());
}
