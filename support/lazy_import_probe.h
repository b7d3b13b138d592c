/* What lazy_import_probe reports in its exit code: the facts it saw, as bits,
   or one of its failures. Shared by the probe (C) and its test (C++). */
#pragma once

enum ProbeFact {
    kUser32AtLoad = 1,
    kOle32AtLoad = 2,
    kShlwapiAtLoad = 4,
    kOle32AfterNewIdentifier = 8,
    kOle32PinnedAfterUnload = 16
};

enum ProbeFailure {
    kUsage = 100,
    kNotLoaded = 101,
    kNoSandbox = 102,
    kNoExport = 103,
    kNoIdentifier = 104
};
