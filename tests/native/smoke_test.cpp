/*
 * Checks that a library the fixture has just loaded reports itself not enabled.
 */
#include "native/library_fixture.h"

namespace orvo::test {
namespace {
using SmokeTest = LibraryTest;
TEST_F(SmokeTest, LoadsAndUnloads) { EXPECT_EQ(lib->view().enabled->load(), 0); }
} // namespace
} // namespace orvo::test
