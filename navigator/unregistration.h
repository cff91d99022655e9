// Takes Quilmera out of Navigator's table of external viewers.
#pragma once

#include "platform/services.h"

// 1 when the Viewers key cannot be opened or created, else 0. Silent.
int UnregisterViewer(Services& sys);
