// The program's string table.
#pragma once

// The entry for id, or null when the table has none.
const char* FindStringResource(unsigned id);
