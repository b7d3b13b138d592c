// The worker process through its client: one process serves request after
// request, and one that crashes or hangs is replaced for the next request.
#include "qxreg/diagnosis/effect_creation.h"
#include "qxreg/diagnosis/module_probe.h"
#include "qxreg/tests/tool_fixture.h"
#include "qxreg/worker/command_line.h"
#include "qxreg/worker/grouped_run.h"
#include "qxreg/worker/tied_process.h"
#include "qxreg/worker/worker_client.h"
#include "qxreg/worker/worker_protocol.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>
#include <psapi.h>

namespace qxregtest {
namespace {

using qxreg::WorkerAnswer;
using qxreg::WorkerClient;
using qxreg::WorkerLine;

TEST(QxregWorkerProtocol, FieldsOfAnyTextTravelWhole) {
    // The cases hold what a line format could confuse: empty fields, the tab and line ends
    // themselves, and a backslash before a "t" that is not an escape. The NUL case gives its
    // length, 8, because the string would otherwise end after "nul".
    const WorkerLine cases[] = {
        {"ping"},
        {"", ""},
        {"tab\tinside", "line\nbreak", "carriage\r\nreturn"},
        {"back\\slash", "\\t is no tab", "ends in \\"},
        {"C:\\Program Files\\x.dll", std::string("nul\0byte", 8)},
    };
    for (const WorkerLine& fields : cases) {
        const std::string line = qxreg::EncodeWorkerLine(fields);
        // The first line break must also be the last character, so none of the fields can have
        // split the line in two.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line, ended: " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        // The decoder is given the line without its ending line break.
        EXPECT_EQ(qxreg::DecodeWorkerLine(line.substr(0, line.size() - 1)), fields) << line;
    }
}

class QxregWorker : public QxregTool {
protected:
    // The fault variables belong to the test process and every worker started later would inherit
    // them. Clearing them here also covers a test that stopped early at a failed ASSERT.
    void TearDown() override {
        SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", nullptr);
        SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT_B", nullptr);
        QxregTool::TearDown();
    }

    // Shows that some worker is alive and answering; it does not tell which one, so the tests pair
    // it with starts().
    static void ExpectPong(WorkerClient& worker) {
        WorkerAnswer answer = worker.Ask({"ping"});
        EXPECT_TRUE(answer.answered()) << answer.detail;
        EXPECT_NE(answer.Find("pong"), nullptr);
    }
};

TEST_F(QxregWorker, OneProcessServesRequestAfterRequest) {
    WorkerClient worker(10, BinFile("qxreg.exe"));
    for (int i = 0; i < 50; ++i) ExpectPong(worker);
    EXPECT_EQ(worker.starts(), 1);
    WorkerAnswer answer = worker.Ask({"no-such-job", "x"});
    ASSERT_TRUE(answer.answered()) << answer.detail;
    ASSERT_NE(answer.Find(qxreg::kAnswerError), nullptr);
    EXPECT_EQ(worker.starts(), 1) << "an unknown job is answered, not fatal";
}

TEST_F(QxregWorker, ACrashOrAHangCostsOneWorkerAndTheNextRequestIsServed) {
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT_B", "hang"));
    const std::string misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    const std::string crashing = AddEffect("Crashing", "CToolCrashingFilter", misbehaving);
    WorkerClient worker(2, BinFile("qxreg.exe"));
    ExpectPong(worker);

    WorkerAnswer crashed = worker.Ask({qxreg::kCreateEffectJob, crashing, "Crashing", misbehaving});
    EXPECT_EQ(crashed.outcome, WorkerAnswer::kCrashed) << crashed.detail;
    EXPECT_EQ(crashed.detail, "access violation, 0xC0000005");
    EXPECT_FALSE(crashed.whileLoading) << "the module loaded; its constructor crashed";
    ExpectPong(worker);
    EXPECT_EQ(worker.starts(), 2);

    WorkerAnswer hung = worker.Ask({qxreg::kLoadCheckJob, BinFile("qxreg_misbehaving_load_b.dll"), "nothing", ""});
    EXPECT_EQ(hung.outcome, WorkerAnswer::kHung) << hung.detail;
    EXPECT_EQ(hung.detail, "no answer within 2 s; ended");
    EXPECT_TRUE(hung.whileLoading);
    ExpectPong(worker);
    EXPECT_EQ(worker.starts(), 3);

    // A module that loads: answered, the load bracketed and not reported as a line.
    WorkerAnswer loaded = worker.Ask({qxreg::kLoadCheckJob, BinFile("qxreg_component.dll"), "class-object", ""});
    EXPECT_TRUE(loaded.answered()) << loaded.detail;
    EXPECT_FALSE(loaded.whileLoading);
    EXPECT_TRUE(loaded.lines.empty()) << loaded.lines.size();
    EXPECT_EQ(worker.starts(), 3);
}

// The worker that answered a ping, by its process identifier.
DWORD PongFrom(WorkerClient& worker) {
    WorkerAnswer answer = worker.Ask({"ping"});
    const WorkerLine* pong = answer.Find("pong");
    // A pong has two fields, the word and the process identifier. On failure the result is 0,
    // which cannot equal a standby's identifier because the test has already required that to be
    // nonzero.
    if (!answer.answered() || !pong || pong->size() != 2) {
        ADD_FAILURE() << "no pong: " << answer.detail;
        return 0;
    }
    return std::stoul((*pong)[1]);
}

// A handle to see a worker end, taken while it runs.
qx::UniqueKernelHandle Watch(DWORD processId) {
    // SYNCHRONIZE is for waiting on the process; the other two rights are for listing its modules.
    // While the handle is open the identifier is not reused, so a later wait is still about this
    // worker.
    return qx::UniqueKernelHandle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
}

TEST_F(QxregWorker, AStandbyStartedAheadServesAfterACrashAndAHangAndEndsWithItsClient) {
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT_B", "hang"));
    const std::string misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    const std::string crashing = AddEffect("Crashing", "CToolCrashingFilter", misbehaving);
    std::vector<qx::UniqueKernelHandle> workers;
    {
        WorkerClient worker(2, BinFile("qxreg.exe"));
        worker.KeepStandby();
        workers.push_back(Watch(PongFrom(worker)));
        const WorkerLine faults[] = {
            {qxreg::kCreateEffectJob, crashing, "Crashing", misbehaving},
            {qxreg::kLoadCheckJob, BinFile("qxreg_misbehaving_load_b.dll"), "nothing", ""},
        };
        const WorkerAnswer::Outcome outcomes[] = {WorkerAnswer::kCrashed, WorkerAnswer::kHung};
        for (int i = 0; i < 2; ++i) {
            const DWORD standby = worker.standbyProcessId();
            ASSERT_NE(standby, 0u) << "a standby is started while a request is served";
            workers.push_back(Watch(standby));
            BOOL inJob = FALSE;
            ASSERT_TRUE(IsProcessInJob(workers.back().get(), nullptr, &inJob)) << GetLastError();
            EXPECT_TRUE(inJob) << "the standby is tied to its tool as the worker is";
            WorkerAnswer lost = worker.Ask(faults[i]);
            EXPECT_EQ(lost.outcome, outcomes[i]) << lost.detail;
            EXPECT_EQ(PongFrom(worker), standby) << "the request after a lost one goes to the standby";
        }
        workers.push_back(Watch(worker.standbyProcessId()));
        EXPECT_EQ(worker.starts(), 4);
    }
    for (const qx::UniqueKernelHandle& process : workers) {
        ASSERT_TRUE(process);
        EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0) << "a worker outlived its client";
    }
}

// A job the worker does not know is answered with its name, which tells the
// answers of requests sent ahead apart.
std::string UnknownJobAnswer(const WorkerAnswer& answer) {
    const WorkerLine* error = answer.Find(qxreg::kAnswerError);
    // Any other outcome gives the detail in parentheses, which cannot equal an expected "no job"
    // text, so the comparison fails and shows the reason.
    return answer.answered() && error && error->size() == 2 ? (*error)[1] : "(" + answer.detail + ")";
}

TEST_F(QxregWorker, RequestsSentAheadAreAnsweredInOrderAndALostOneTakesTheRestWithIt) {
    const std::string misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    const std::string crashing = AddEffect("Crashing", "CToolCrashingFilter", misbehaving);
    WorkerClient worker(10, BinFile("qxreg.exe"));
    // A few at a time, never without bound (the pipes must never fill).
    int sent = 0;
    while (sent < 1000 && worker.SendAhead({"job " + std::to_string(sent)})) ++sent;
    // A refused request is not counted, so exactly the jobs 0 to sent - 1 are waiting for their
    // answers. Reaching 1000 would mean that SendAhead sets no bound that this loop can find.
    EXPECT_GT(sent, 1);
    EXPECT_LT(sent, 1000);
    // Answers are collected in the order of sending, and each must name its own job: the fourth
    // has to be about "job 3".
    for (int i = 0; i < sent; ++i)
        EXPECT_EQ(UnknownJobAnswer(worker.Ask({"job " + std::to_string(i)})), "no job \"job " + std::to_string(i) + "\"");
    EXPECT_EQ(worker.starts(), 1);

    // The first worker answers "before" and dies of the crash with "after" still waiting. Only a
    // second worker can answer that one, hence two starts at the end.
    const WorkerLine crash = {qxreg::kCreateEffectJob, crashing, "Crashing", misbehaving};
    for (const WorkerLine& request : {WorkerLine{"before"}, crash, WorkerLine{"after"}})
        ASSERT_TRUE(worker.SendAhead(request));
    EXPECT_EQ(UnknownJobAnswer(worker.Ask({"before"})), "no job \"before\"");
    EXPECT_EQ(worker.Ask(crash).outcome, WorkerAnswer::kCrashed);
    EXPECT_EQ(UnknownJobAnswer(worker.Ask({"after"})), "no job \"after\"") << "sent again to a new worker";
    EXPECT_EQ(worker.starts(), 2);
}

// Whether a process has a module of this name loaded.
bool HasModule(HANDLE process, const char* name) {
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &bytes)) {
        ADD_FAILURE() << "EnumProcessModules: " << GetLastError();
        return false;
    }
    // The byte count is what the full list needs and can exceed the array, so the loop is bounded
    // by both. With handles of 8 bytes, 80 bytes mean 10 modules.
    for (DWORD i = 0; i < bytes / sizeof modules[0] && i < 512; ++i) {
        char base[MAX_PATH];
        // Module names can differ in case from the name asked for, so the comparison ignores it; a
        // module whose name cannot be read is passed over.
        if (GetModuleBaseNameA(process, modules[i], base, sizeof base) && _stricmp(base, name) == 0) return true;
    }
    return false;
}

// The tool binds ole32 and shlwapi when a job needs them, so neither they nor
// the user32 they bring load with the tool or its worker. Making a framework
// filter needs no COM; the first filter made through COM starts it, which
// loads ole32 (and shows the probe sees it).
TEST_F(QxregWorker, AWorkerStartsWithoutTheDllsOnlyJobsNeed) {
    WorkerClient worker(10, BinFile("qxreg.exe"));
    qx::UniqueKernelHandle process(Watch(PongFrom(worker)));
    ASSERT_TRUE(process);
    for (const char* dll : {"ole32.dll", "shlwapi.dll", "user32.dll"}) EXPECT_FALSE(HasModule(process.get(), dll)) << dll;
    const std::string a = BinFile("qxtest_filter_a.dll");
    const std::string id = AddEffect("Made", "CTestFilterA", a);
    WorkerAnswer made = worker.Ask({qxreg::kCreateEffectJob, id, "Made", a});
    ASSERT_TRUE(made.answered()) << made.detail;
    EXPECT_NE(made.Find("created"), nullptr);
    EXPECT_FALSE(HasModule(process.get(), "ole32.dll")) << "a framework filter needs no COM";

    const std::string nullRenderer = AddEffect("Null Renderer", nullptr, "", "{C1F400A4-3F08-11D3-9F0B-006008039E37}");
    WorkerAnswer direct = worker.Ask({qxreg::kCreateEffectJob, nullRenderer, "Null Renderer", ""});
    ASSERT_TRUE(direct.answered()) << direct.detail;
    EXPECT_NE(direct.Find("created"), nullptr);
    EXPECT_TRUE(HasModule(process.get(), "ole32.dll"));
}

// Checks added one at a time, as doctor adds them while it reads: two modules
// asked about in turns, each asked for a class only the other one has, and
// one question twice. Every item gets one answer, its own module's.
TEST_F(QxregWorker, AStreamOfChecksAnswersEachItemOnceFromItsOwnModule) {
    const std::string a = BinFile("qxtest_filter_a.dll"), b = BinFile("qxtest_filter_b.dll");
    const struct {
        const std::string& module;
        const char* className;
        bool known;
    } items[] = {{a, "CTestFilterA", true},  {b, "CTestFilterB", true}, {a, "CTestFilterB", false},
                 {b, "CTestFilterA", false}, {a, "CTestFilterA", true}, {a, "CThrowingFilterA", true}};
    std::vector<qxreg::ModuleCheck> plans;
    for (const auto& item : items) {
        const qxreg::FrameworkRecord record{{QXINTRFC_OK, item.className}, {QXINTRFC_OK, item.module}};
        plans.push_back(qxreg::PlanModuleCheck(qxtest::NewGuid(), record));
        ASSERT_FALSE(plans.back().request.empty()) << item.className;
    }
    WorkerClient worker(10, BinFile("qxreg.exe"));
    std::vector<int> answers(plans.size());
    std::vector<bool> known(plans.size());
    qxreg::GroupedStream stream(worker, [&](std::size_t index, const WorkerAnswer& answer) {
        ++answers[index];
        known[index] = answer.answered() && qxreg::ModuleFindings(plans[index], answer).empty();
    });
    for (std::size_t i = 0; i < plans.size(); ++i) stream.Add(i, {plans[i].module, plans[i].request});
    stream.Finish();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(answers[i], 1) << i;
        EXPECT_EQ(known[i], items[i].known) << i << " " << items[i].className;
    }
    EXPECT_EQ(worker.starts(), 1);
}

// The system closes every handle of a process that ends, killed or not, so a
// worker whose job handle is closed is a worker whose tool has gone. This one
// waits for a request that never comes: only the job can end it.
TEST_F(QxregWorker, AWorkerEndsWhenItsToolLetsGoOfIt) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    qx::UniqueKernelHandle requestRead, requestWrite, answerRead, answerWrite;
    ASSERT_TRUE(CreatePipe(requestRead.put(), requestWrite.put(), &inherit, 0));
    ASSERT_TRUE(CreatePipe(answerRead.put(), answerWrite.put(), &inherit, 0));
    // The pipes are made inheritable for the worker's ends only. If the worker inherited the
    // test's ends too, it would itself hold open the writing end of its own input.
    SetHandleInformation(requestWrite.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(answerRead.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = requestRead.get();
    startup.hStdOutput = answerWrite.get();
    startup.hStdError = answerWrite.get();

    qxreg::TiedProcess worker;
    DWORD error = 0;
    ASSERT_TRUE(qxreg::StartTiedProcess(qxreg::JoinCommandLine(BinFile("qxreg.exe"), {qxreg::kWorkerSwitch}), startup,
                                        worker, error))
        << error;
    // The worker has its own copies of these two ends now. The writing end for requests stays open
    // here, so the worker sees no end of input that could make it leave by itself.
    requestRead.reset();
    answerWrite.reset();
    ASSERT_TRUE(worker.job) << "no job to tie the worker to";
    // A timeout is the wanted result: after half a second the worker is still running, so its end
    // below comes from closing the job.
    EXPECT_EQ(WaitForSingleObject(worker.process.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the worker should wait for its first request";

    worker.job.reset();
    EXPECT_EQ(WaitForSingleObject(worker.process.get(), 10000), WAIT_OBJECT_0) << "the worker outlived its tool";
}

}  // namespace
}  // namespace qxregtest
