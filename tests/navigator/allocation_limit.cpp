// The allocation functions of the Navigator test program, replaced so that a
// test can make memory run out at a chosen allocation.
#include "tests/navigator/allocation_limit.h"

#include <cstdlib>
#include <new>

// Shared with the tests through the header. It starts at -1, so allocations made before a test
// sets a limit never fail.
long allocationsLeft = -1;

namespace {

// Counts down only while the limit is positive. Once it reaches zero, every further call returns
// null, and nothing moves it off zero. A zero-size request asks malloc for one byte, so a null
// from malloc(0) is not mistaken for memory running out.
void* Allocate(std::size_t size) {
    if (allocationsLeft == 0) {
        return nullptr;
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// A null from Allocate becomes std::bad_alloc, which is how code under test sees memory run out.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Array and nothrow forms draw on the same counter as the plain form.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
// Every delete form releases with free, matching the malloc in Allocate. The size and nothrow
// arguments are ignored.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
