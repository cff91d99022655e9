// Takes Quilmera out of Navigator's table of external viewers.
#pragma once

#include "platform/services.h"

// Deletes our viewer values, takes our types out of Navigator's numbered
// list and closes the list up from TYPE0. 0 when all of that is done; 1 when
// the Viewers key cannot be opened or created, or a read, a change or memory
// failed on the way. Silent.
//
// The list is read as far as it goes (past TYPE99, until 100 names in a row
// hold nothing), values of any type and length alike. Entries that are not
// strings, or too long for a type, are carried along unchanged in their
// place. Every entry kept is written at its new name before any old name is
// deleted, and the edit stops short of deleting when a read, a copy or a
// write fails, so an entry may be left doubled but never lost.
int UnregisterViewer(Services& sys);
