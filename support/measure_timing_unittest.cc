/*
 * Tests QXMeasureTiming from its caller's side: the number it computes, the box it shows and the
 * log entry it writes. The MeasureTiming fixture replaces the counter and the system time with
 * FakeClock through a FaultSeam, so inputs and results are exact numbers. The message box test
 * runs on the real clock with a real box, which a second thread closes. The log is one fixed file
 * shared by parallel test processes, so tests that expect an entry hold LogLock, mark the entry
 * with UniqueText and remove it afterwards.
 */
#include "QXServices.h"
#include "testing/fault_seam.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kLogFile[] = "C:\\QXMeasureTiming.ini";
constexpr char kLogSection[] = "QXMeasureTiming";
// Preset for the elapsed time. 0 would not do, as it is a genuine result, for one tick at 3579545
// Hz for example.
constexpr unsigned long kUntouched = 0xdeadbeef;

// Texts unique per test process: tests run in parallel and share the log.
std::string UniqueText(const char* what) {
    // The tick count moves in steps of several milliseconds, so two calls within one test can get
    // the same one. A test that needs two texts must pass different values of `what`.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(what) + "-" + test->name() + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount());
}

// Test processes rewrite the shared log file whole; serialising them keeps
// one process's entry from being lost to another's write.
class LogLock {
public:
    LogLock() : mutex_(CreateMutexA(nullptr, FALSE, "QXMeasureTimingLogTests")) {
        // The mutex has a name, so it holds between processes. A holder that dies gives it up, and
        // the wait then returns as well, so a crashed test does not block the others. If no mutex
        // could be made, the test runs without the lock.
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~LogLock() {
        if (!mutex_) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    HANDLE mutex_;
};

std::vector<std::string> LogKeys() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // A null key name asks for all keys of the section, each ended by a null, with one more
        // null after the last. A list that does not fit is cut, and the length is then the size
        // less 2. With 65536 bytes, a length up to 65533 is therefore complete, while 65534 leads
        // to another try with 131072.
        DWORD length = GetPrivateProfileStringA(kLogSection, nullptr, "", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), kLogFile);
        if (length + 2 < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> keys;
    // The step runs after the key was added, so keys.back() is the current key and its size plus 1
    // passes its null. An empty section has a null first and yields no keys.
    for (const char* key = buffer.data(); *key; key += keys.back().size() + 1) keys.emplace_back(key);
    return keys;
}

// The keys of entries written with `logText`, removed from the log afterwards.
class LogEntries {
public:
    // Keys have the form "<time stamp> text". Matching from the "> " on finds the entries whatever
    // their stamp, and a text that merely ends in the same words does not match.
    explicit LogEntries(std::string logText) : suffix_("> " + std::move(logText)) {}
    ~LogEntries() {
        // A null value deletes the key. The log is searched again here, so entries written since
        // an earlier call of Keys go too.
        for (const auto& key : Keys()) WritePrivateProfileStringA(kLogSection, key.c_str(), nullptr, kLogFile);
    }

    std::vector<std::string> Keys() const {
        std::vector<std::string> found;
        for (const auto& key : LogKeys()) {
            // The size is compared first because the unsigned subtraction would wrap for a key
            // shorter than the suffix.
            if (key.size() >= suffix_.size() && key.compare(key.size() - suffix_.size(), suffix_.size(), suffix_) == 0)
                found.push_back(key);
        }
        return found;
    }

private:
    std::string suffix_;
};

std::string LogValue(const std::string& key) {
    char value[256];
    // The default tells a key that is not there from one with an empty value.
    GetPrivateProfileStringA(kLogSection, key.c_str(), "(missing)", value, sizeof value, kLogFile);
    return value;
}

// A clock of the tests' own, put in place of the DLL's imports.
struct FakeClock {
    // The replacements are called as plain functions without an object, so what they report has to
    // be static. SetUp sets it anew for each test, or one test's clock would carry over into the
    // next.
    static LONGLONG frequency;
    static LONGLONG counter;
    static BOOL works;
    static SYSTEMTIME utc;

    static BOOL WINAPI Frequency(LARGE_INTEGER* value) {
        if (!works) return FALSE;
        value->QuadPart = frequency;
        return TRUE;
    }
    static BOOL WINAPI Counter(LARGE_INTEGER* value) {
        if (!works) return FALSE;
        value->QuadPart = counter;
        return TRUE;
    }
    static void WINAPI SystemTime(SYSTEMTIME* time) { *time = utc; }
};
LONGLONG FakeClock::frequency = 0;
LONGLONG FakeClock::counter = 0;
BOOL FakeClock::works = TRUE;
SYSTEMTIME FakeClock::utc = {};

class MeasureTiming : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::frequency = 3579545;
        FakeClock::counter = 1000;
        FakeClock::works = TRUE;
        // The third number is the day of the week, 6 for Saturday; the day of the month comes
        // fourth.
        FakeClock::utc = {2024, 3, 6, 9, 8, 5, 3, 7};  // 2024-03-09 08:05:03.007
        seam_.Replace("QueryPerformanceFrequency", reinterpret_cast<void*>(&FakeClock::Frequency));
        seam_.Replace("QueryPerformanceCounter", reinterpret_cast<void*>(&FakeClock::Counter));
        seam_.Replace("GetSystemTime", reinterpret_cast<void*>(&FakeClock::SystemTime));
    }

    // A stop call at counter value `now` after a start at `start`, at `frequency` Hz.
    int Stop(LONGLONG frequency, LONGLONG start, LONGLONG now, unsigned long* elapsed,
             const char* caption = nullptr, const char* logText = nullptr) {
        // Fills in rate and start count by hand and not by a starting call, so that tests can pass
        // values such a call would not leave behind, such as a frequency of 0 or -5.
        LARGE_INTEGER rate, count;
        rate.QuadPart = frequency;
        count.QuadPart = start;
        FakeClock::counter = now;
        return QXMeasureTiming(0, &rate, &count, elapsed, caption, logText);
    }

    qxtest::FaultSeam seam_;
};

TEST_F(MeasureTiming, StartCallRecordsFrequencyAndCounter) {
    LARGE_INTEGER frequency = {}, start = {};
    EXPECT_NE(QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(frequency.QuadPart, 3579545);
    EXPECT_EQ(start.QuadPart, 1000);

    FakeClock::works = FALSE;
    // FakeClock writes nothing when it fails, so 0x1234 surviving shows that the starting call
    // does not clear the variable on its own account.
    start.QuadPart = 0x1234;
    EXPECT_EQ(QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr), 0) << "no performance counter";
    EXPECT_EQ(start.QuadPart, 0x1234);

    EXPECT_EQ(QXMeasureTiming(1, nullptr, &start, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QXMeasureTiming(1, &frequency, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(MeasureTiming, ElapsedMicroseconds) {
    // Two rows worked through: 2^63 - 1 ticks at 10^7 Hz are 922337203685477580 microseconds, or
    // 0x0CCCCCCCCCCCCCCC, whose low 32 bits are 0xCCCCCCCC = 3435973836. A counter 3579545 ticks
    // behind the start gives -1000000, which is reported as 2^32 - 1000000 = 4293967296.
    struct Case {
        LONGLONG frequency, start, now;
        unsigned long expected;
        const char* what;
    };
    // Expected values from exact big-integer arithmetic: floor(ticks * 10^6 / frequency) mod 2^32.
    const Case cases[] = {
        {3579545, 1000, 1000 + 3579545, 1000000, "one second"},
        {3579545, 1000, 1001, 0, "one tick truncates to zero"},
        {3579545, 1000, 1000, 0, "no ticks"},
        {1000000, 0, 4294967296LL + 5, 5, "reported modulo 2^32"},
        {10000000, 0, 0x7fffffffffffffffLL, 3435973836ul, "ticks * 10^6 beyond 64 bits"},
        {3000000000LL, 0, 0x4000000000000000LL, 4042995881ul, "a 3 GHz counter after 2^62 ticks"},
        {0x4000000000000000LL, 0, 0x3fffffffffffffffLL, 999999, "remainder * 10^6 beyond 64 bits"},
        {3579545, 3579545, 0, 4293967296ul, "counter behind the start: -10^6 truncated toward zero"},
    };
    for (const auto& c : cases) {
        unsigned long elapsed = kUntouched;
        EXPECT_NE(Stop(c.frequency, c.start, c.now, &elapsed), 0) << c.what;
        EXPECT_EQ(elapsed, c.expected) << c.what;
    }
}

TEST_F(MeasureTiming, NoOutputsAskedForShowsAndWritesNothing) {
    EXPECT_NE(Stop(3579545, 0, 3579545, nullptr), 0);
    EXPECT_EQ(seam_.Calls("MessageBoxA"), 0);
    EXPECT_EQ(seam_.Calls("WritePrivateProfileStringA"), 0);
}

TEST_F(MeasureTiming, UnreadableCounterOrMissingStartGivesNothing) {
    const std::string logText = UniqueText("unreadable");
    LogEntries entries(logText);
    // One variable serves all the calls below and is checked once at the end, so each of them must
    // return before it writes any output.
    unsigned long elapsed = kUntouched;

    FakeClock::works = FALSE;
    EXPECT_EQ(Stop(3579545, 0, 100, &elapsed, "unreadable counter", logText.c_str()), 0);
    FakeClock::works = TRUE;
    EXPECT_EQ(Stop(0, 0, 100, &elapsed, "frequency 0", logText.c_str()), 0) << "no start call filled it";
    EXPECT_EQ(Stop(-5, 0, 100, &elapsed, "negative frequency", logText.c_str()), 0);
    LARGE_INTEGER rate = {};
    rate.QuadPart = 3579545;
    EXPECT_EQ(QXMeasureTiming(0, &rate, nullptr, &elapsed, nullptr, nullptr), 0);
    EXPECT_EQ(QXMeasureTiming(0, nullptr, &rate, &elapsed, nullptr, nullptr), 0);

    EXPECT_EQ(elapsed, kUntouched);
    EXPECT_EQ(seam_.Calls("MessageBoxA"), 0);
    EXPECT_EQ(seam_.Calls("WritePrivateProfileStringA"), 0);
}

TEST_F(MeasureTiming, OutputsThatFailAreIgnored) {
    seam_.FailAlways("MessageBoxA", ERROR_NOT_ENOUGH_MEMORY);
    seam_.FailAlways("WritePrivateProfileStringA", ERROR_ACCESS_DENIED);
    unsigned long elapsed = kUntouched;
    // The result tells only whether the counter was read, so it stays nonzero though both outputs
    // fail. One call of each shows that the failed box does not keep the log from being tried. At
    // 1000000 Hz, 42 ticks are 42 microseconds.
    EXPECT_NE(Stop(1000000, 0, 42, &elapsed, "box that fails", "log that fails"), 0);
    EXPECT_EQ(elapsed, 42u);
    EXPECT_EQ(seam_.Calls("MessageBoxA"), 1);
    EXPECT_EQ(seam_.Calls("WritePrivateProfileStringA"), 1);
}

TEST_F(MeasureTiming, LogEntryKeyAndValue) {
    const std::string logText = UniqueText("load");
    // Declared before `entries` so that it is destroyed after it: removing the entries rewrites
    // the log too and must still happen under the lock.
    LogLock lock;
    LogEntries entries(logText);
    EXPECT_NE(Stop(1000000, 100, 115, nullptr, nullptr, logText.c_str()), 0);

    // The date is padded to eight digits but the time is not: 08:05:03.007 appears as 8:5:3:7.
    const std::string key = "<20240309 8:5:3:7> " + logText;
    EXPECT_EQ(entries.Keys(), std::vector<std::string>{key});
    EXPECT_EQ(LogValue(key), "15 micro-second");
}

TEST_F(MeasureTiming, SameMillisecondAndTextLeaveOneEntry) {
    const std::string logText = UniqueText("twice");
    LogLock lock;
    LogEntries entries(logText);
    EXPECT_NE(Stop(1000000, 0, 15, nullptr, nullptr, logText.c_str()), 0);
    // The fake time stands still, so both calls build the same key, and writing an existing key
    // replaces its value.
    EXPECT_NE(Stop(1000000, 0, 16, nullptr, nullptr, logText.c_str()), 0);

    auto keys = entries.Keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(LogValue(keys[0]), "16 micro-second") << "the second call's value";
}

TEST_F(MeasureTiming, LongLogTextIsCutToTheKeyBuffer) {
    FakeClock::utc = {2024, 12, 1, 31, 23, 59, 58, 999};
    const std::string marker = "<20241231 23:59:58:999> " + UniqueText("long");
    // The stamp with its trailing space is 24 characters long, so this recovers the unique text
    // from `marker`. A new call of UniqueText could return another tick count, and the search
    // below would then find nothing.
    const std::string logText = marker.substr(24) + std::string(1200, 'x');
    LogLock lock;
    EXPECT_NE(Stop(1000000, 0, 7, nullptr, nullptr, logText.c_str()), 0);

    std::vector<std::string> found;
    for (const auto& key : LogKeys()) {
        // LogEntries matches the end of a key, which is cut off here, so the search goes by the
        // beginning.
        if (key.compare(0, marker.size(), marker) == 0) found.push_back(key);
    }
    for (const auto& key : found) WritePrivateProfileStringA(kLogSection, key.c_str(), nullptr, kLogFile);
    // The cut applies to stamp and text together: of the 1023 characters, 24 go to the stamp and
    // 999 remain for the text.
    EXPECT_EQ(found, std::vector<std::string>{("<20241231 23:59:58:999> " + logText).substr(0, 1023)});
}

// The log file's own bytes: what a fresh reader of it parses.
std::string LogFileText() {
    std::string text;
    // Read as plain bytes because the profile functions return parsed entries, in which a stray
    // line would not show as such. A file that cannot be opened gives an empty text.
    HANDLE file = CreateFileA(kLogFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    CloseHandle(file);
    return text;
}

// A text holding line breaks and "=" stays within its one entry line.
TEST_F(MeasureTiming, LogTextCannotAddLinesToTheLog) {
    const std::string marker = UniqueText("forged");
    const std::string logText = marker + "\r\n[" + marker + "]\r\nforged=1\nx\ry";
    // Each carriage return, line feed and "=" becomes one space, so "\r\n" leaves two. `entries`
    // is built from this form, since it is what the key ends with; the original text would match
    // nothing and leave the entry in the log.
    const std::string written = marker + "  [" + marker + "]  forged 1 x y";
    LogLock lock;
    LogEntries entries(written);
    EXPECT_NE(Stop(1000000, 0, 15, nullptr, nullptr, logText.c_str()), 0);

    const std::string text = LogFileText();
    EXPECT_EQ(text.find("\n[" + marker + "]"), std::string::npos) << "a section of the caller's text";
    EXPECT_NE(text.find("<20240309 8:5:3:7> " + written + "=15 micro-second\r\n"), std::string::npos) << text;
    EXPECT_EQ(entries.Keys(), std::vector<std::string>{"<20240309 8:5:3:7> " + written});
}

// The real message box, under the session's virtual display: found by its
// caption, read, and closed with its OK button.
struct ShownBox {
    // Each of the four flags starts at the value the test rejects, so a box that was never
    // examined cannot pass.
    bool found = false;
    bool hasOk = false;
    bool hasCancel = true;
    bool hasOwner = true;
    std::string text;
    SYSTEMTIME closedAt = {};
};

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    char className[32] = {}, text[256] = {};
    GetClassNameA(child, className, sizeof className);
    // The dialog's icon is a Static control as well, but has no text and is passed over. Texts are
    // joined, so a second one would break the exact comparison in the test.
    if (lstrcmpiA(className, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0)
        *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
}

// Looks until the box is shown or the call that shows it has returned
// without it: a fixed number of tries can give up on a loaded machine before
// the box comes, and nothing would then close it.
void CloseBoxWhenShown(const std::string& caption, DWORD keepOpenMs, const std::atomic<bool>* returned,
                       ShownBox* box) {
    HWND window = nullptr;
    // The box exists before its initialisation has removed the unused buttons
    // and set the text; it is shown only once that is done.
    while (!window && !*returned) {
        // "#32770" is the window class of Windows dialogs, message boxes included. The unique
        // caption picks out this test's box from those of other processes.
        window = FindWindowA("#32770", caption.c_str());
        if (window && !IsWindowVisible(window)) window = nullptr;
        if (!window) Sleep(20);
    }
    if (!window) return;
    box->found = true;
    box->hasOk = GetDlgItem(window, IDOK) != nullptr;
    box->hasCancel = GetDlgItem(window, IDCANCEL) != nullptr;
    box->hasOwner = GetWindow(window, GW_OWNER) != nullptr;
    EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&box->text));
    Sleep(keepOpenMs);
    // Taken before the box is told to close. Taken afterwards, it could fall later than the log's
    // stamp, and the comparison in the test would fail by chance.
    GetSystemTime(&box->closedAt);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
}

ULONGLONG Milliseconds(const SYSTEMTIME& time) {
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    // FILETIME counts units of 100 nanoseconds in two 32-bit halves; 10000 of them make a
    // millisecond.
    return ((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime) / 10000;
}

TEST(MeasureTimingMessageBox, ShowsTheTimeAndLogsWhenClosed) {
    const std::string caption = UniqueText("caption");
    const std::string logText = UniqueText("boxed");
    LARGE_INTEGER frequency, start;
    ASSERT_NE(QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr), 0);

    LogLock lock;
    LogEntries entries(logText);
    ShownBox box;
    // Open long enough that the closing time cannot pass for the counter read.
    std::atomic<bool> returned(false);
    // The call under test does not return while the box is open, so the closing has to happen on
    // another thread, started beforehand.
    std::thread closer(CloseBoxWhenShown, caption, 300, &returned, &box);
    SYSTEMTIME before;
    GetSystemTime(&before);
    unsigned long elapsed = kUntouched;
    int result = QXMeasureTiming(0, &frequency, &start, &elapsed, caption.c_str(), logText.c_str());
    returned = true;
    // `box` may be read only after the join, as the other thread writes it without a lock. No
    // ASSERT may stand between the thread's start and this line: returning early would destroy a
    // thread still joinable, which ends the process.
    closer.join();

    ASSERT_TRUE(box.found) << "no message box captioned " << caption;
    EXPECT_NE(result, 0);
    EXPECT_EQ(box.text, "Time taken = " + std::to_string(elapsed) + " micro-second");
    EXPECT_TRUE(box.hasOk);
    EXPECT_FALSE(box.hasCancel);
    EXPECT_FALSE(box.hasOwner);

    auto keys = entries.Keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(LogValue(keys[0]), std::to_string(elapsed) + " micro-second");
    unsigned year, month, day, hour, minute, second, milliseconds;
    // The widths split the eight digits of the date, 20240309 into 2024, 3 and 9. The time parts
    // need none, as colons separate them.
    ASSERT_EQ(std::sscanf(keys[0].c_str(), "<%4u%2u%2u %u:%u:%u:%u>", &year, &month, &day, &hour, &minute, &second,
                          &milliseconds),
              7)
        << keys[0];
    SYSTEMTIME stamp = {};
    stamp.wYear = static_cast<WORD>(year);
    stamp.wMonth = static_cast<WORD>(month);
    stamp.wDay = static_cast<WORD>(day);
    stamp.wHour = static_cast<WORD>(hour);
    stamp.wMinute = static_cast<WORD>(minute);
    stamp.wSecond = static_cast<WORD>(second);
    stamp.wMilliseconds = static_cast<WORD>(milliseconds);
    EXPECT_GE(Milliseconds(stamp), Milliseconds(box.closedAt)) << keys[0];
    EXPECT_GE(Milliseconds(box.closedAt), Milliseconds(before) + 300);
}

}  // namespace
