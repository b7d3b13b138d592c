// A second process for the shared-memory tests: opens a block that the test
// created, checks the byte the test wrote and writes one back.
//
// usage: shared_mem_peer NAME SIZE EXPECTED REPLY [OFFSET]
//   EXPECTED is looked for at offset 0, REPLY is written at OFFSET (1 unless
//   given; bytes and offset in decimal). Exit code: 0 when all went as
//   expected, else PeerExit.
//
// usage: shared_mem_peer squat NAME SIZE
//   Another program of the session taking the name first: makes a block of
//   that name and SIZE bytes itself, with default security, sets the event
//   "NAME-squatting" and holds the block until the event "NAME-leave" is set
//   (at most a minute).
#include "CQXGlobalMemObj.h"
#include "common/unique_handle.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

enum PeerExit {
    kOk = 0,
    kUsage = 1,
    kCreateFailed = 2,
    kNotExisting = 3,
    kWrongByte = 4,
    kDestroyFailed = 5,
    kNoEvents = 6,
    kNotLeft = 7,
    kOutsideView = 8,
};

// Whether the byte at `offset` lies in the view that starts at `view`.
bool InView(const unsigned char* view, unsigned long offset) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(view, &info, sizeof info) != sizeof info || info.Type != MEM_MAPPED) return false;
    return offset < info.RegionSize;
}

int Squat(const char* name, unsigned long size) {
    const std::string prefix(name);
    qx::UniqueKernelHandle squatting(OpenEventA(EVENT_MODIFY_STATE, FALSE, (prefix + "-squatting").c_str()));
    qx::UniqueKernelHandle leave(OpenEventA(SYNCHRONIZE, FALSE, (prefix + "-leave").c_str()));
    if (!squatting || !leave) return kNoEvents;
    qx::UniqueKernelHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name));
    if (!block || GetLastError() == ERROR_ALREADY_EXISTS) return kCreateFailed;
    SetEvent(squatting.get());
    return WaitForSingleObject(leave.get(), 60000) == WAIT_OBJECT_0 ? kOk : kNotLeft;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "squat") return Squat(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (argc != 5 && argc != 6) return kUsage;
    const char* name = argv[1];
    unsigned long size = std::strtoul(argv[2], nullptr, 10);
    unsigned char expected = static_cast<unsigned char>(std::strtoul(argv[3], nullptr, 10));
    unsigned char reply = static_cast<unsigned char>(std::strtoul(argv[4], nullptr, 10));
    unsigned long offset = argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 1;

    CQXGlobalMemObj block;
    int alreadyExisted = -1;
    unsigned long error = 0;
    auto* bytes = static_cast<unsigned char*>(block.Create(size, name, &alreadyExisted, &error));
    if (!bytes) return kCreateFailed;

    int result = kOk;
    if (alreadyExisted != 1) {
        result = kNotExisting;
    } else if (bytes[0] != expected) {
        result = kWrongByte;
    } else if (!InView(bytes, offset)) {
        // Written, it would fault instead of reporting.
        result = kOutsideView;
    } else {
        bytes[offset] = reply;
    }
    if (!block.Destroy(&error) && result == kOk) result = kDestroyFailed;
    return result;
}
