// Lets a test make memory run out: allocations left before every further one
// fails (operator new throws std::bad_alloc). Negative: no limit.
#pragma once

extern long allocationsLeft;
