// A child's exit code reaches the test unchanged, and a child that never ran
// cannot pass for one that ended with 0.
#include "testing/child_program.h"

#include <gtest/gtest.h>

namespace {

TEST(ChildProgram, TestFolderHoldsThisTest) {
    EXPECT_NE(GetFileAttributesA(qxtest::TestFile("child_program_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES)
        << qxtest::TestFolder();
}

TEST(ChildProgram, ExitCodeComesThroughAndAMissingProgramGivesNone) {
    EXPECT_EQ(qxtest::RunProcess("cmd.exe /c exit 7"), 7u);
    EXPECT_EQ(qxtest::RunProcess("cmd.exe /c exit 0"), 0u);
    EXPECT_EQ(qxtest::RunTestProgram("qxtest_no_such_program.exe", ""), qxtest::kNoExitCode);
    EXPECT_FALSE(qxtest::StartTestProgram("qxtest_no_such_program.exe", ""));
}

}  // namespace
