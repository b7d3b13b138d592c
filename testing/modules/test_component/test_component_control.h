// What a test can set and see of the test component modules. The functions
// are plain-named cdecl exports, found with GetProcAddress on a load the test
// holds itself.
#pragma once

#include <windows.h>
#include <objbase.h>

// What DllGetClassObject does.
enum TestClassObjectMode {
    kGiveFactory = 0,
    kFailClassObject = 1,         // CLASS_E_CLASSNOTAVAILABLE
    kSucceedWithoutFactory = 2,   // S_OK and a null factory
};

// What the factory's CreateInstance does without an outer object (with one it
// always refuses aggregation).
enum TestCreateMode {
    kGiveObject = 0,
    kSucceedWithoutObject = 1,  // S_OK and a null object
};

struct TestComponentCounters {
    LONG factoriesMade;
    LONG factoriesLive;
    LONG objectsLive;
    LONG canUnloadCalls;
    CLSID lastClassId;     // asked of DllGetClassObject
    IID lastFactoryIid;    // the interface DllGetClassObject was asked for
};

// Back to: factory given, object given, DllCanUnloadNow answers S_OK, counters 0.
typedef void (*TestComponentResetFn)(void);
typedef void (*TestComponentSetClassObjectModeFn)(int mode);
typedef void (*TestComponentSetCreateModeFn)(int mode);
typedef void (*TestComponentSetCanUnloadNowFn)(HRESULT answer);
typedef void (*TestComponentGetCountersFn)(TestComponentCounters* counters);

// The object's own interface besides IUnknown.
// {5E4C09A1-7B3D-4F62-9A18-2C6D0E7F3B41}
static const IID IID_ITestComponentObject = {
    0x5E4C09A1, 0x7B3D, 0x4F62, {0x9A, 0x18, 0x2C, 0x6D, 0x0E, 0x7F, 0x3B, 0x41}};
