/* The stack protector's guard and failure calls, in every module of ours.
   The toolchain's shared stack-protector DLL seeds its guard through the
   CryptoAPI, whose DLLs bring user32 into every process that loads us; the
   random bytes come here from advapi32's RtlGenRandom, which loads nothing
   else. The buffer checks of _FORTIFY_SOURCE (__memcpy_chk and the like)
   come from the toolchain's static library and fail through __chk_fail here. */
#include <windows.h>

/* RtlGenRandom; the SDK declares it only under its export name. */
BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

/* Not zero before the seeding runs, so that a smash is still caught then. */
void* __stack_chk_guard = (void*)0x2f8e61b5;

/* Runs before the module's other constructors; must carry no guard itself,
   since it changes the value the guard is checked against. */
__attribute__((constructor(101), no_stack_protector)) static void SeedStackGuard(void) {
    void* seed = 0;
    if (SystemFunction036(&seed, sizeof seed) && seed) __stack_chk_guard = seed;
}

/* A smashed stack or an overflowing checked copy: nothing in this process is
   to be trusted any more, so it ends at once, with the code Windows uses. */
__attribute__((noreturn)) static void Fail(void) {
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {}
}

__attribute__((noreturn)) void __stack_chk_fail(void) { Fail(); }

__attribute__((noreturn)) void __chk_fail(void) { Fail(); }
