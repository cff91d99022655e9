// Makes Quilmera Navigator's external viewer for the archive types.
#pragma once

#include "platform/services.h"

inline constexpr int kRegistered = 0;
inline constexpr int kNavigatorMissing = 1;
inline constexpr int kRegistrationFailed = 2;

// kRegistered, kNavigatorMissing (nothing written), or kRegistrationFailed
// when a key cannot be opened or a value cannot be written. What was written
// before a failure stays; running again completes it without duplicates.
int RegisterViewer(Services& sys);
