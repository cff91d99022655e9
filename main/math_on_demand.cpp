// The math functions the SQLite linked into this program refers to. Only its
// SQL math functions call them, and no statement of ours does, yet linking
// the math library made every start map it (a third of a megabyte of a
// hand-off's memory). Here each loads the math library at its first call and
// hands on to the library's own function, so every answer is the library's.
#include <dlfcn.h>
#include <gnu/lib-names.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* MathFunction(const char* name) {
    static void* const library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    void* function = library != nullptr ? dlsym(library, name) : nullptr;
    if (function == nullptr) {
        // There is no way to fail a math function; no answer beats a wrong one.
        const char* why = dlerror();
        std::fprintf(stderr, "Quilmera: %s from %s is not available: %s\n", name, LIBM_SO,
                     why != nullptr ? why : "the library did not load");
        std::abort();
    }
    return function;
}

}  // namespace

#define QUILMERA_MATH_1(name)                                                               \
    extern "C" double name(double x) {                                                      \
        static const auto real = reinterpret_cast<double (*)(double)>(MathFunction(#name)); \
        return real(x);                                                                     \
    }
#define QUILMERA_MATH_2(name)                                                  \
    extern "C" double name(double x, double y) {                               \
        static const auto real =                                               \
            reinterpret_cast<double (*)(double, double)>(MathFunction(#name)); \
        return real(x, y);                                                     \
    }

QUILMERA_MATH_1(acos)
QUILMERA_MATH_1(acosh)
QUILMERA_MATH_1(asin)
QUILMERA_MATH_1(asinh)
QUILMERA_MATH_1(atan)
QUILMERA_MATH_1(atanh)
QUILMERA_MATH_1(cos)
QUILMERA_MATH_1(cosh)
QUILMERA_MATH_1(exp)
QUILMERA_MATH_1(log)
QUILMERA_MATH_1(sin)
QUILMERA_MATH_1(sinh)
QUILMERA_MATH_1(sqrt)
QUILMERA_MATH_1(tan)
QUILMERA_MATH_1(tanh)
QUILMERA_MATH_1(trunc)
QUILMERA_MATH_2(atan2)
QUILMERA_MATH_2(fmod)
QUILMERA_MATH_2(pow)
