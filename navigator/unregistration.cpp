#include "navigator/unregistration.h"

// Placeholder until the Navigator integration lands: changes nothing.
int UnregisterViewer(Services& /*sys*/) {
    return 0;
}
