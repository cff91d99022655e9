// The program's own math functions, linked into this test in place of the
// math library's, give the math library's answers: each hands on to the
// function of its own name, with its arguments in order.
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct OneArgument {
    const char* name;
    double (*function)(double);
    double x;
    double expected;
};

struct TwoArguments {
    const char* name;
    double (*function)(double, double);
    double x;
    double y;
    double expected;
};

// Arguments where no two of the functions agree; the expected values as the
// math library gives them.
const OneArgument kOne[] = {
    {"acos", ::acos, 0.5, 1.0471975511965979}, {"acosh", ::acosh, 2.0, 1.3169578969248166},
    {"asin", ::asin, 0.5, 0.5235987755982989}, {"asinh", ::asinh, 1.0, 0.881373587019543},
    {"atan", ::atan, 1.0, 0.7853981633974483}, {"atanh", ::atanh, 0.5, 0.5493061443340549},
    {"cos", ::cos, 1.0, 0.5403023058681398},   {"cosh", ::cosh, 1.0, 1.5430806348152437},
    {"exp", ::exp, 1.0, 2.718281828459045},    {"log", ::log, 10.0, 2.302585092994046},
    {"sin", ::sin, 1.0, 0.8414709848078965},   {"sinh", ::sinh, 1.0, 1.1752011936438014},
    {"sqrt", ::sqrt, 2.0, 1.4142135623730951}, {"tan", ::tan, 1.0, 1.5574077246549023},
    {"tanh", ::tanh, 1.0, 0.7615941559557649}, {"trunc", ::trunc, -2.7, -2.0},
};

const TwoArguments kTwo[] = {
    {"atan2", ::atan2, 1.0, 2.0, 0.4636476090008061},
    {"fmod", ::fmod, 7.5, 2.0, 1.5},
    {"pow", ::pow, 2.0, 10.0, 1024.0},
};

void* MathLibrary() {
    static void* const library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    return library;
}

TEST(MathOnDemand, GivesTheMathLibrarysAnswers) {
    ASSERT_NE(MathLibrary(), nullptr);
    for (const OneArgument& c : kOne) {
        SCOPED_TRACE(c.name);
        // Ours, not the library's, or this test proves nothing.
        ASSERT_NE(reinterpret_cast<void*>(c.function), dlsym(MathLibrary(), c.name));
        volatile double x = c.x;  // no folding at compile time
        EXPECT_DOUBLE_EQ(c.function(x), c.expected);
    }
    for (const TwoArguments& c : kTwo) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(reinterpret_cast<void*>(c.function), dlsym(MathLibrary(), c.name));
        volatile double x = c.x;
        volatile double y = c.y;
        EXPECT_DOUBLE_EQ(c.function(x, y), c.expected);
    }
}

}  // namespace
