// A second process for the shared-memory tests: opens a block that the test
// created, checks the byte the test wrote and writes one back.
//
// usage: shared_mem_peer NAME SIZE EXPECTED REPLY
//   EXPECTED is looked for at offset 0, REPLY is written at offset 1 (bytes,
//   in decimal). Exit code: 0 when all went as expected, else PeerExit.
#include "CQXGlobalMemObj.h"

#include <cstdlib>

namespace {

enum PeerExit {
    kOk = 0,
    kUsage = 1,
    kCreateFailed = 2,
    kNotExisting = 3,
    kWrongByte = 4,
    kDestroyFailed = 5,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return kUsage;
    const char* name = argv[1];
    unsigned long size = std::strtoul(argv[2], nullptr, 10);
    unsigned char expected = static_cast<unsigned char>(std::strtoul(argv[3], nullptr, 10));
    unsigned char reply = static_cast<unsigned char>(std::strtoul(argv[4], nullptr, 10));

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
    } else {
        bytes[1] = reply;
    }
    if (!block.Destroy(&error) && result == kOk) result = kDestroyFailed;
    return result;
}
