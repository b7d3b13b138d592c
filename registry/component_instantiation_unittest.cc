/*
 * Registers test modules under fresh class identifiers in a registry sandbox, creates objects from
 * them with QXCreateInstance and checks the result code, the out-pointer and which modules stay
 * loaded. The fixture keeps its own load of the test component, through which it switches that
 * module's behaviour and reads its counters. Loads kept by successful creations sit in one list
 * for the whole process, so tests empty it with QXFreeUnusedLibraries, and the fixture's own load
 * has to go before the module can be seen to unload. The later tests put a fault seam under the
 * system calls to fail, count or record them.
 */
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/child_program.h"
#include "testing/fault_seam.h"
#include "testing/planted_module.h"
#include "testing/modules/test_component/test_component_control.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qxtest::ComponentKey;
using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::WriteRaw;
using qxtest::WriteString;

const char kComponentModule[] = "qx_test_component.dll";
const char kPinnedModule[] = "qx_test_component_pinned.dll";
const char kNoClassObjectModule[] = "qx_no_class_object.dll";
// A module without a class that imports kDependency, which is built apart.
const char kDependentModule[] = "qx_dependent_module.dll";
const char kDependency[] = "qxtest_dependency.dll";
// The file the planted copies are made from. It lies in a subfolder so that kDependentModule,
// loaded from the test files' folder, does not find its import beside itself.
const char kApartDependency[] = "apart\\qxtest_dependency.dll";

// GetModuleHandleA adds no reference, so asking does not itself keep the module loaded.
bool IsLoaded(const char* module) { return GetModuleHandleA(module) != nullptr; }

template <typename Fn>
Fn Control(HMODULE module, const char* name) {
    // The step through void* avoids the warning some compilers give for a direct cast between
    // unrelated function pointer types.
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    // EXPECT, since gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_NE(fn, nullptr) << name;
    return fn;
}

// An outer object for aggregation; the factory refuses it without using it.
struct OuterObject : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are fixed numbers and Release never
    // deletes anything.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Holds a load of the test component of its own, to switch it and read its
// counters; whether the system still holds loads shows once that is given back.
class ComponentInstantiation : public qxtest::RegistrySandbox {
protected:
    void SetUp() override {
        RegistrySandbox::SetUp();
        Hold();
        // The module's counters live as long as it is loaded, so one still loaded from an earlier
        // test would bring old numbers along.
        Control<TestComponentResetFn>(hold_.get(), "TestComponentReset")();
    }
    void TearDown() override {
        // A test may have left the answer at S_FALSE, which would keep its entries in the
        // process-wide list for the next test. The answer must be switched while hold_ is set,
        // because the pointer leads into the module, which may be gone without it.
        if (hold_) setCanUnloadNow_(S_OK);
        QXFreeUnusedLibraries();
        hold_.reset();
        RegistrySandbox::TearDown();
    }

    // A module loaded afresh starts with its defaults; one still loaded keeps its settings.
    void Hold() {
        // LoadLibraryA runs before reset gives back an earlier load, so calling Hold again while
        // holding never lets the module unload in between.
        hold_.reset(LoadLibraryA(qxtest::TestFile(kComponentModule).c_str()));
        ASSERT_TRUE(hold_);
        // Looked up again after each load: a module that was unloaded may come back at another
        // address, which would leave the old pointers dangling.
        setClassObjectMode_ = Control<TestComponentSetClassObjectModeFn>(hold_.get(), "TestComponentSetClassObjectMode");
        setCreateMode_ = Control<TestComponentSetCreateModeFn>(hold_.get(), "TestComponentSetCreateMode");
        setCanUnloadNow_ = Control<TestComponentSetCanUnloadNowFn>(hold_.get(), "TestComponentSetCanUnloadNow");
        getCounters_ = Control<TestComponentGetCountersFn>(hold_.get(), "TestComponentGetCounters");
    }
    // Gives back the test's own load: true when the module stays loaded.
    bool StillLoadedWithoutTestHold() {
        // With the fixture's reference gone, a module still loaded is held by the library list.
        // The control pointers may lead nowhere after this, so call Hold again before using them
        // or Counters.
        hold_.reset();
        return IsLoaded(kComponentModule);
    }
    TestComponentCounters Counters() {
        TestComponentCounters counters;
        getCounters_(&counters);
        return counters;
    }

    // Each call takes a new class identifier, so cases within one test never share a component
    // key. The file text is stored as given, which lets callers register relative paths too.
    CLSID Register(const std::string& file) {
        CLSID id = NewGuid();
        WriteString(HKEY_LOCAL_MACHINE, ComponentKey(GuidText(id)), "File", file);
        return id;
    }
    std::string FullPath(const char* module) { return qxtest::TestFile(module); }

    qx::UniqueModule hold_;
    // These four point into the module and are valid only while it is loaded.
    TestComponentSetClassObjectModeFn setClassObjectMode_ = nullptr;
    TestComponentSetCreateModeFn setCreateMode_ = nullptr;
    TestComponentSetCanUnloadNowFn setCanUnloadNow_ = nullptr;
    TestComponentGetCountersFn getCounters_ = nullptr;
};

TEST_F(ComponentInstantiation, CreatesTheObjectThroughTheModulesFactoryWhateverTheContext) {
    const CLSID id = Register(FullPath(kComponentModule));
    // No context flags, the in-process flag and all bits set must give the same result: the
    // context does not choose how the object is made.
    for (DWORD context : {0ul, static_cast<DWORD>(CLSCTX_INPROC_SERVER), 0xFFFFFFFFul}) {
        IUnknown* object = reinterpret_cast<IUnknown*>(0xdeadbeef);
        ASSERT_EQ(QXCreateInstance(id, nullptr, context, IID_ITestComponentObject, reinterpret_cast<void**>(&object)),
                  QXINTRFC_OK)
            << "context " << context;
        ASSERT_NE(object, nullptr);
        TestComponentCounters counters = Counters();
        EXPECT_TRUE(IsEqualCLSID(counters.lastClassId, id));
        EXPECT_TRUE(IsEqualIID(counters.lastFactoryIid, IID_IClassFactory));
        // Checked while the object is still alive, so the factory must have been released before
        // QXCreateInstance returned, not along with the object.
        EXPECT_EQ(counters.factoriesLive, 0) << "the factory is released";
        EXPECT_EQ(counters.objectsLive, 1);
        object->Release();
        EXPECT_EQ(Counters().objectsLive, 0);
    }
    // Three creations, three loads kept; one pass gives them all back.
    EXPECT_EQ(Counters().factoriesMade, 3);
    QXFreeUnusedLibraries();
    // The list has given its three loads back by now; the counters can still be read because hold_
    // keeps the module in memory. Three calls for one module show that entries are not merged by
    // module.
    EXPECT_EQ(Counters().canUnloadCalls, 3) << "asked once per entry";
    EXPECT_FALSE(StillLoadedWithoutTestHold());
}

TEST_F(ComponentInstantiation, FreeUnusedKeepsModulesUntilTheyMayUnload) {
    QXFreeUnusedLibraries();  // an empty list: nothing asked
    EXPECT_EQ(Counters().canUnloadCalls, 0);

    const CLSID id = Register(FullPath(kComponentModule));
    // Two creations from one module make two entries, so each full pass below adds 2 to
    // canUnloadCalls.
    for (int i = 0; i < 2; ++i) {
        IUnknown* object = nullptr;
        ASSERT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)), QXINTRFC_OK);
        object->Release();
    }
    setCanUnloadNow_(S_FALSE);
    QXFreeUnusedLibraries();
    EXPECT_EQ(Counters().canUnloadCalls, 2);
    ASSERT_TRUE(StillLoadedWithoutTestHold()) << "S_FALSE keeps both entries";

    Hold();  // the module was not unloaded: its settings and counters stand
    // Still 2 from the pass above. A module loaded afresh would have started its counters again,
    // so this also shows that it never left memory.
    EXPECT_EQ(Counters().canUnloadCalls, 2);
    setCanUnloadNow_(S_OK);
    QXFreeUnusedLibraries();
    // The second pass asks both entries again: 2 + 2 = 4. Both now answer S_OK and are freed, so
    // the pass after it finds an empty list and the number stays at 4.
    EXPECT_EQ(Counters().canUnloadCalls, 4);
    QXFreeUnusedLibraries();
    EXPECT_EQ(Counters().canUnloadCalls, 4) << "both entries left the list";
    EXPECT_FALSE(StillLoadedWithoutTestHold());
}

// With no DllCanUnloadNow to ask, nothing tells whether objects are still alive, so the load is
// kept for good. The module therefore stays in the test process after this test, and later tests
// must not expect it to be absent.
TEST_F(ComponentInstantiation, ModuleWithoutCanUnloadNowIsNeverFreed) {
    const CLSID id = Register(FullPath(kPinnedModule));
    IUnknown* object = nullptr;
    ASSERT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)), QXINTRFC_OK);
    object->Release();
    QXFreeUnusedLibraries();
    QXFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(kPinnedModule));
}

// Each failure after the load gives the load back and leaves the caller's pointer null.
TEST_F(ComponentInstantiation, FailuresOfTheModuleGiveBackItsLoad) {
    OuterObject outer;
    // A copy in a variable, because the table below holds pointers to interface identifiers.
    IID unsupported = IID_IDispatch;
    struct Case {
        const char* what;
        int classObjectMode;
        int createMode;
        IUnknown* outer;
        const IID* iid;
        QXINTRFCRESULT expected;
        // 0 where the failure comes before a factory exists, 1 where CreateInstance on the factory
        // is what fails.
        LONG factoriesMade;
    } cases[] = {
        {"DllGetClassObject fails", kFailClassObject, kGiveObject, nullptr, &IID_IUnknown, QXINTRFC_GETCLASSOBJ_FAILED, 0},
        {"DllGetClassObject gives no factory", kSucceedWithoutFactory, kGiveObject, nullptr, &IID_IUnknown,
         QXINTRFC_GETCLASSOBJ_FAILED, 0},
        {"aggregation refused", kGiveFactory, kGiveObject, &outer, &IID_IUnknown, QXINTRFC_CREATE_INSTANCE_FAILED, 1},
        {"interface not served", kGiveFactory, kGiveObject, nullptr, &unsupported, QXINTRFC_CREATE_INSTANCE_FAILED, 1},
        {"CreateInstance gives no object", kGiveFactory, kSucceedWithoutObject, nullptr, &IID_IUnknown,
         QXINTRFC_CREATE_INSTANCE_FAILED, 1},
    };
    const CLSID id = Register(FullPath(kComponentModule));
    for (const Case& c : cases) {
        // The round before ended with the module unloaded, so it is loaded again here and its
        // control pointers are renewed. Its counters start from zero with it, which is why
        // factoriesMade is 0 or 1 per case and not a running sum.
        Hold();
        setClassObjectMode_(c.classObjectMode);
        setCreateMode_(c.createMode);
        // A non-null start value, so that the null expected afterwards can only have been written
        // by QXCreateInstance.
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(QXCreateInstance(id, c.outer, 0, *c.iid, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        TestComponentCounters counters = Counters();
        EXPECT_EQ(counters.factoriesMade, c.factoriesMade) << c.what;
        EXPECT_EQ(counters.factoriesLive, 0) << c.what << ": the factory is released";
        EXPECT_EQ(counters.objectsLive, 0) << c.what;
        // Must come last in the round: it gives up the fixture's load, after which the counters
        // cannot be read. False means that the failed call left no load of its own behind.
        EXPECT_FALSE(StillLoadedWithoutTestHold()) << c.what << ": the module is freed";
    }
}

TEST_F(ComponentInstantiation, ModulesThatCannotServeAreNotKept) {
    const CLSID noClassObject = Register(FullPath(kNoClassObjectModule));
    void* object = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(QXCreateInstance(noClassObject, nullptr, 0, IID_IUnknown, &object), QXINTRFC_ENTRY_POINT_MISSING);
    EXPECT_EQ(object, nullptr);
    // This module did load; the load was given back when the entry point was not found.
    EXPECT_FALSE(IsLoaded(kNoClassObjectModule));

    // A full path to a file that does not exist. The registry part succeeds, so the result is the
    // loader's failure and not QXINTRFC_NOT_FOUND.
    const CLSID missingFile = Register(qxtest::TestFile("qx_no_such_module.dll"));
    object = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(QXCreateInstance(missingFile, nullptr, 0, IID_IUnknown, &object), QXINTRFC_LOAD_LIBRARY_FAILED);
    EXPECT_EQ(object, nullptr);

    // The class is registered, but a null out-pointer is refused before the registry or the loader
    // is touched.
    EXPECT_EQ(QXCreateInstance(noClassObject, nullptr, 0, IID_IUnknown, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_FALSE(IsLoaded(kNoClassObjectModule));
}

TEST_F(ComponentInstantiation, UnusableFileIsNotFoundAndNothingIsLoaded) {
    // Three lengths around MAX_PATH, which is 260. The first, 300, does not fit at all. The second
    // is exactly 260 bytes and leaves no room for a terminator. The third is 250 + 4 = 254
    // characters and would fit alone, but leaves only 5 for the host's folder and the separator.
    const std::string overlong(300, 'f');
    const std::string unterminated(260, 'f');
    const std::string longBareName = std::string(250, 'n') + ".dll";
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no "File" at all
        // The raw bytes of the value. A terminator is there only where a row adds '\0' itself, so
        // a row can also store text without one.
        std::string bytes;
        bool componentKey;
    } cases[] = {
        {"no component key", REG_NONE, "", false},
        {"no File value", REG_NONE, "", true},
        {"File of type REG_EXPAND_SZ", REG_EXPAND_SZ, FullPath(kComponentModule) + '\0', true},
        {"File of type REG_BINARY", REG_BINARY, FullPath(kComponentModule) + '\0', true},
        {"File longer than the path buffer", REG_SZ, overlong + '\0', true},
        {"File filling the buffer without a terminator", REG_SZ, unterminated, true},
        {"empty File", REG_SZ, std::string(1, '\0'), true},
        {"bare name too long for the host folder", REG_SZ, longBareName + '\0', true},
        // Both lean on the current drive or its current folder, so neither names one file.
        {"File relative to a drive's current folder", REG_SZ, std::string("C:") + kComponentModule + '\0', true},
        {"File relative to the current drive's root", REG_SZ, std::string("\\") + kComponentModule + '\0', true},
    };
    for (const Case& c : cases) {
        const CLSID id = NewGuid();
        const std::string key = ComponentKey(GuidText(id));
        // Writing the default value creates the key, so "no File value" differs from "no component
        // key" by an existing key that lacks "File".
        if (c.componentKey) WriteString(HKEY_LOCAL_MACHINE, key, nullptr, "friendly");
        if (c.type != REG_NONE)
            WriteRaw(HKEY_LOCAL_MACHINE, key, "File", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, &object), QXINTRFC_NOT_FOUND) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        // Several rows name the real test component and are wrong only in type or form. A lookup
        // that let one of them through would reach its factory and be counted here.
        EXPECT_EQ(Counters().factoriesMade, 0) << c.what;
    }
}

// A "File" that is not a full path lies under the host executable's folder
// and nowhere else: copies planted in the current folder, on PATH or in the
// system folder are never loaded; copies beside the host, or below its
// folder, are.
TEST_F(ComponentInstantiation, RelativeFileIsLoadedFromTheHostFolderOnly) {
    using qxtest::PlantedModule;
    const std::string name = PlantedModule::UniqueName("qx_planted_component");
    // Characters 1 to 8 of the braced text are its first eight hex digits, without the brace:
    // "{1234ABCD-..." gives "qxplant-1234ABCD". The folder is thus new for each run.
    const std::string below = "qxplant-" + GuidText(NewGuid()).substr(1, 8) + "\\" + name;
    struct Case {
        const char* what;
        PlantedModule::Where where;
        // Serves twice: as the copy's place below the planted folder and as the "File" value. The
        // path is right relative to `where`, so only the folder decides whether it is found.
        std::string file;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"bare name in the current folder", PlantedModule::kCurrentFolder, name, QXINTRFC_LOAD_LIBRARY_FAILED},
        {"relative path in the current folder", PlantedModule::kCurrentFolder, "sub\\" + name,
         QXINTRFC_LOAD_LIBRARY_FAILED},
        {"bare name on PATH", PlantedModule::kOnPath, name, QXINTRFC_LOAD_LIBRARY_FAILED},
        {"bare name in the system folder", PlantedModule::kSystemFolder, name, QXINTRFC_LOAD_LIBRARY_FAILED},
        {"bare name beside the host", PlantedModule::kHostFolder, name, QXINTRFC_OK},
        {"relative path below the host's folder", PlantedModule::kHostFolder, below, QXINTRFC_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedModule planted(c.where, kComponentModule, c.file);
        ASSERT_TRUE(planted.planted());
        IUnknown* object = reinterpret_cast<IUnknown*>(0xdeadbeef);
        const QXINTRFCRESULT result =
            QXCreateInstance(Register(c.file), nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object));
        EXPECT_EQ(result, c.expected);
        // Asks for the planted copy itself, not only the result code, so a success served by some
        // other file would show up.
        EXPECT_EQ(planted.Loaded(), c.expected == QXINTRFC_OK) << planted.path();
        if (result == QXINTRFC_OK && object) {
            object->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
        QXFreeUnusedLibraries();
        // The copy is a module apart from the one the fixture holds, with its own counters and
        // settings. setCanUnloadNow_ does not reach it; it goes because its default answer allows
        // it.
        EXPECT_FALSE(planted.Loaded()) << "freed again";
    }
}

// The name joined to the host's folder reaches the loader as it stands: a
// final dot, or a dot before trailing spaces, means "no extension" to it.
// Beside the file lies a copy named with ".dll", which a name cut of its dot
// and spaces would load instead.
TEST_F(ComponentInstantiation, FileNamesKeepTheLoadersReading) {
    using qxtest::PlantedModule;
    std::string stem = PlantedModule::UniqueName("qx_named_component");
    // Cuts the 4 characters of ".dll", so that the first planted file has no extension and the
    // second has the same stem with one.
    stem.resize(stem.size() - 4);
    PlantedModule planted(PlantedModule::kHostFolder, kComponentModule, stem);
    ASSERT_TRUE(planted.planted());
    ASSERT_TRUE(planted.Add(stem + ".dll"));
    const std::string withExtension = planted.PathOf(stem + ".dll");
    for (const std::string& name : {stem + ".", stem + ". "}) {
        // Each of the two names is registered bare and as a full path, four cases in all, so
        // joining to the host's folder and passing a path through are held to the same reading.
        for (const std::string& file : {name, planted.PathOf(name)}) {
            SCOPED_TRACE("File \"" + file + "\"");
            std::string reading;
            {
                // The loader itself is asked which file it takes for this name, and the answer is
                // the expected value below. The inner scope gives this load back before
                // QXCreateInstance runs; otherwise the module would count as loaded whatever that
                // call did.
                qx::UniqueModule module(LoadLibraryA(planted.PathOf(name).c_str()));
                ASSERT_TRUE(module);
                char path[MAX_PATH] = "";
                GetModuleFileNameA(module.get(), path, MAX_PATH);
                reading = path;
            }
            ASSERT_FALSE(PlantedModule::IsLoaded(reading));
            IUnknown* object = nullptr;
            ASSERT_EQ(QXCreateInstance(Register(file), nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)),
                      QXINTRFC_OK);
            object->Release();
            EXPECT_TRUE(PlantedModule::IsLoaded(reading)) << reading;
            // The ".dll" copy may be loaded only if the loader chose it for the same name.
            EXPECT_EQ(PlantedModule::IsLoaded(withExtension), reading == withExtension) << withExtension;
            QXFreeUnusedLibraries();
        }
    }
}

// The modules a component's module imports are looked for beside it, in
// the host's folder and in the system's: a planted copy of one in the
// current folder or on PATH is never loaded into the host.
TEST_F(ComponentInstantiation, ImportsOfTheModuleAreNeverFoundThroughTheCurrentFolderOrPath) {
    using qxtest::PlantedModule;
    // Registered by full path where no copy of its import lies beside it, so the load can succeed
    // only if the import is found somewhere else.
    const CLSID inBin = Register(FullPath(kDependentModule));
    for (PlantedModule::Where where : {PlantedModule::kCurrentFolder, PlantedModule::kOnPath}) {
        SCOPED_TRACE(where == PlantedModule::kOnPath ? "import planted on PATH" : "import planted in the current folder");
        PlantedModule planted(where, kApartDependency, kDependency);
        ASSERT_TRUE(planted.planted());
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        // The dependent module exists, so this failure comes from its import: the planted copy was
        // not considered.
        EXPECT_EQ(QXCreateInstance(inBin, nullptr, 0, IID_IUnknown, &object), QXINTRFC_LOAD_LIBRARY_FAILED);
        EXPECT_FALSE(planted.Loaded()) << planted.path();
        EXPECT_FALSE(IsLoaded(kDependentModule));
    }

    // Beside the module, the import is found: the module loads (and serves no class).
    const std::string folder = "qxplant-" + GuidText(NewGuid()).substr(1, 8);
    // Both files go into one new folder below the host's, under the names the loader will look
    // for.
    PlantedModule module(PlantedModule::kHostFolder, kDependentModule, folder + "\\" + kDependentModule);
    PlantedModule dependency(PlantedModule::kHostFolder, kApartDependency, folder + "\\" + kDependency);
    ASSERT_TRUE(module.planted() && dependency.planted());
    void* object = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(QXCreateInstance(Register(folder + "\\" + kDependentModule), nullptr, 0, IID_IUnknown, &object),
              QXINTRFC_ENTRY_POINT_MISSING);
    EXPECT_FALSE(module.Loaded()) << "freed again";
}

}  // namespace

namespace {

// Registry and loader failures injected through the seam, which also counts
// every key and module the system obtains and gives back.
class InstantiationFaults : public ComponentInstantiation {};

// Each row fails the first call of one system function and names the expected result. The rows
// show which errors stay distinct: access denied is reported as such from both registry calls,
// while other registry errors become "not found".
TEST_F(InstantiationFaults, EveryFailureLeavesNothingLoadedOrOpen) {
    struct Case {
        const char* function;
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"RtlStringFromGUID", static_cast<DWORD>(E_OUTOFMEMORY), QXINTRFC_CLSID_TO_TEXT_FAILED},
        {"RegOpenKeyExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"RegQueryValueExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"RegOpenKeyExA", ERROR_OUTOFMEMORY, QXINTRFC_NOT_FOUND},
        {"RegQueryValueExA", ERROR_MORE_DATA, QXINTRFC_NOT_FOUND},
        {"GetModuleFileNameA", ERROR_INSUFFICIENT_BUFFER, QXINTRFC_NOT_FOUND},
        {"LoadLibraryExA", ERROR_MOD_NOT_FOUND, QXINTRFC_LOAD_LIBRARY_FAILED},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND, QXINTRFC_ENTRY_POINT_MISSING},
    };
    // A full path would skip GetModuleFileNameA, and that row would then inject nothing.
    const CLSID id = Register(kComponentModule);  // bare, so the join is on the path
    for (const Case& c : cases) {
        // A new seam for each row, so that neither the injected failure nor the counts carry over
        // into the next.
        qxtest::FaultSeam seam;
        seam.FailNth(c.function, 1, c.error);
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, &object), c.expected) << c.function;
        EXPECT_EQ(object, nullptr) << c.function;
        // The fixture's own load was made before the seam and is not counted, so 0 means that the
        // call under test kept nothing.
        EXPECT_EQ(seam.LoadedModules(), 0) << c.function;
        EXPECT_EQ(seam.OpenKeys(), 0) << c.function;
        EXPECT_EQ(seam.ComTexts(), 0) << c.function;
        // getCounters_ was looked up in SetUp, so the injected GetProcAddress failure does not
        // affect it.
        EXPECT_EQ(Counters().factoriesMade, 0) << c.function;
    }
}

TEST_F(InstantiationFaults, EachSuccessHoldsOneLoadUntilFreed) {
    const CLSID id = Register(FullPath(kComponentModule));
    qxtest::FaultSeam seam;
    for (int i = 0; i < 2; ++i) {
        IUnknown* object = nullptr;
        ASSERT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)), QXINTRFC_OK);
        object->Release();
    }
    EXPECT_EQ(seam.LoadedModules(), 2);
    EXPECT_EQ(seam.OpenKeys(), 0);

    // A free the platform refuses keeps its entry for a later call.
    seam.FailNth("FreeLibrary", 1, ERROR_INVALID_HANDLE);
    // Both entries are asked. The first FreeLibrary is refused and the second works, so one of the
    // two loads remains.
    QXFreeUnusedLibraries();
    EXPECT_EQ(seam.LoadedModules(), 1);
    QXFreeUnusedLibraries();
    EXPECT_EQ(seam.LoadedModules(), 0);
    // Two questions in the first pass and one in the second, for the entry that had stayed.
    EXPECT_EQ(Counters().canUnloadCalls, 3);
}

const char* gLoadedPath = nullptr;
// Owns the recorded path. The caller's text is a local buffer of QXCreateInstance and is gone by
// the time the test looks.
std::string gLoadedPathText;
DWORD gLoadFlags = 0;
decltype(&LoadLibraryExA) gOriginalLoadLibraryExA = nullptr;

// Notes the arguments and passes the call on, so the load really happens. It must have the exact
// signature of the function it replaces, which leaves globals as the only way out for what it
// notes. A later call overwrites an earlier one.
HMODULE WINAPI RecordingLoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags) {
    gLoadedPathText = path ? path : "";
    gLoadedPath = gLoadedPathText.c_str();
    gLoadFlags = flags;
    return gOriginalLoadLibraryExA(path, file, flags);
}

// Without the host's path a bare name has no folder to lie in: it is not
// handed to the loader's own search, which would look in the current folder.
TEST_F(InstantiationFaults, BareNameIsJoinedToTheHostFolderOrNotLoadedAtAll) {
    const CLSID id = Register(kComponentModule);
    for (bool hostPathFails : {false, true}) {
        SCOPED_TRACE(hostPathFails ? "host path unknown" : "host path known");
        qxtest::FaultSeam seam;
        gOriginalLoadLibraryExA = reinterpret_cast<decltype(&LoadLibraryExA)>(
            seam.Replace("LoadLibraryExA", reinterpret_cast<void*>(&RecordingLoadLibraryExA)));
        if (hostPathFails) seam.FailNth("GetModuleFileNameA", 1, ERROR_INSUFFICIENT_BUFFER);
        // Cleared in each round, because the global outlives both rounds and tests; null
        // afterwards means that the loader was never called.
        gLoadedPath = nullptr;
        IUnknown* object = nullptr;
        const QXINTRFCRESULT result =
            QXCreateInstance(id, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (hostPathFails) {
            EXPECT_EQ(result, QXINTRFC_NOT_FOUND);
            EXPECT_EQ(gLoadedPath, nullptr) << "nothing goes to the loader";
        } else {
            ASSERT_EQ(result, QXINTRFC_OK);
            object->Release();
            ASSERT_NE(gLoadedPath, nullptr);
            // Windows file names ignore case, and the host's folder may be reported in other
            // capitals. The test files lie in the host's folder, so the joined path equals
            // FullPath.
            EXPECT_STRCASEEQ(gLoadedPath, FullPath(kComponentModule).c_str());
            // These flags search the module's own folder and the default directories, which
            // include neither the current folder nor PATH.
            EXPECT_EQ(gLoadFlags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
        }
        QXFreeUnusedLibraries();
        EXPECT_EQ(seam.LoadedModules(), 0);
    }
}

// A system that predates the search flags refuses them (ERROR_INVALID_PARAMETER,
// made here through the seam): the load is made again the older way, which
// still looks beside the module first.
TEST_F(InstantiationFaults, LoaderWithoutSearchFlagsLoadsTheOlderWay) {
    const CLSID id = Register(FullPath(kComponentModule));
    qxtest::FaultSeam seam;
    gOriginalLoadLibraryExA = reinterpret_cast<decltype(&LoadLibraryExA)>(
        seam.Replace("LoadLibraryExA", reinterpret_cast<void*>(&RecordingLoadLibraryExA)));
    // Only the first attempt is refused; the second goes through to the real loader.
    seam.FailNth("LoadLibraryExA", 1, ERROR_INVALID_PARAMETER);
    gLoadedPath = nullptr;
    IUnknown* object = nullptr;
    ASSERT_EQ(QXCreateInstance(id, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)), QXINTRFC_OK);
    object->Release();
    // One refused call and one repeat. The path and flags checked below belong to the repeat,
    // since the recorder keeps the last call.
    EXPECT_EQ(seam.Calls("LoadLibraryExA"), 2);
    ASSERT_NE(gLoadedPath, nullptr);
    EXPECT_STRCASEEQ(gLoadedPath, FullPath(kComponentModule).c_str());
    // With this flag the search for imports starts in the folder of the given path. Windows
    // defines that only for a full path, hence the check above.
    EXPECT_EQ(gLoadFlags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    QXFreeUnusedLibraries();
    EXPECT_EQ(seam.LoadedModules(), 0);
}

}  // namespace
