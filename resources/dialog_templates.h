// The program's dialog templates, read by the framework and drawn by the
// front ends.
#pragma once

#include "platform/dialog_resources.h"

// The template with this id, or null when there is none.
const DialogTemplate* FindDialogTemplate(unsigned id);
