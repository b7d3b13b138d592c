#include "CQXGlobalMemObj.h"
#include "common/unique_handle.h"
#include "testing/child_program.h"
#include "testing/fault_seam.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Create and Destroy write a Windows error code to the one and 0 or 1 to the other, so finding
// these values after a call shows that it left the variable alone.
constexpr unsigned long kUntouched = 0xdeadbeef;
constexpr int kUntouchedFlag = -7;

// Unique per test and per call, since tests run in parallel processes.
std::string BlockName() {
    // Counts the calls made in this process, giving for example
    // QXGlobalMemTest-SizeZeroCreatesNothing-1234-1. A test that wants the same block twice must
    // keep the string, since a second call returns another name.
    static int serial = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("QXGlobalMemTest-") + test->name() + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial);
}

// Asks the system about the page instead of reading it, so it also works on an address whose view
// is gone, where a read would fault. MEM_MAPPED limits a true answer to views of a mapping;
// private heap memory at that address gives false.
bool IsMapped(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT &&
           info.Type == MEM_MAPPED;
}

// Runs shared_mem_peer.exe from this test's folder, which writes `reply` at
// `offset` of its view; its exit code, or kNoExitCode.
DWORD RunPeer(const std::string& name, unsigned long size, int expected, int reply, unsigned long offset = 1) {
    return qxtest::RunTestProgram("shared_mem_peer.exe", name + " " + std::to_string(size) + " " +
                                                             std::to_string(expected) + " " + std::to_string(reply) +
                                                             " " + std::to_string(offset));
}

TEST(GlobalMemObj, SecondProcessOpensTheBlockAndSharesItsBytes) {
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    int alreadyExisted = kUntouchedFlag;
    unsigned long error = kUntouched;
    auto* bytes = static_cast<unsigned char*>(block.Create(4096, name.c_str(), &alreadyExisted, &error));
    ASSERT_NE(bytes, nullptr) << "error " << error;
    EXPECT_EQ(alreadyExisted, 0);
    EXPECT_EQ(error, kUntouched) << "written only on failure";

    // Byte 0 must be stored before the peer starts, because the peer is told to expect 0xA7 there.
    // Byte 1 is read only after RunPeer has the exit code, when the peer's answer has been
    // written. The block stays open here throughout, so the name exists when the peer looks for
    // it.
    bytes[0] = 0xA7;
    EXPECT_EQ(RunPeer(name, 4096, 0xA7, 0x3C), 0u) << "exit codes: see shared_mem_peer.cc";
    EXPECT_EQ(bytes[1], 0x3C) << "the peer's write is seen here";

    EXPECT_EQ(block.Destroy(&error), 1);
    EXPECT_EQ(error, kUntouched);
}

// The view covers the block its creator made, whatever smaller size the
// opener asks for: a second process that asks for one page writes the last
// byte of sixteen.
TEST(GlobalMemObj, SecondProcessAskingLessSeesTheWholeBlock) {
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    auto* bytes = static_cast<unsigned char*>(block.Create(65536, name.c_str(), nullptr, nullptr));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0x5A;
    EXPECT_EQ(RunPeer(name, 4096, 0x5A, 0xE1, 65535), 0u) << "exit codes: see shared_mem_peer.cc";
    EXPECT_EQ(bytes[65535], 0xE1);
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, PeerReportsAWrongByte) {
    // The peer's own check must be able to fail, or the test above proves nothing.
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    auto* bytes = static_cast<unsigned char*>(block.Create(4096, name.c_str(), nullptr, nullptr));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 1;
    // Byte 0 holds 1 while the peer is told to expect 2, so its comparison has to fail, and it
    // must do so with the exit code for a wrong byte and not with some other failure.
    EXPECT_EQ(RunPeer(name, 4096, 2, 0), 4u);
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, SecondCreatorOfANameInOneProcessSharesTheBlock) {
    const std::string name = BlockName();
    CQXGlobalMemObj first, second, larger;
    int firstExisted = kUntouchedFlag, secondExisted = kUntouchedFlag, largerExisted = kUntouchedFlag;
    auto* a = static_cast<unsigned char*>(first.Create(4096, name.c_str(), &firstExisted, nullptr));
    ASSERT_NE(a, nullptr);
    // The creator fixed the size: a larger request cannot be served by it,
    // by a byte as by a page.
    for (unsigned long size : {4097ul, 8192ul}) {
        unsigned long error = kUntouched;
        largerExisted = kUntouchedFlag;
        EXPECT_EQ(larger.Create(size, name.c_str(), &largerExisted, &error), nullptr) << size;
        EXPECT_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED)) << size;
        EXPECT_EQ(largerExisted, 1) << size;
    }
    auto* b = static_cast<unsigned char*>(second.Create(4096, name.c_str(), &secondExisted, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(firstExisted, 0);
    EXPECT_EQ(secondExisted, 1);
    EXPECT_NE(a, b) << "two views of one block";
    a[4095] = 0x55;
    EXPECT_EQ(b[4095], 0x55);

    EXPECT_EQ(first.Destroy(nullptr), 1);
    EXPECT_EQ(b[4095], 0x55) << "the other view keeps the block";
    EXPECT_EQ(second.Destroy(nullptr), 1);
}

// Starts shared_mem_peer taking `name` first with a block of `size` bytes;
// the block is held until Leave.
class Squatter {
public:
    // The peer is given just the block's name, and both event names derive from it. The events are
    // created before the process starts because members are initialised in declaration order;
    // process_ has to stay last there. Both are manual-reset, so once set they stay set however
    // often they are waited on.
    Squatter(const std::string& name, unsigned long size)
        : squatting_(CreateEventA(nullptr, TRUE, FALSE, (name + "-squatting").c_str())),
          leave_(CreateEventA(nullptr, TRUE, FALSE, (name + "-leave").c_str())),
          process_(qxtest::StartTestProgram("shared_mem_peer.exe", "squat " + name + " " + std::to_string(size))) {}
    // Lets the peer go even when an ASSERT leaves the test early. After an explicit Leave,
    // process_ is empty and this call does nothing.
    ~Squatter() { Leave(); }

    // Whether the peer holds the name now.
    bool Holds() const {
        // Returns at the first of two events: the name being taken, at index 0, or the process
        // ending, at index 1. A peer that ends without taking the name therefore gives false at
        // once, not after the full 30 seconds. An empty process_ skips the wait altogether.
        HANDLE waits[] = {squatting_.get(), process_.get()};
        return process_ && WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    }
    // The peer's exit code once it let go, or kNoExitCode.
    DWORD Leave() {
        if (!process_) return qxtest::kNoExitCode;
        // The peer keeps its block until this event is set, so setting it must come before the
        // wait for the exit. The exit code in turn must be read before process_ is reset, as the
        // handle is what it is read from.
        SetEvent(leave_.get());
        const DWORD exitCode = qxtest::ExitCodeWithin(process_.get(), qxtest::kChildMilliseconds);
        process_.reset();
        return exitCode;
    }

private:
    qx::UniqueKernelHandle squatting_, leave_, process_;
};

// Another process made the block first, smaller than asked for: refused,
// nothing kept mapped or open, and a request the block can serve still shares it.
TEST(GlobalMemObj, BlockMadeSmallerByAnotherProcessIsRefused) {
    const std::string name = BlockName();
    Squatter squatter(name, 4096);
    // Without this wait the Create below could come first and make the block itself with 65536
    // bytes, and there would be nothing to refuse.
    ASSERT_TRUE(squatter.Holds()) << "the peer did not take the name";

    qxtest::FaultSeam seam;
    CQXGlobalMemObj block;
    int alreadyExisted = kUntouchedFlag;
    unsigned long error = kUntouched;
    // For a name that exists, Windows opens the mapping at its present size and ignores the size
    // asked for. The shortage, 65536 bytes wanted of 4096, therefore shows only when the view is
    // mapped, by which time a handle is open that Create must close again.
    EXPECT_EQ(block.Create(65536, name.c_str(), &alreadyExisted, &error), nullptr);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(alreadyExisted, 1) << "the name was someone else's";
    EXPECT_EQ(seam.MappedViews(), 0);
    EXPECT_EQ(seam.KernelHandles(), 0);
    // The object is back in its empty state after the refusal, which is what lets the same object
    // be used for the smaller request below.
    EXPECT_EQ(block.Destroy(nullptr), 0) << "nothing was mapped";

    // The block is as small as the peer made it.
    auto* bytes = static_cast<unsigned char*>(block.Create(4096, name.c_str(), &alreadyExisted, nullptr));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(alreadyExisted, 1);
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(bytes, &info, sizeof info), sizeof info);
    // RegionSize counts the adjoining pages in the same state from this address on. One page means
    // that the size came from the peer's block and that nothing of the earlier 65536 took effect.
    EXPECT_EQ(info.RegionSize, 4096u);
    EXPECT_EQ(block.Destroy(nullptr), 1);
    EXPECT_EQ(squatter.Leave(), 0u) << "exit codes: see shared_mem_peer.cc";
}

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "(no SID)";
    std::string shown(text);
    LocalFree(text);
    return shown;
}

// The SIDs that the DACL of the block named `name` allows, in the order of
// its entries, each an ACCESS_ALLOWED one; empty when there is no DACL.
std::vector<std::string> AllowedSids(const std::string& name) {
    std::vector<std::string> sids;
    qx::UniqueKernelHandle mapping(OpenFileMappingA(READ_CONTROL, FALSE, name.c_str()));
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!mapping || GetSecurityInfo(mapping.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot read the security of " << name;
        return sids;
    }
    EXPECT_NE(dacl, nullptr) << "a block without a DACL admits everyone";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) break;
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        sids.push_back(SidText(&ace->SidStart));
    }
    LocalFree(descriptor);
    return sids;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid, &size));
    return std::vector<BYTE>(sid, sid + size);
}

std::string ProcessUser() {
    qx::UniqueKernelHandle token;
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } user;
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
        !GetTokenInformation(token.get(), TokenUser, &user, sizeof user, &size)) {
        ADD_FAILURE() << "cannot read the process's user: " << GetLastError();
        return {};
    }
    return SidText(user.user.User.Sid);
}

// The block's DACL names the user this process runs as and the system, and
// nobody else. Wine stores the DACL but, with one user for every process,
// cannot show another user refused; what is checked is the DACL itself.
TEST(GlobalMemObj, CreatedBlockAdmitsOnlyTheUserAndTheSystem) {
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    ASSERT_NE(block.Create(4096, name.c_str(), nullptr, nullptr), nullptr);
    const std::vector<std::string> expected = {ProcessUser(), SidText(WellKnownSid(WinLocalSystemSid).data())};
    EXPECT_EQ(AllowedSids(name), expected);
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

std::vector<BYTE> gImpersonatedUser;
decltype(&GetTokenInformation) gGetTokenInformation = nullptr;

// Wine gives every token the same user, so the seam gives a thread's own
// token another one: the local service account.
BOOL WINAPI TokenInformationWithAnotherThreadUser(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information,
                                                  DWORD size, PDWORD needed) {
    if (!gGetTokenInformation(token, kind, information, size, needed)) return FALSE;
    TOKEN_TYPE type = TokenPrimary;
    DWORD typeSize = 0;
    if (kind != TokenUser || !gGetTokenInformation(token, TokenType, &type, sizeof type, &typeSize) ||
        type != TokenImpersonation)
        return TRUE;
    auto* user = static_cast<TOKEN_USER*>(information);
    if (size < sizeof(TOKEN_USER) + gImpersonatedUser.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    BYTE* sid = static_cast<BYTE*>(information) + sizeof(TOKEN_USER);
    std::copy(gImpersonatedUser.begin(), gImpersonatedUser.end(), sid);
    user->User.Sid = sid;
    return TRUE;
}

// A thread that impersonates another user makes the block for that user:
// the DACL comes from the thread's token, not the process's.
TEST(GlobalMemObj, BlockMadeWhileImpersonatingAdmitsTheImpersonatedUser) {
    gImpersonatedUser = WellKnownSid(WinLocalServiceSid);
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    {
        qxtest::FaultSeam seam;
        gGetTokenInformation = reinterpret_cast<decltype(&GetTokenInformation)>(
            seam.Replace("GetTokenInformation", reinterpret_cast<void*>(&TokenInformationWithAnotherThreadUser)));
        ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation)) << GetLastError();
        void* view = block.Create(4096, name.c_str(), nullptr, nullptr);
        RevertToSelf();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(seam.KernelHandles(), 1) << "the token is closed again; the mapping stays";
    }
    const std::vector<std::string> expected = {SidText(gImpersonatedUser.data()),
                                               SidText(WellKnownSid(WinLocalSystemSid).data())};
    EXPECT_EQ(AllowedSids(name), expected);
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, CreateAfterDestroyMakesTheBlockAnew) {
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    auto* bytes = static_cast<unsigned char*>(block.Create(4096, name.c_str(), nullptr, nullptr));
    ASSERT_NE(bytes, nullptr);
    // Marks the old block. A new mapping backed by the paging file starts out zeroed, so reading 0
    // here after the second Create shows that the block is a different one.
    bytes[0] = 9;
    ASSERT_EQ(block.Destroy(nullptr), 1);
    EXPECT_FALSE(IsMapped(bytes));

    int alreadyExisted = kUntouchedFlag;
    bytes = static_cast<unsigned char*>(block.Create(4096, name.c_str(), &alreadyExisted, nullptr));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(alreadyExisted, 0) << "Destroy closed the only handle";
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, UnnamedBlocksAreSeparate) {
    CQXGlobalMemObj first, second;
    int alreadyExisted = kUntouchedFlag;
    auto* a = static_cast<unsigned char*>(first.Create(4096, nullptr, &alreadyExisted, nullptr));
    auto* b = static_cast<unsigned char*>(second.Create(4096, nullptr, nullptr, nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(alreadyExisted, 0);
    a[0] = 1;
    // If both objects had mapped one block, this store would turn a[0] from 1 into 2.
    b[0] = 2;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(first.Destroy(nullptr), 1);
    EXPECT_EQ(second.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, SizeZeroCreatesNothing) {
    const std::string name = BlockName();
    CQXGlobalMemObj block;
    int alreadyExisted = kUntouchedFlag;
    unsigned long error = kUntouched;
    EXPECT_EQ(block.Create(0, name.c_str(), &alreadyExisted, &error), nullptr);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(alreadyExisted, kUntouchedFlag);
    EXPECT_EQ(block.Create(0, name.c_str(), nullptr, nullptr), nullptr) << "reports by its result only";

    // OpenFileMapping never creates anything, so it can ask whether the name exists without
    // changing the answer.
    qx::UniqueKernelHandle existing(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    EXPECT_FALSE(existing) << "no block of that name was made";
}

TEST(GlobalMemObj, NameHeldByAnotherKindOfObjectFails) {
    const std::string name = BlockName();
    // Events and file mappings share one set of names in Windows. With an event holding this one,
    // creating a mapping under it fails with ERROR_INVALID_HANDLE.
    qx::UniqueKernelHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(event);

    CQXGlobalMemObj block;
    int alreadyExisted = kUntouchedFlag;
    unsigned long error = kUntouched;
    EXPECT_EQ(block.Create(4096, name.c_str(), &alreadyExisted, &error), nullptr);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(alreadyExisted, kUntouchedFlag) << "set only once the mapping exists";
}

TEST(GlobalMemObj, DestroyWithoutMappingTouchesNothing) {
    qxtest::FaultSeam seam;
    CQXGlobalMemObj block;
    unsigned long error = kUntouched;
    EXPECT_EQ(block.Destroy(&error), 0) << "never created";
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));

    ASSERT_NE(block.Create(4096, BlockName().c_str(), nullptr, nullptr), nullptr);
    ASSERT_EQ(block.Destroy(nullptr), 1);
    // Forgets the unmap and close of the successful Destroy above, so that the zero counts below
    // speak for the repeated calls alone.
    seam.ResetCounts();
    error = kUntouched;
    EXPECT_EQ(block.Destroy(&error), 0) << "already destroyed";
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(block.Destroy(nullptr), 0);
    EXPECT_EQ(seam.Calls("UnmapViewOfFile"), 0);
    EXPECT_EQ(seam.Calls("CloseHandle"), 0);
}

TEST(GlobalMemObj, CopiesShareOneMapping) {
    qxtest::FaultSeam seam;
    CQXGlobalMemObj original;
    auto* bytes = static_cast<unsigned char*>(original.Create(4096, BlockName().c_str(), nullptr, nullptr));
    ASSERT_NE(bytes, nullptr);
    {
        CQXGlobalMemObj assigned;
        // `assigned` takes and releases a block first, so the assignment replaces a record that
        // has been used but no longer holds a mapping.
        ASSERT_NE(assigned.Create(4096, nullptr, nullptr, nullptr), nullptr);
        ASSERT_EQ(assigned.Destroy(nullptr), 1);
        assigned = original;  // gives up its own record
        CQXGlobalMemObj copied(assigned);

        seam.ResetCounts();
        // Three objects now stand for one record. Destroying through any one of them releases the
        // mapping for all: one unmap and one close, after which `original` finds nothing left to
        // release.
        EXPECT_EQ(copied.Destroy(nullptr), 1);
        EXPECT_FALSE(IsMapped(bytes));
        EXPECT_EQ(seam.Calls("UnmapViewOfFile"), 1);
        EXPECT_EQ(seam.Calls("CloseHandle"), 1);
        unsigned long error = kUntouched;
        EXPECT_EQ(original.Destroy(&error), 0) << "the one mapping is gone";
        EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(seam.Calls("UnmapViewOfFile"), 1);
    }
    // Both copies are gone; the record lives on in the original.
    int alreadyExisted = kUntouchedFlag;
    EXPECT_NE(original.Create(4096, nullptr, &alreadyExisted, nullptr), nullptr);
    EXPECT_EQ(alreadyExisted, 0);
    EXPECT_EQ(original.Destroy(nullptr), 1);
    EXPECT_EQ(seam.KernelHandles(), 0);
    EXPECT_EQ(seam.MappedViews(), 0);
}

TEST(GlobalMemObj, SelfAssignmentKeepsTheMapping) {
    CQXGlobalMemObj block;
    ASSERT_NE(block.Create(4096, nullptr, nullptr, nullptr), nullptr);
    CQXGlobalMemObj& same = block;
    // An assignment that gave up its own record before taking the other's would lose the mapping
    // here. Destroy returning 1 shows that it is still held.
    block = same;
    EXPECT_EQ(block.Destroy(nullptr), 1);
}

TEST(GlobalMemObj, MappingNotCreatedReportsTheSystemError) {
    qxtest::FaultSeam seam;
    seam.FailNth("CreateFileMappingA", 1, ERROR_ACCESS_DENIED);
    CQXGlobalMemObj block;
    int alreadyExisted = kUntouchedFlag;
    unsigned long error = kUntouched;
    EXPECT_EQ(block.Create(4096, BlockName().c_str(), &alreadyExisted, &error), nullptr);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(alreadyExisted, kUntouchedFlag);
    EXPECT_EQ(block.Destroy(nullptr), 0) << "nothing was mapped";
}

// A block whose size cannot be asked, or that cannot be mapped, is closed again.
TEST(GlobalMemObj, ViewNotMappedClosesTheMapping) {
    struct Case {
        const char* function;
        DWORD error;
    } cases[] = {{"NtQuerySection", ERROR_ACCESS_DENIED}, {"MapViewOfFileEx", ERROR_NOT_ENOUGH_MEMORY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        qxtest::FaultSeam seam;
        seam.FailNth(c.function, 1, c.error);
        const std::string name = BlockName();
        CQXGlobalMemObj block;
        int alreadyExisted = kUntouchedFlag;
        unsigned long error = kUntouched;
        EXPECT_EQ(block.Create(4096, name.c_str(), &alreadyExisted, &error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(alreadyExisted, 0) << "set before the view failed";
        EXPECT_EQ(seam.KernelHandles(), 0);
        EXPECT_EQ(seam.MappedViews(), 0);
        EXPECT_NE(block.Create(4096, name.c_str(), &alreadyExisted, nullptr), nullptr);
        EXPECT_EQ(alreadyExisted, 0) << "the failed attempt left no block behind";
        EXPECT_EQ(block.Destroy(nullptr), 1);
    }
}

TEST(GlobalMemObj, FailedUnmapKeepsTheMapping) {
    qxtest::FaultSeam seam;
    CQXGlobalMemObj block;
    auto* bytes = static_cast<unsigned char*>(block.Create(4096, BlockName().c_str(), nullptr, nullptr));
    ASSERT_NE(bytes, nullptr);
    // Armed after Create, so that the failure meets the first Destroy and spares the second. After
    // a failed unmap the object must still know its view and handle, or nothing could release them
    // later.
    seam.FailNth("UnmapViewOfFile", 1, ERROR_INVALID_ADDRESS);
    unsigned long error = kUntouched;
    EXPECT_EQ(block.Destroy(&error), 0);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(seam.KernelHandles(), 1) << "the mapping handle stays open";
    EXPECT_TRUE(IsMapped(bytes));

    EXPECT_EQ(block.Destroy(&error), 1) << "a later Destroy releases it";
    EXPECT_EQ(seam.KernelHandles(), 0);
    EXPECT_EQ(seam.MappedViews(), 0);
}

}  // namespace
