// The fixture of the platform tables. Each table is one list of rows, run as
// it stands against the hosted layer (test_tables on Linux) and against the
// Win32 backend (test_tables.exe under Wine). Windows is the truth: a row
// that fails on one backend shows a fault in the layer or in the row. A row
// that may rightly differ names its reason in `differs` and is then checked
// on Windows only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tables/platform_bench.h"

class PlatformTable : public ::testing::Test {
protected:
    void SetUp() override {
        bench_ = MakePlatformBench();
        std::string why;
        ASSERT_TRUE(bench_->Ready(&why)) << bench_->Name() << ": " << why;
    }
    void TearDown() override { bench_.reset(); }

    PlatformBench& bench() { return *bench_; }
    ShellServices& Shell() { return bench_->Shell(); }
    RegistryStore& Registry() { return bench_->Registry(); }
    // root\name, for the rows' paths.
    std::string In(const std::string& name) const { return bench_->Root() + "\\" + name; }
    // Whether a row is checked on this backend.
    bool Checks(const char* differs) const { return differs == nullptr || bench_->IsWin32(); }

private:
    std::unique_ptr<PlatformBench> bench_;
};
