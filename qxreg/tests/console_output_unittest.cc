// Output to a console: the test run has none, so the fault seam stands one in
// for stdout and stderr (the console mode query succeeds, the writes are
// recorded) and the tool's own output functions run in this process.
#include "qxreg/output/console.h"
#include "testing/fault_seam.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace qxregtest {
namespace {

struct ConsoleWrite {
    HANDLE handle;
    std::wstring text;
};
std::vector<ConsoleWrite> gWrites;

BOOL WINAPI AnyConsole(HANDLE, LPDWORD mode) {
    *mode = ENABLE_PROCESSED_OUTPUT;
    return TRUE;
}

BOOL WINAPI RecordWrite(HANDLE console, const void* text, DWORD count, LPDWORD written, LPVOID) {
    gWrites.push_back({console, std::wstring(static_cast<const wchar_t*>(text), count)});
    *written = count;
    return TRUE;
}

std::wstring WrittenTo(DWORD standardHandle) {
    std::wstring all;
    for (const ConsoleWrite& write : gWrites)
        if (write.handle == GetStdHandle(standardHandle)) all += write.text;
    return all;
}

// One scenario in one process: a stream is taken for a console once, at its first write.
TEST(ConsoleOutput, GathersTextWritesItBeforeStderrAndAtTheEndAndReportsAFailedWrite) {
    qxtest::FaultSeam seam(nullptr);  // this program, which holds the tool's output code
    seam.Replace("GetConsoleMode", reinterpret_cast<void*>(&AnyConsole));
    seam.Replace("WriteConsoleW", reinterpret_cast<void*>(&RecordWrite));

    qxreg::PrintLine("Class identifier  Friendly name");
    qxreg::PrintUtf8("{1}  Gr\xC3\xB6\xC3\x9F" "e\n");
    EXPECT_TRUE(gWrites.empty()) << "short lines are gathered, not written one by one";

    qxreg::Fail("it broke");
    ASSERT_EQ(gWrites.size(), 2u) << "stdout in one write, then the message";
    EXPECT_EQ(gWrites[0].handle, GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_EQ(gWrites[0].text, L"Class identifier  Friendly name\n{1}  Gr\u00F6\u00DFe\n");
    EXPECT_EQ(gWrites[1].handle, GetStdHandle(STD_ERROR_HANDLE));
    EXPECT_EQ(gWrites[1].text, L"qxreg: it broke\n");

    // More than a block, with a surrogate pair where a block would end.
    gWrites.clear();
    const std::string longLine = std::string(8191, 'a') + "\xF0\x9F\x98\x80" + std::string(10000, 'b') + "\n";
    qxreg::PrintUtf8(longLine);
    {
        qxreg::OutputByLine byLine;
        qxreg::PrintLine("a row");
    }
    qxreg::PrintLine("tail");
    ASSERT_TRUE(qxreg::FinishOutput());
    ASSERT_GE(gWrites.size(), 3u);
    for (const ConsoleWrite& write : gWrites) EXPECT_FALSE(IS_HIGH_SURROGATE(write.text.back())) << "a pair split";
    EXPECT_EQ(gWrites.back().text, L"tail\n") << "a row is written at its end while rows are shown as they come";
    EXPECT_EQ(WrittenTo(STD_OUTPUT_HANDLE),
              std::wstring(8191, L'a') + L"\U0001F600" + std::wstring(10000, L'b') + L"\na row\ntail\n");

    seam.FailAlways("WriteConsoleW", ERROR_INVALID_HANDLE);
    qxreg::PrintLine("lost");
    EXPECT_FALSE(qxreg::FinishOutput()) << "a console that cannot be written is an output failure";
}

}  // namespace
}  // namespace qxregtest
