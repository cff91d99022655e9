// Everything the logic reaches of the platform, handed in by main or a test.
#pragma once

#include "platform/codepage.h"
#include "platform/desktop_services.h"
#include "platform/registry_store.h"
#include "platform/shell_services.h"
#include "platform/user_interface.h"

struct Services {
    RegistryStore& registry;
    ShellServices& shell;
    UserInterface& ui;
    CodePage codePage;
    // Null where there is no desktop to set up (Windows, the tests' fakes).
    DesktopServices* desktop = nullptr;
};
