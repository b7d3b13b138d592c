// stack_smash_probe.exe MODE COUNT: writes COUNT bytes into an 8-byte local
// buffer, byte by byte ("loop", caught by the guard when the function
// returns) or with memcpy ("copy", caught by the checked copy), then exits 0.
#include <cstdlib>
#include <cstring>

namespace {

// Not inlined, so that the guard sits in this frame and the count is unknown
// to the compiler.
__attribute__((noinline)) int Fill(bool copy, size_t count, char value) {
    char buffer[8];
    if (copy) {
        static char source[64];  // not on the stack: only the buffer is there
        std::memset(source, value, sizeof source);
        std::memcpy(buffer, source, count > sizeof source ? sizeof source : count);
    } else {
        for (size_t i = 0; i < count; ++i) reinterpret_cast<volatile char*>(buffer)[i] = value;
    }
    // The buffer is looked at, so that the writes into it stay.
    asm volatile("" : : "r"(buffer) : "memory");
    return buffer[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool copy = std::strcmp(argv[1], "copy") == 0;
    Fill(copy, std::strtoul(argv[2], nullptr, 10), 'x');
    return 0;
}
