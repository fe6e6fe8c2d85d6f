// The run-time loader of libraries, on a fixture library of the tests' own and on libc.
#include <gtest/gtest.h>

#include "vcl/platform/dl/Library.h"

// The fixture's functions, declared for their types (the tests do not link it), and one that no
// library has.
extern "C" int glidebox_fixture_answer();
extern "C" int glidebox_fixture_unbound();
extern "C" int glidebox_no_such_function();

namespace {

using namespace vcl::platform;

#define FIXTURE_FUNCTIONS(F) F(glidebox_fixture_answer) F(glidebox_fixture_unbound)
GLIDEBOX_DL_TABLE(TFixture, FIXTURE_FUNCTIONS);
#define FIXTURE_AND_MISSING(F) F(glidebox_fixture_answer) F(glidebox_no_such_function)
GLIDEBOX_DL_TABLE(TFixtureAndMissing, FIXTURE_AND_MISSING);

TEST(Library, LoadsEveryFunctionTypedAsDeclared) {
    dl::TLoaded<TFixture> fixture(GLIDEBOX_DL_FIXTURE, dl::TBinding::Lazy);
    ASSERT_TRUE(fixture) << fixture.Error;
    EXPECT_EQ(fixture.Error, "");
    EXPECT_EQ(fixture->glidebox_fixture_answer(), 42);
    EXPECT_NE(fixture.Get(), nullptr);
}

// A missing library or function is told in one line naming both, and leaves nothing half loaded.
TEST(Library, WhatIsMissingIsNamed) {
    dl::TLoaded<TFixture> absent("libglidebox-absent.so.0", dl::TBinding::Lazy);
    EXPECT_FALSE(absent);
    EXPECT_EQ(absent.Get(), nullptr);
    EXPECT_EQ(absent.Error.find("cannot load libglidebox-absent.so.0: "), 0u) << absent.Error;
    EXPECT_EQ(absent.Error.find('\n'), std::string::npos);
    EXPECT_EQ(absent.Error.find("libglidebox-absent.so.0", 13), std::string::npos)
        << "the library named once: " << absent.Error;

    TFixtureAndMissing table;
    std::string error;
    EXPECT_FALSE(dl::Load(GLIDEBOX_DL_FIXTURE, dl::TBinding::Lazy, table, error));
    EXPECT_EQ(error, std::string(GLIDEBOX_DL_FIXTURE) + " has no glidebox_no_such_function");
    EXPECT_EQ(table.glidebox_fixture_answer, nullptr) << "the functions found before are dropped";
    EXPECT_EQ(table.glidebox_no_such_function, nullptr);
}

// Lazy binding leaves a library's own calls to be bound when made; immediate binding refuses a
// library one of whose calls nothing provides.
TEST(Library, BindingIsTheOneAskedFor) {
    dl::TLoaded<TFixture> lazy(GLIDEBOX_DL_FIXTURE, dl::TBinding::Lazy);
    EXPECT_TRUE(lazy) << lazy.Error;
    std::string error;
    EXPECT_EQ(dl::Open(GLIDEBOX_DL_FIXTURE_NOW, dl::TBinding::Now, error), nullptr);
    EXPECT_NE(error.find("glidebox_fixture_elsewhere"), std::string::npos) << error;
    EXPECT_EQ(error.find(std::string("cannot load ") + GLIDEBOX_DL_FIXTURE_NOW), 0u) << error;
}

}  // namespace
