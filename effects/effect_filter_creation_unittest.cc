#include "common/proc_address.h"
#include "registry/module_location.h"
#include "testing/effect_test_host.h"
#include "testing/fault_seam.h"
#include "testing/planted_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using ambrel::CDirectShowFilter;
using ambrel::CreateEffectFilterMessage;
using ambrel::SchemaErrorMessage;
using qxtest::FilterPtr;
using qxtest::kNullRenderer;
using qxtest::ManagerPtr;
using qxtest::NewGuid;
using qxtest::WriteRaw;
using qxtest::WriteString;

const char kModuleA[] = "qxtest_filter_a.dll";
const char kModuleB[] = "qxtest_filter_b.dll";
const char kModuleC[] = "qxtest_filter_c.dll";
// A module without filters that imports kDependency, which is built apart.
const char kDependentModule[] = "qx_dependent_module.dll";
const char kDependency[] = "qxtest_dependency.dll";
const char kApartDependency[] = "apart\\qxtest_dependency.dll";

class FilterCreation : public qxtest::EffectTestHost {
protected:
    static void AddFilterEffect(const GUID& classId, const char* className, const std::string& file) {
        if (className) WriteString(HKEY_LOCAL_MACHINE, ComponentKey(classId), "Class Name", className);
        if (!file.empty()) WriteString(HKEY_LOCAL_MACHINE, ComponentKey(classId), "File", file);
    }
    static bool Loaded(const char* module) { return GetModuleHandleA(module) != nullptr; }
    // Objects of the module's classes alive now.
    static LONG LiveObjects(const char* module) {
        HMODULE handle = GetModuleHandleA(module);
        auto count = handle ? qx::ProcAddress<LONG (*)()>(handle, "TestFilterModuleLiveObjects")
                            : nullptr;
        EXPECT_NE(count, nullptr) << module << " is not loaded";
        return count ? count() : -1;
    }
    // The one SchemaErrorMessage dispatched, and its error type.
    void ExpectOutOfMemoryReported() {
        const std::vector<std::unique_ptr<ambrel::CMessage>> dispatched = TakeDispatched();
        ASSERT_EQ(dispatched.size(), 1u);
        auto* error = dynamic_cast<SchemaErrorMessage*>(dispatched[0].get());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->GetErrorType(), 32);
    }
};

TEST_F(FilterCreation, FrameworkFilterComesFromItsModuleLoadedOnce) {
    const GUID id = NewGuid();
    AddFilterEffect(id, "CTestFilterA", BinPath(kModuleA));
    // If the module were already loaded here, the later checks that the manager brought it in and
    // let it go would prove nothing.
    ASSERT_FALSE(Loaded(kModuleA));
    // Made before the manager's block so that it outlives the manager and also counts the
    // FreeLibrary call made during its destruction.
    qxtest::FaultSeam seam;
    {
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        // Keeping the filters alive together makes three separate objects visible in the live
        // count. Declared after the manager, they are also destroyed before it should a check
        // leave the block early, while the module holding their code is still loaded.
        std::vector<FilterPtr> filters;
        for (int i = 0; i < 3; ++i) {
            filters.push_back(RequestFilter(*manager, id, "Echo"));
            ASSERT_NE(filters.back(), nullptr) << "request " << i;
            EXPECT_EQ(filters.back()->GetName(), "CTestFilterA");
            EXPECT_EQ(filters.back()->GetRefCount(), 1);
        }
        EXPECT_EQ(LiveObjects(kModuleA), 3);
        // With no filter left, only the manager can be keeping the module loaded, which is what
        // the next three checks establish.
        filters.clear();
        EXPECT_TRUE(Loaded(kModuleA)) << "the module stays loaded while the manager lives";
        EXPECT_EQ(seam.Calls("LoadLibraryExA"), 1);
        EXPECT_EQ(seam.Calls("FreeLibrary"), 0);
    }
    EXPECT_EQ(seam.Calls("FreeLibrary"), 1);
    EXPECT_EQ(seam.LoadedModules(), 0);
    EXPECT_FALSE(Loaded(kModuleA));
    EXPECT_EQ(seam.OpenKeys(), 0);
    EXPECT_EQ(seam.ComTexts(), 0);
}

// The manager is expected to tell modules apart by the exact text of "File", while Windows ignores
// case and maps the file once with two references. Both frees are therefore needed before the
// module is gone.
TEST_F(FilterCreation, TwoSpellingsOfOneFileAreTwoLoadsAndTwoFrees) {
    std::string path = BinPath(kModuleA);
    std::string upper = path;
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for a non-ASCII path character.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const GUID first = NewGuid(), second = NewGuid();
    AddFilterEffect(first, "CTestFilterA", path);
    AddFilterEffect(second, "CTestFilterA", upper);
    qxtest::FaultSeam seam;
    {
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        // The first round loads once per spelling and the second must reuse both: four requests,
        // two loads.
        for (int round = 0; round < 2; ++round) {
            EXPECT_NE(RequestFilter(*manager, first, "Echo"), nullptr);
            EXPECT_NE(RequestFilter(*manager, second, "Echo"), nullptr);
        }
        EXPECT_EQ(seam.Calls("LoadLibraryExA"), 2);
    }
    EXPECT_EQ(seam.Calls("FreeLibrary"), 2);
    EXPECT_EQ(seam.LoadedModules(), 0);
    EXPECT_FALSE(Loaded(kModuleA));
}

TEST_F(FilterCreation, ModulesOfThreeEffectsAreFreedWithTheManager) {
    const char* modules[] = {kModuleA, kModuleB, kModuleC};
    const char* classes[] = {"CTestFilterA", "CTestFilterB", "CTestFilterC"};
    GUID ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = NewGuid();
        AddFilterEffect(ids[i], classes[i], BinPath(modules[i]));
    }
    qxtest::FaultSeam seam;
    {
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Each filter is released at the end of its pass, so the check after the loop finds
            // all three modules loaded with no filter from them alive.
            FilterPtr filter = RequestFilter(*manager, ids[i], "Echo");
            ASSERT_NE(filter, nullptr) << classes[i];
            EXPECT_EQ(filter->GetName(), classes[i]);
        }
        for (const char* module : modules) EXPECT_TRUE(Loaded(module)) << module;
    }
    EXPECT_EQ(seam.Calls("FreeLibrary"), 3);
    EXPECT_EQ(seam.LoadedModules(), 0);
    for (const char* module : modules) EXPECT_FALSE(Loaded(module)) << module;
}

// Each effect names a framework class, so no DirectShow filter is tried, even
// though the identifier is a DirectShow filter COM would make.
TEST_F(FilterCreation, FrameworkFilterFailuresGiveReplyWithoutFilter) {
    struct Case {
        const char* what;
        const char* className;
        std::optional<std::string> file;
        DWORD fileType;
    } cases[] = {
        {"no File value", "CTestFilterA", std::nullopt, REG_SZ},
        {"empty File value", "CTestFilterA", "", REG_SZ},
        {"class the framework does not know", "NoSuchClass", BinPath(kModuleA), REG_SZ},
        {"component that is no filter", "CNotAFilterA", BinPath(kModuleA), REG_SZ},
        {"filter whose construction raises", "CThrowingFilterA", BinPath(kModuleA), REG_SZ},
        {"module that does not exist", "CTestFilterA", BinPath("qxtest_no_such_module.dll"), REG_SZ},
        {"File of another type", "CTestFilterA", BinPath(kModuleA), REG_EXPAND_SZ},
        {"File too long for its buffer", "CTestFilterA", std::string(260, 'f'), REG_SZ},
    };
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    qxtest::FaultSeam seam;
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ComponentKey(kNullRenderer).c_str());
        AddFilterEffect(kNullRenderer, c.className, "");
        if (c.file)
            WriteRaw(HKEY_LOCAL_MACHINE, ComponentKey(kNullRenderer), "File", c.fileType, c.file->c_str(),
                     static_cast<DWORD>(c.file->size() + 1));
        bool replied = false;
        EXPECT_EQ(RequestFilter(*manager, kNullRenderer, "Echo", &replied), nullptr) << c.what;
        EXPECT_TRUE(replied) << c.what;
    }
    EXPECT_EQ(seam.Calls("CoCreateInstance"), 0);
    EXPECT_EQ(seam.OpenKeys(), 0);
    // The component that is no filter was released, not dropped; the module
    // stays loaded for the manager's lifetime.
    EXPECT_EQ(LiveObjects(kModuleA), 0);
    EXPECT_TRUE(TakeDispatched().empty());
}

// The effect names a missing module, and each of the two requests must try the load afresh. A file
// that appears later can then be picked up without a new manager.
TEST_F(FilterCreation, ModuleThatFailedToLoadIsTriedAgain) {
    const GUID id = NewGuid();
    AddFilterEffect(id, "CTestFilterA", BinPath("qxtest_no_such_module.dll"));
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    qxtest::FaultSeam seam;
    EXPECT_EQ(RequestFilter(*manager, id, "Echo"), nullptr);
    EXPECT_EQ(RequestFilter(*manager, id, "Echo"), nullptr);
    EXPECT_EQ(seam.Calls("LoadLibraryExA"), 2) << "nothing was cached for the failed load";
    EXPECT_EQ(seam.LoadedModules(), 0);
}

// A bare "File" is looked for where the loader's safe search looks: beside
// the host and in the system folder (where shared filter packs install),
// never in the current folder or on PATH. A relative path with a folder in
// it lies under the host's folder.
TEST_F(FilterCreation, FileIsLoadedFromTheApplicationAndSystemFoldersOnly) {
    using qxtest::PlantedModule;
    const std::string name = PlantedModule::UniqueName("qxtest_planted_filter");
    const std::string below = "qxplant-" + qxtest::GuidText(NewGuid()).substr(1, 8) + "\\" + name;
    struct Case {
        const char* what;
        PlantedModule::Where where;
        std::string file;
        bool loads;
    } cases[] = {
        {"bare name in the current folder", PlantedModule::kCurrentFolder, name, false},
        {"relative path in the current folder", PlantedModule::kCurrentFolder, "sub\\" + name, false},
        {"bare name on PATH", PlantedModule::kOnPath, name, false},
        {"bare name beside the host", PlantedModule::kHostFolder, name, true},
        {"relative path below the host's folder", PlantedModule::kHostFolder, below, true},
        {"bare name in the system folder", PlantedModule::kSystemFolder, name, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantedModule planted(c.where, kModuleC, c.file);
        ASSERT_TRUE(planted.planted());
        // What tools are told the search finds, without loading anything.
        char located[MAX_PATH] = "";
        if (qx::IsBareModuleName(c.file.c_str())) {
            EXPECT_EQ(qx::LocateBySafeSearch(c.file.c_str(), located), c.loads);
            if (c.loads) {
                EXPECT_EQ(_stricmp(located, planted.path().c_str()), 0) << located;
            }
        }
        const GUID id = NewGuid();
        AddFilterEffect(id, "CTestFilterC", c.file);
        {
            ManagerPtr manager = CreateManager();
            ASSERT_NE(manager, nullptr);
            FilterPtr filter = RequestFilter(*manager, id, "Echo");
            EXPECT_EQ(filter != nullptr, c.loads);
            EXPECT_EQ(planted.Loaded(), c.loads) << planted.path();
        }
        EXPECT_FALSE(planted.Loaded()) << "freed with the manager";
    }
}

// The path of the module the loader itself loads for `file`, searching the
// safe way; empty when it loads none.
std::string LoaderReading(const std::string& file) {
    qx::UniqueModule module(LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
    char path[MAX_PATH] = "";
    if (module) GetModuleFileNameA(module.get(), path, MAX_PATH);
    return path;
}

// A "File" reaches the loader as it stands: a final dot, or a dot before
// trailing spaces, means "no extension" to it, as a bare name and as a full
// path alike. Beside the file lies a copy named with ".dll", which a name
// cut of its dot and spaces would load instead.
TEST_F(FilterCreation, FileNamesKeepTheLoadersReading) {
    using qxtest::PlantedModule;
    std::string stem = PlantedModule::UniqueName("qxtest_named_filter");
    stem.resize(stem.size() - 4);
    PlantedModule planted(PlantedModule::kHostFolder, kModuleC, stem);
    ASSERT_TRUE(planted.planted());
    ASSERT_TRUE(planted.Add(stem + ".dll"));
    const std::string withExtension = planted.PathOf(stem + ".dll");
    for (const std::string& file : {stem + ".", stem + ". ", planted.path() + ".", planted.path() + ". "}) {
        SCOPED_TRACE("File \"" + file + "\"");
        const std::string reading = LoaderReading(file);
        ASSERT_FALSE(reading.empty());
        ASSERT_FALSE(PlantedModule::IsLoaded(reading));
        const GUID id = NewGuid();
        AddFilterEffect(id, "CTestFilterC", file);
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_NE(RequestFilter(*manager, id, "Echo"), nullptr);
        EXPECT_TRUE(PlantedModule::IsLoaded(reading)) << reading;
        EXPECT_EQ(PlantedModule::IsLoaded(withExtension), reading == withExtension) << withExtension;
    }
}

// A module found by its bare name has its own imports looked for the safe
// way too: a copy of one planted in the current folder or on PATH is never
// loaded, and neither is the module that needs it.
TEST_F(FilterCreation, ImportsOfAModuleFoundByItsNameAreNotFoundThroughTheCurrentFolderOrPath) {
    using qxtest::PlantedModule;
    for (PlantedModule::Where where : {PlantedModule::kCurrentFolder, PlantedModule::kOnPath}) {
        SCOPED_TRACE(where == PlantedModule::kOnPath ? "import planted on PATH" : "import planted in the current folder");
        PlantedModule planted(where, kApartDependency, kDependency);
        ASSERT_TRUE(planted.planted());
        const GUID id = NewGuid();
        AddFilterEffect(id, "CTestFilterA", kDependentModule);
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(RequestFilter(*manager, id, "Echo"), nullptr);
        EXPECT_FALSE(planted.Loaded()) << planted.path();
        EXPECT_FALSE(Loaded(kDependentModule));
    }
}

decltype(&LoadLibraryExA) gLoadLibraryExA = nullptr;

// A loader that predates the search flags: it refuses them.
HMODULE WINAPI LoaderWithoutSearchFlags(LPCSTR file, HANDLE reserved, DWORD flags) {
    const DWORD searchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (flags & searchFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return gLoadLibraryExA(file, reserved, flags);
}

// There a bare name is still looked for beside the host and in the system
// folder only, each by its full path: a copy in the current folder is not
// loaded, the one in the system folder is.
TEST_F(FilterCreation, LoaderWithoutSearchFlagsStillLooksInTheSafeFoldersOnly) {
    using qxtest::PlantedModule;
    const std::string name = PlantedModule::UniqueName("qxtest_older_loader_filter");
    PlantedModule installed(PlantedModule::kSystemFolder, kModuleC, name);
    PlantedModule planted(PlantedModule::kCurrentFolder, kModuleC, name);
    ASSERT_TRUE(installed.planted() && planted.planted());
    const GUID id = NewGuid();
    AddFilterEffect(id, "CTestFilterC", name);
    {
        qxtest::FaultSeam seam;
        gLoadLibraryExA = reinterpret_cast<decltype(&LoadLibraryExA)>(
            seam.Replace("LoadLibraryExA", reinterpret_cast<void*>(&LoaderWithoutSearchFlags)));
        ManagerPtr manager = CreateManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_NE(RequestFilter(*manager, id, "Echo"), nullptr);
        EXPECT_TRUE(installed.Loaded()) << installed.path();
        EXPECT_FALSE(planted.Loaded()) << planted.path();
    }
    EXPECT_FALSE(installed.Loaded());
}

// The text fails only when memory runs out, which Wine cannot be made to do
// on request: the seam fails it instead.
TEST_F(FilterCreation, ClassIdentifierWithoutTextGivesReplyWithoutFilter) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    qxtest::FaultSeam seam;
    seam.FailNth("RtlStringFromGUID", 1, static_cast<DWORD>(E_OUTOFMEMORY));
    bool replied = false;
    // COM would make this one, so a filter in the reply would show a way taken without the text.
    EXPECT_EQ(RequestFilter(*manager, kNullRenderer, "Echo", &replied), nullptr);
    EXPECT_TRUE(replied);
    EXPECT_EQ(seam.Calls("RtlStringFromGUID"), 1);
    EXPECT_EQ(seam.Calls("RegOpenKeyExA"), 0) << "no key path was built";
    EXPECT_EQ(seam.Calls("CoCreateInstance"), 0);
    EXPECT_TRUE(TakeDispatched().empty());
}

TEST_F(FilterCreation, UnreadableClassNameTakesTheDirectShowWay) {
    struct Case {
        const char* what;
        // REG_NONE is not written to the registry here; it marks the case in which the component
        // key stays absent.
        DWORD type;
        std::string className;
    } cases[] = {
        {"no component key", REG_NONE, ""},
        {"Class Name of another type", REG_EXPAND_SZ, "CTestFilterA"},
        {"Class Name too long for its buffer", REG_SZ, std::string(260, 'c')},
    };
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ComponentKey(kNullRenderer).c_str());
        if (c.type != REG_NONE) {
            WriteRaw(HKEY_LOCAL_MACHINE, ComponentKey(kNullRenderer), "Class Name", c.type, c.className.c_str(),
                     static_cast<DWORD>(c.className.size() + 1));
            // The module path is valid, so "File" gives no reason to avoid the framework way. Only
            // the unreadable "Class Name" can account for a DirectShow filter.
            WriteString(HKEY_LOCAL_MACHINE, ComponentKey(kNullRenderer), "File", BinPath(kModuleA));
        }
        FilterPtr filter = RequestFilter(*manager, kNullRenderer, "Echo");
        // The cast also gives null when there is no filter at all, so one check covers both a
        // missing filter and one of the wrong kind.
        EXPECT_NE(dynamic_cast<CDirectShowFilter*>(filter.get()), nullptr) << c.what;
    }
    EXPECT_FALSE(Loaded(kModuleA)) << "no filter module is loaded on the DirectShow way";
}

TEST_F(FilterCreation, StockDirectShowFilterIsWrappedUnderTheRequestedName) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    CreateEffectFilterMessage request;
    request.SetEffect("Null Renderer Effect", kNullRenderer);
    // Calls the receiver directly because the reply object itself is examined below. The caller
    // owns the reply, while the request stays a local of the test.
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&request));
    auto* answer = dynamic_cast<CreateEffectFilterMessage*>(reply.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer, &request);
    FilterPtr filter(answer->GetFilter());

    auto* wrapper = dynamic_cast<CDirectShowFilter*>(filter.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetName(), "Null Renderer Effect");
    // The reply is still alive here, so a count of one shows that it holds no counted reference
    // beside the one the test took over.
    EXPECT_EQ(wrapper->GetRefCount(), 1);
    CLSID made = GUID_NULL;
    ASSERT_EQ(wrapper->GetBaseFilter()->GetClassID(&made), S_OK);
    EXPECT_TRUE(IsEqualCLSID(made, kNullRenderer));

    // The reply does not repeat the request, and the request is unchanged.
    std::string name = "untouched";
    GUID classId;
    answer->GetEffect(name, classId);
    EXPECT_EQ(name, "");
    request.GetEffect(name, classId);
    EXPECT_EQ(name, "Null Renderer Effect");
    EXPECT_EQ(request.GetFilter(), nullptr);
}

TEST_F(FilterCreation, ClassKnownToNeitherGivesReplyWithoutFilter) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    bool replied = false;
    // A new identifier has neither a component key nor a COM registration, so both ways fail, yet
    // a reply must still come. A null message, below, gets no reply at all.
    EXPECT_EQ(RequestFilter(*manager, NewGuid(), "Echo", &replied), nullptr);
    EXPECT_TRUE(replied);
    EXPECT_EQ(manager->CreateEffectFilterMessageHandler(nullptr), nullptr);
}

TEST_F(FilterCreation, OutOfMemoryWithoutAnErrorMessageFactoryDispatchesNothing) {
    // A host that sets itself up by hand, with a sink but no factory for the error report.
    EndHostSetup();
    std::vector<std::unique_ptr<ambrel::CMessage>> dispatched;
    ambrel::SetMessageSink(
        [](ambrel::CComponent*, ambrel::CMessage* message, void* context) {
            static_cast<std::vector<std::unique_ptr<ambrel::CMessage>>*>(context)->emplace_back(message);
        },
        &dispatched);
    ambrel::CComponent host("ByHand");
    ManagerPtr manager(dynamic_cast<ambrel::CEffectManager*>(host.CreateObject("CEffectManager")));
    ASSERT_NE(manager, nullptr);
    {
        qxtest::RefuseNthAllocation refuse(1);
        CreateEffectFilterMessage request;
        request.SetEffect("Echo", NewGuid());
        std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&request));
        EXPECT_EQ(reply, nullptr);
    }
    manager.reset();
    ambrel::SetMessageSink(nullptr, nullptr);
    EXPECT_TRUE(dispatched.empty());
}

// A DirectShow filter of a COM server of the tests, which counts the
// references held on its filters.
class CountedFilterCreation : public FilterCreation {
protected:
    void SetUp() override {
        FilterCreation::SetUp();
        // Held here so the counters stay readable whatever COM does with the server.
        server_.reset(LoadLibraryA(BinPath("qxtest_counting_filter.dll").c_str()));
        ASSERT_TRUE(server_);
        references_ = qx::ProcAddress<LONG (*)()>(server_.get(), "CountingFilterReferences");
        alive_ = qx::ProcAddress<LONG (*)()>(server_.get(), "CountingFilterAlive");
        ASSERT_NE(references_, nullptr);
        ASSERT_NE(alive_, nullptr);
    }

    // Registered in the real machine hive before the sandbox redirects it.
    qxtest::ScopedComClass comClass_{BinPath("qxtest_counting_filter.dll")};
    qx::UniqueModule server_;
    // Both pointers lead into the module held by server_ and are valid only as long as it is.
    LONG (*references_)() = nullptr;
    LONG (*alive_)() = nullptr;
};

TEST_F(CountedFilterCreation, WrapperHoldsTheOnlyReferenceAndOneComponentReference) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    FilterPtr filter = RequestFilter(*manager, comClass_.classId(), "Counted");
    auto* wrapper = dynamic_cast<CDirectShowFilter*>(filter.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetName(), "Counted");
    EXPECT_EQ(references_(), 1) << "the manager released its own interface once";
    EXPECT_EQ(wrapper->GetRefCount(), 1) << "the manager raised the component count by one";
    // Dropping the wrapper must release the COM filter too: the first counter shows no reference
    // left, the second no object.
    filter.reset();
    EXPECT_EQ(references_(), 0);
    EXPECT_EQ(alive_(), 0);
}

TEST_F(CountedFilterCreation, OutOfMemoryIsReportedAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        int refusedAllocation;
        bool registered;
    } cases[] = {
        {"wrapping the DirectShow filter", 1, true},
        {"making the reply after the filter", 2, true},
        {"making the reply without a filter", 1, false},
    };
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    for (const Case& c : cases) {
        TakeDispatched();
        bool replied = true;
        {
            qxtest::RefuseNthAllocation refuse(c.refusedAllocation);
            FilterPtr filter =
                RequestFilter(*manager, c.registered ? comClass_.classId() : NewGuid(), "Counted", &replied);
            EXPECT_EQ(filter, nullptr) << c.what;
        }
        EXPECT_FALSE(replied) << c.what;
        ExpectOutOfMemoryReported();
        EXPECT_EQ(references_(), 0) << c.what;
        EXPECT_EQ(alive_(), 0) << c.what;
    }
}

TEST_F(CountedFilterCreation, FailureWhileReportingOutOfMemoryPassesToTheCaller) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    ambrel::SetAllocationGate([](std::size_t, void*) { return false; }, nullptr);
    CreateEffectFilterMessage request;
    request.SetEffect("Counted", comClass_.classId());
    EXPECT_THROW(manager->MessageReceiver(&request), std::bad_alloc);
    ambrel::SetAllocationGate(nullptr, nullptr);
    EXPECT_TRUE(TakeDispatched().empty());
    EXPECT_EQ(references_(), 0);
}

// By the time the reply turns out to be of the wrong class the DirectShow filter has already been
// made. It cannot be handed over, so the counters must show that the manager released it.
TEST_F(CountedFilterCreation, ReplyOfAnotherClassReleasesTheFilter) {
    ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    // A later factory of that name hides the module's own.
    ambrel::ObjectFactoryClass<SchemaErrorMessage> impostor("CreateEffectFilterMessage", "Message", false, 0, 0, "",
                                                            "");
    bool replied = true;
    EXPECT_EQ(RequestFilter(*manager, comClass_.classId(), "Counted", &replied), nullptr);
    EXPECT_FALSE(replied);
    EXPECT_EQ(references_(), 0);
    EXPECT_EQ(alive_(), 0);
}

}  // namespace
