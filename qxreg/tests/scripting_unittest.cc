// What scripts and installers rely on: JSON output, export and import as a
// backup that restores, refusals that write nothing, output that cannot be
// written counted as a failure, and registry text that cannot rewrite the
// terminal.
#include "qxreg/output/json_document.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/tests/tool_fixture.h"
#include "testing/registry_sandbox.h"

#include <sddl.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

using NtSetValueKeyFn = LONG(WINAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);
using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
using NtCreateKeyFn = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);

// ntdll.dll is loaded in every Windows process, so GetModuleHandleA is enough and there is no
// reference to release. A name it does not export gives a null pointer. The cast through void*
// avoids the compiler's warning about converting between unrelated function types.
template <typename Function>
Function NtFunction(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// A value whose name is the wide text `name` of `length` characters, a NUL
// inside allowed: only the native call can write one.
void WriteCountedName(HKEY root, const std::string& path, const wchar_t* name, USHORT length,
                      const std::wstring& text) {
    qx::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    auto setValue = NtFunction<NtSetValueKeyFn>("NtSetValueKey");
    ASSERT_TRUE(setValue);
    // The lengths in a UNICODE_STRING are bytes, not characters, and no terminator marks the end:
    // a NUL name of length 1 is passed as 2 bytes. The const_cast is needed because the structure
    // has no const form; the name is only read.
    UNICODE_STRING counted{static_cast<USHORT>(length * 2), static_cast<USHORT>(length * 2),
                           const_cast<wchar_t*>(name)};
    ASSERT_EQ(setValue(key.get(), &counted, 0, REG_SZ, text.c_str(), static_cast<ULONG>((text.size() + 1) * 2)), 0);
}

void WriteWideText(HKEY root, const std::string& path, const wchar_t* name, const std::wstring& text) {
    qx::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Adds temporary files with clean-up, a way to run the tool on a chosen stdout handle, and a
// seeded registry with its export as text. SetUp seeds nothing: a test calls SeedRegistry when it
// wants the records.
class QxregScripting : public QxregTool {
protected:
    void SetUp() override {
        QxregTool::SetUp();
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        // The GUID keeps test processes that run at the same time from sharing files. GetTempPathA
        // returns the folder with its trailing backslash, so the name is appended directly.
        prefix_ = std::string(folder) + "qxreg-scripting-" + GuidText(NewGuid());
    }
    void TearDown() override {
        for (const std::string& file : files_) DeleteFileA(file.c_str());
        QxregTool::TearDown();
    }

    // A file of this test's own, removed afterwards.
    std::string TempFile(const std::string& name) {
        // The path is recorded before any file exists, so clean-up also covers a test that stops
        // half way. The same name gives the same path again: the loop over bad files reuses
        // bad.json that way.
        files_.push_back(prefix_ + "-" + name);
        return files_.back();
    }

    // qxreg.exe with stdout on `out` (inheritable); stderr is returned.
    DWORD RunWithStdout(const std::vector<std::string>& arguments, HANDLE out, std::string& err) {
        // A child gets a handle only if the handle is marked inheritable and CreateProcessA is
        // told to inherit. This covers the two handles opened here; out has to be inheritable when
        // it is passed in.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const std::string errPath = TempFile("stderr.txt");
        qx::UniqueKernelHandle errFile(
            CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
        // STARTF_USESTDHANDLES replaces all three standard handles at once, so stdin needs one as
        // well. Reading from NUL ends at once, so the tool cannot wait for a keyboard.
        qx::UniqueKernelHandle input(
            CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = input.get();
        start.hStdOutput = out;
        start.hStdError = errFile.get();
        // Only the program path is quoted. The arguments are joined with bare spaces, so this
        // helper takes words that hold no spaces or quotes.
        std::string line = "\"" + BinFile("qxreg.exe") + "\"";
        for (const std::string& argument : arguments) line += " " + argument;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process));
        qx::UniqueKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
        // After a minute the wait gives up and the test fails, but the function still returns: the
        // exit code is then 259, the value Windows reports for a process that still runs.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        errFile.reset();
        err = ReadFile(errPath);
        return exitCode;
    }

    // Three components the way registration and the settings leave them,
    // with values of every kind export has to keep exactly.
    void SeedRegistry() {
        // The first component has every optional part, the second only a name and a file, so tests
        // can see both a value and its absence.
        const std::string a = ComponentKey(idA_), b = ComponentKey(idB_);
        WriteString(machine(), a, nullptr, "Alpha Effect");
        WriteString(machine(), a, "File", "C:\\Effects\\alpha.dll");
        WriteString(machine(), a, "Class Name", "CAlphaFilter");
        WriteDword(machine(), a, "RefCount", 2);
        // Three bytes, "abc", with no terminator, as some programs leave a REG_SZ. Export has to
        // keep these bytes and not a repaired string.
        WriteRaw(machine(), a, "Unterminated", REG_SZ, "abcd", 3);
        // Nine bytes: four for each string with its NUL, and the literal's own NUL as the empty
        // string that ends the list.
        WriteRaw(machine(), a, "Multi", REG_MULTI_SZ, "one\0two\0", 9);
        const unsigned long long big = 0x123456789ull;
        WriteRaw(machine(), a, "Big", REG_QWORD, &big, sizeof big);
        WriteRaw(machine(), a, "Blob", REG_BINARY, "\x00\x01\xfe", 3);
        WriteRaw(machine(), a, "Nothing", REG_NONE, nullptr, 0);
        const GUID object = NewGuid();
        WriteRaw(machine(), a + "\\Object ID Map", "Preset", REG_BINARY, &object, sizeof object);
        WriteString(machine(), a + "\\Object\\" + GuidText(object) + "\\User Settings\\Default Client", "Level", "7");
        WriteWideText(machine(), b, nullptr, L"\u00c9cho \u65e5\u672c");
        WriteString(machine(), b, "File", "beta.dll");
        WriteString(machine(), CategoryEntry(kEffectCategory, idA_), nullptr, "Alpha Effect");
        WriteString(machine(), CategoryEntry(kEffectCategory, idB_), nullptr, "");
        WriteRaw(user(), a + "\\Object ID Map", "Mine", REG_BINARY, &object, sizeof object);
    }

    // A failed export is recorded as a test failure but its text is still returned, since ASSERT_
    // cannot be used in a function that returns a value. Callers compare the whole text, so the
    // order and spacing of an export count.
    std::string Export(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"export", "--json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0u) << run;
        return run.out;
    }

    const std::string idA_ = GuidText(NewGuid()), idB_ = GuidText(NewGuid());

private:
    std::string prefix_;
    std::vector<std::string> files_;
};

qxreg::JsonNode Parsed(const std::string& text) {
    qxreg::JsonNode root;
    std::string error;
    EXPECT_TRUE(qxreg::ParseJson(text, root, error)) << error << "\n" << text;
    EXPECT_TRUE(qxreg::IsValidUtf8(text));
    return root;
}

std::vector<std::string> KeysOf(const qxreg::JsonNode& node) { return node.keys; }

TEST_F(QxregScripting, ListAndShowAsJson) {
    SeedRegistry();
    ToolRun run = Run({"list", kEffectCategory, "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    qxreg::JsonNode list = Parsed(run.out);
    // The comparison is exact: a member that is added, dropped or moved fails here, because
    // scripts read this layout. Numbers are compared as text, the form in which the parsed node
    // gives them.
    EXPECT_EQ(KeysOf(list), (std::vector<std::string>{"version", "command", "view", "category", "components"}));
    EXPECT_EQ(list.Member("version")->text, "1");
    EXPECT_EQ(list.Member("view")->text, kViewBits);
    ASSERT_EQ(list.Member("components")->items.size(), 2u) << run;
    EXPECT_NE(run.out.find("{\"class_id\": \"" + idA_ + "\", \"friendly_name\": \"Alpha Effect\", \"error\": null}"),
              std::string::npos)
        << run;

    run = Run({"show", idA_, "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    qxreg::JsonNode show = Parsed(run.out);
    EXPECT_EQ(KeysOf(show), (std::vector<std::string>{"version", "command", "view", "class_id", "friendly_name", "file",
                                                      "file_resolves_to", "file_exists", "class_name", "ref_count",
                                                      "categories", "properties", "object_maps"}));
    EXPECT_EQ(show.Member("friendly_name")->text, "Alpha Effect");
    EXPECT_EQ(show.Member("file_exists")->kind, qxreg::JsonNode::kBool);
    EXPECT_FALSE(show.Member("file_exists")->boolean);
    EXPECT_EQ(show.Member("ref_count")->text, "2");
    EXPECT_EQ(show.Member("categories")->items.at(0).text, kEffectCategory);
    // The component holds nine values. The default name, File, Class Name and RefCount have
    // members of their own, which leaves Unterminated, Multi, Big, Blob and Nothing.
    EXPECT_EQ(show.Member("properties")->items.size(), 5u) << run;
    EXPECT_NE(run.out.find("{\"name\": \"Big\", \"type\": \"REG_QWORD\", \"data\": 4886718345}"), std::string::npos)
        << run;
    EXPECT_EQ(show.Member("object_maps")->Member("machine")->items.at(0).Member("name")->text, "Preset");

    // This component has no class name, no count and no object map for the user. Each is still
    // present in the document, as null, so a script can read the member without testing for it.
    run = Run({"show", idB_, "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    show = Parsed(run.out);
    EXPECT_EQ(show.Member("class_name")->kind, qxreg::JsonNode::kNull);
    EXPECT_EQ(show.Member("ref_count")->kind, qxreg::JsonNode::kNull);
    EXPECT_EQ(show.Member("object_maps")->Member("user")->kind, qxreg::JsonNode::kNull);
}

TEST_F(QxregScripting, DoctorFindingsAsJsonWithCodeComponentAndRemedy) {
    // The name is set and the file is one the tests bring along, so the zero count is the only
    // fault of this component. The category entry is the second fault, and it has no component to
    // belong to.
    WriteString(machine(), ComponentKey(idA_), nullptr, "Counted Wrong");
    WriteString(machine(), ComponentKey(idA_), "File", BinFile("qxreg_component.dll"));
    WriteDword(machine(), ComponentKey(idA_), "RefCount", 0);
    WriteString(machine(), CategoryEntry(kEffectCategory, "not-a-class-id"), nullptr, "");

    ToolRun run = Run({"doctor", "--json"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    qxreg::JsonNode doctor = Parsed(run.out);
    EXPECT_EQ(KeysOf(doctor), (std::vector<std::string>{"version", "command", "view", "findings", "summary"}));
    std::vector<std::string> codes;
    for (const qxreg::JsonNode& finding : doctor.Member("findings")->items) {
        EXPECT_EQ(KeysOf(finding), (std::vector<std::string>{"code", "component", "subject", "problem", "remedy"}));
        EXPECT_FALSE(finding.Member("remedy")->text.empty()) << run;
        codes.push_back(finding.Member("code")->text);
        if (finding.Member("code")->text == "ref-count-zero") {
            EXPECT_EQ(finding.Member("component")->text, idA_);
        }
        if (finding.Member("code")->text == "category-entry-not-class-id") {
            EXPECT_EQ(finding.Member("component")->kind, qxreg::JsonNode::kNull);
        }
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"category-entry-not-class-id", "ref-count-zero"})) << run;
    EXPECT_EQ(doctor.Member("summary")->Member("problems")->text, "2");

    // A clean registry: no findings, exit 0, still a document.
    RegDeleteTreeA(machine(), kVendorKey.c_str());
    run = Run({"doctor", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_TRUE(Parsed(run.out).Member("findings")->items.empty()) << run;
}

TEST_F(QxregScripting, ExportRemoveImportExportGivesTheSameFile) {
    SeedRegistry();
    const std::string machineFile = TempFile("machine.json"), userFile = TempFile("user.json");
    // Both texts are taken before anything is removed. They serve twice, as the backup to import
    // and as the text the final exports must equal byte for byte.
    const std::string machineBefore = Export(), userBefore = Export({"--user"});
    WriteFile(machineFile, machineBefore);
    WriteFile(userFile, userBefore);
    EXPECT_NE(userBefore.find("\"name\": \"Mine\""), std::string::npos) << userBefore;
    EXPECT_EQ(userBefore.find("Alpha Effect"), std::string::npos) << "the user tree only\n" << userBefore;

    // Removed the way an uninstall does, and the per-user tree by hand.
    for (const std::string& id : {idA_, idB_}) {
        ToolRun run = Run({"unregister", "--clsid", id, "--category", kEffectCategory});
        ASSERT_EQ(run.exitCode, 0u) << run;
    }
    // This component was seeded with RefCount 2: the loop lowered it to 1, and this run removes
    // it. The other has no count and went with its first removal.
    ToolRun run = Run({"unregister", "--clsid", idA_, "--category", kEffectCategory});  // the second count
    ASSERT_EQ(run.exitCode, 0u) << run;
    ASSERT_FALSE(KeyExists(machine(), kVendorKey));
    ASSERT_EQ(RegDeleteTreeA(user(), kVendorKey.c_str()), ERROR_SUCCESS);

    run = Run({"import", machineFile});
    ASSERT_EQ(run.exitCode, 0u) << run;
    // The 13 keys are the vendor key, Category and Component Installed, the category with its two
    // entries, the two components, and five keys below the first one: its object map, Object, the
    // object's GUID, User Settings and Default Client. The 15 values are nine on the first
    // component, one in its object map, one setting, two on the second component and two category
    // entries.
    EXPECT_NE(run.out.find(": 13 keys created, 15 values set, 0 values already as in the file" + kViewNote + "."), std::string::npos)
        << run;
    // As PowerShell's ">" would have written it: UTF-16 with a byte order mark.
    const std::wstring wide = qxreg::WideFromUtf8(userBefore);
    // The wide characters are copied as they lie in memory, low byte first, which is what the mark
    // FF FE announces. The size is doubled to count bytes, and no terminator is written.
    WriteFile(userFile, "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    run = Run({"import", userFile, "--user"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(Export(), machineBefore);
    EXPECT_EQ(Export({"--user"}), userBefore);

    // Again: nothing left to do.
    run = Run({"import", machineFile});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("0 keys created, 0 values set"), std::string::npos) << run;
}

TEST_F(QxregScripting, DryRunShowsWhatWouldChangeAndWritesNothing) {
    SeedRegistry();
    const std::string file = TempFile("backup.json");
    WriteFile(file, Export());
    // Two differences from the backup: a value that was changed and a component that is missing.
    // That gives one key to create and three values to set, RefCount on the first component and
    // the default name and File on the second.
    WriteDword(machine(), ComponentKey(idA_), "RefCount", 5);
    RegDeleteTreeA(machine(), ComponentKey(idB_).c_str());
    const std::string changed = Export();

    ToolRun run = Run({"import", file, "--dry-run"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    const std::string root = "HKEY_LOCAL_MACHINE\\" + kComponentRoot;
    // A tilde marks a value that exists with other data, and shows the old data too; a plus marks
    // what is missing. The last two strings are wrapped in std::string because the braced list
    // needs one element type.
    for (const std::string& line : {
             "~ value  " + root + "\\" + idA_ +
                 "  \"RefCount\" = REG_DWORD 2 (0x00000002)  (now REG_DWORD 5 (0x00000005))\n",
             "+ key    " + root + "\\" + idB_ + "\n",
             "+ value  " + root + "\\" + idB_ + "  \"File\" = REG_SZ \"beta.dll\"\n",
             std::string("1 key to create, 3 values to set"),
             std::string("Nothing was written (--dry-run)."),
         })
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run;
    EXPECT_EQ(Export(), changed);
}

TEST_F(QxregScripting, AWriteThatFailsStopsTheImportAndSaysHowFarItCame) {
    SeedRegistry();
    const std::string file = TempFile("backup.json");
    WriteFile(file, Export());
    // The category entries come first in the file, the component keys after them.
    RegDeleteTreeA(machine(), CategoryEntry(kEffectCategory, idB_).c_str());
    WriteDword(machine(), ComponentKey(idA_), "RefCount", 5);
    // Readable, not writable (and its access can be given back).
    SetKeyAccess(machine(), ComponentKey(idA_), "D:(A;;KRWDSD;;;WD)");

    ToolRun run = Run({"import", file});
    // The restricted access kept the right to change the key's access list, and that is what lets
    // this call succeed. It runs before the checks, so the key is open again however they turn
    // out.
    SetKeyAccess(machine(), ComponentKey(idA_), "D:(A;;KA;;;WD)");
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find("cannot open HKEY_LOCAL_MACHINE\\" + ComponentKey(idA_) + ": error 5"), std::string::npos)
        << run;
    // The deleted category entry is the one key, and its empty default value the one value. There
    // is no rollback: the counts tell the user how far the tree has been changed.
    EXPECT_NE(run.err.find("(stopped after 1 key created, 1 value set, "), std::string::npos) << run;
    EXPECT_TRUE(KeyExists(machine(), CategoryEntry(kEffectCategory, idB_))) << "what was written before stays";
    EXPECT_EQ(qxtest::ReadDword(machine(), ComponentKey(idA_), "RefCount"), 5u);
}

TEST_F(QxregScripting, AFileNamingAnyOtherKeyOrMalformedIsRefusedWhole) {
    SeedRegistry();
    const std::string good = Export();
    // With this component missing, an accepted file would have something to write. Otherwise an
    // import that ignored the fault would leave the registry as it was and pass unnoticed.
    RegDeleteTreeA(machine(), ComponentKey(idB_).c_str());
    const std::string before = Export();
    // The faults come after keys that are fine (the components sort after
    // "Category"), so writing as it read would have written those.
    auto replaced = [&](const std::string& from, const std::string& to) {
        // Works on a copy of the good export and changes the last match only. A search text that
        // is not found is reported, and the case then runs on the unchanged file, which is not
        // refused, so it fails as well.
        std::string text = good;
        std::size_t at = text.rfind(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string lastValue = "{\"name\": \"File\", \"type\": \"REG_SZ\", \"data\": \"beta.dll\"}";
    // A chain of keys below the last component, which holds no subkeys: at
    // 510 its deepest key is 512 levels below the vendor key, as deep as the
    // registry nests keys and the library's tree functions go.
    auto chainBelow = [&](int levels) {
        std::string chain;
        // Built from the inside out: each pass wraps what is there in one more key named d, so two
        // levels give a d that holds a d, and the innermost has no subkeys.
        for (int i = 0; i < levels; ++i) chain = "{\"name\": \"d\", \"values\": [], \"subkeys\": [" + chain + "]}";
        std::string text = good;
        const std::string subkeys = "\"subkeys\": [";
        // The first "subkeys" after the File value belongs to the same component, and its array is
        // empty, so the chain can be put in without a comma.
        const std::size_t at = text.find(subkeys, text.rfind(lastValue));
        EXPECT_NE(at, std::string::npos);
        return at == std::string::npos ? text : text.insert(at + subkeys.size(), chain);
    };
    // As a shell's redirection may write it, with one half of a surrogate pair in a name.
    auto utf16 = [](const std::string& text) {
        const std::wstring wide = qxreg::WideFromUtf8(text);
        return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    };
    std::string loneSurrogate = utf16(good);
    {
        const std::string name = utf16("beta.dll").substr(2);
        const std::size_t at = loneSurrogate.rfind(name);
        EXPECT_NE(at, std::string::npos);
        // "beta" takes four characters or eight bytes, so offset 8 is the dot. Its two bytes
        // become 00 D8, low byte first, and the length 2 is given because the string starts with a
        // NUL.
        if (at != std::string::npos) loneSurrogate.replace(at + 8, 2, std::string("\x00\xD8", 2));  // "beta\uD800dll"
    }
    const struct {
        const char* what;
        std::string text;
        const char* said;
    } cases[] = {
        {"not JSON", good.substr(0, good.size() / 2), "is not valid JSON"},
        {"text after the end", good + "{}", "more text after the end"},
        {"another version", replaced("\"version\": 1", "\"version\": 2"), "of version 2"},
        // The machine's tree of one view holds that architecture's modules.
        {"the other view's tree", replaced("\"view\": " + kViewBits, kViewBits == "32" ? "\"view\": 64" : "\"view\": 32"),
         kViewBits == "32" ? "the 64-bit view's tree: import it with --view 64"
                           : "the 32-bit view's tree: import it with --view 32"},
        {"a view neither 32 nor 64", replaced("\"view\": " + kViewBits, "\"view\": 16"), "\"view\" must be 32 or 64"},
        {"another root",
         replaced("HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Lorvane", "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Other"),
         "an import writes nowhere else"},
        {"the user's tree", replaced("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"), "import it with --user"},
        {"a path for a name", replaced(idB_, "..\\\\..\\\\Run"), "may not hold a backslash"},
        {"a sibling of the registry", replaced("\"name\": \"Component Installed\"", "\"name\": \"Elsewhere\""),
         "outside the component registry"},
        {"a NUL in a name", replaced("\"name\": \"File\"", "\"name\": \"Fi\\u0000le\""), "holding a NUL"},
        {"a link", replaced(lastValue, "{\"name\": \"SymbolicLinkValue\", \"type\": \"REG_LINK\", \"hex\": \"00\"}"),
         "links are not restored"},
        {"an unknown type",
         replaced("\"type\": \"REG_SZ\", \"data\": \"beta.dll\"",
                  "\"type\": \"REG_TEXT\", "
                  "\"data\": \"beta.dll\""),
         "unknown registry type"},
        {"data and hex disagree",
         replaced(lastValue,
                  "{\"name\": \"File\", \"type\": \"REG_SZ\", \"data\": \"x\", "
                  "\"hex\": \"790000\"}"),
         "disagree"},
        {"a number too big",
         replaced("\"RefCount\", \"type\": \"REG_DWORD\", \"data\": 2",
                  "\"RefCount\", \"type\": \"REG_DWORD\", \"data\": 4294967296"),
         "fits in 32 bits"},
        {"a key export could not read", replaced(lastValue + "\n", lastValue + "\n],\"errors\": [\"x\"],\"y\":[\n"),
         "export could not read all of this key"},
        {"a key twice", replaced("\"name\": \"" + idB_ + "\"", "\"name\": \"" + idA_ + "\""), "given twice"},
        {"a tree deeper than the registry nests", chainBelow(511), "deeper than 512 levels"},
        {"UTF-16 with a lone surrogate", loneSurrogate, "not valid UTF-16"},
    };
    // The cases share one file name and replace each other's text. The export after each run shows
    // that the file was judged as a whole: keys before the fault were good and still must not be
    // written.
    for (const auto& bad : cases) {
        const std::string file = TempFile("bad.json");
        WriteFile(file, bad.text);
        ToolRun run = Run({"import", file});
        EXPECT_EQ(run.exitCode, 1u) << bad.what << "\n" << run;
        EXPECT_NE(run.err.find(bad.said), std::string::npos) << bad.what << ": " << bad.said << "\n" << run;
        EXPECT_EQ(Export(), before) << bad.what << ": nothing may be written";
    }
    const std::string deepest = TempFile("deepest.json");
    // The other side of the limit: 510 keys below the component reach level 512 and are accepted,
    // where 511 were refused. The count is 511 because the component itself is missing and must be
    // created too.
    WriteFile(deepest, chainBelow(510));
    ToolRun run = Run({"import", deepest, "--dry-run"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("511 keys to create"), std::string::npos) << run;
}

TEST_F(QxregScripting, ImportDoesNotWriteThroughALink) {
    SeedRegistry();
    const std::string file = TempFile("backup.json");
    WriteFile(file, Export());
    RegDeleteTreeA(machine(), ComponentKey(idB_).c_str());

    // The component's key, now a link to a key outside the trees.
    const std::wstring target = L"\\Registry\\Machine\\Software\\QxregImportLinkTarget" +
                                std::wstring(qxreg::WideFromUtf8(GuidText(NewGuid())));
    {
        qx::UniqueHKey root;
        ASSERT_EQ(RegOpenKeyExA(machine(), kComponentRoot.c_str(), 0, KEY_ALL_ACCESS, root.put()), ERROR_SUCCESS);
        qx::UniqueHKey link;
        ASSERT_EQ(RegCreateKeyExW(root.get(), qxreg::WideFromUtf8(idB_).c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                  KEY_ALL_ACCESS, nullptr, link.put(), nullptr),
                  ERROR_SUCCESS);
        // The target is stored without a terminating NUL, so the size is the characters alone
        // times two.
        ASSERT_EQ(RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK,
                                 reinterpret_cast<const BYTE*>(target.data()), static_cast<DWORD>(target.size() * 2)),
                  ERROR_SUCCESS);
    }
    ToolRun run = Run({"import", file});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find(idB_ + " is a link; an import does not write through links"), std::string::npos) << run;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\QxregImportLinkTarget"));

    // The link itself goes, not what it points at.
    qx::UniqueHKey root, link;
    ASSERT_EQ(RegOpenKeyExA(machine(), kComponentRoot.c_str(), 0, KEY_ALL_ACCESS, root.put()), ERROR_SUCCESS);
    // REG_OPTION_OPEN_LINK opens the link and not its target. Deleting through the handle then
    // resolves no name, so the link cannot lead the removal elsewhere.
    ASSERT_EQ(RegOpenKeyExW(root.get(), qxreg::WideFromUtf8(idB_).c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_READ,
                            link.put()),
              ERROR_SUCCESS);
    auto deleteKey = NtFunction<NtDeleteKeyFn>("NtDeleteKey");
    ASSERT_TRUE(deleteKey);
    EXPECT_EQ(deleteKey(link.get()), 0);
}

TEST_F(QxregScripting, HostileTextIsEscapedInEveryTextOutput) {
    // Escape sequences that a terminal would obey: one sets the window title and ends with the
    // bell 07, the next clears the screen, and the line break could fake a line of output.
    const std::string hostile = "Evil\x1b]0;owned\x07\x1b[2J\r\nName";
    // Each control character turns into a backslash, an x and two hex digits, so carriage return
    // and newline read \x0d\x0a. The printable text between them stays as it is.
    const std::string shown = "Evil\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aName";
    WriteString(machine(), ComponentKey(idA_), nullptr, hostile);
    WriteString(machine(), ComponentKey(idA_), "File", "x\x1b.dll");
    WriteString(machine(), CategoryEntry(kEffectCategory, idA_), nullptr, "");
    // A value named by one NUL is not the default value.
    WriteCountedName(machine(), ComponentKey(idA_), L"\0", 1, L"not the default");
    WriteString(machine(), ComponentKey(idA_), "Kept", "after it");

    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{"list", kEffectCategory},
                                                                                         {"show", idA_},
                                                                                         {"export"},
                                                                                         {"doctor"},
                                                                                         {"doctor", "--create"},
                                                                                         {"effects"},
                                                                                         {"effects", "--create"}}) {
        ToolRun run = Run(command);
        // Newline is not in the set, as the tool's own lines end with it. Carriage return is, so
        // those lines must end with a newline alone.
        EXPECT_EQ(run.out.find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << command[0] << "\n" << run;
        EXPECT_EQ(run.err.find_first_of(std::string("\x1b\x07\r", 3)), std::string::npos) << command[0] << "\n" << run;
        EXPECT_NE(run.out.find(shown), std::string::npos) << command[0] << "\n" << run;
    }
    ToolRun show = Run({"show", idA_});
    ASSERT_EQ(show.exitCode, 0u) << show;
    EXPECT_NE(show.out.find("\"\\x00\" = REG_SZ \"not the default\"  (its name holds a NUL"), std::string::npos)
        << show;
    EXPECT_NE(show.out.find("\"Kept\" = QXVALUETYPE_STRING \"after it\""), std::string::npos) << show;

    ToolRun text = Run({"export"});
    EXPECT_NE(text.out.find("\"\\x00\" = REG_SZ \"not the default\"\n"), std::string::npos) << text;
    EXPECT_NE(text.out.find("\"Kept\" = REG_SZ \"after it\"\n"), std::string::npos) << text;
    ToolRun json = Run({"export", "--json"});
    EXPECT_NE(json.out.find("{\"name\": \"\\u0000\", \"type\": \"REG_SZ\", \"data\": \"not the default\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.out.find("\"data\": \"Evil\\u001b]0;owned\\u0007\\u001b[2J\\r\\nName\""), std::string::npos) << json;
    EXPECT_NE(Run({"list", kEffectCategory, "--json"}).out.find("Evil\\u001b]0;owned"), std::string::npos);
}

TEST_F(QxregScripting, AKeyNamedWithANulIsShownAndNotMistakenForAnother) {
    // "Bad\0Name" beside a real "Bad": opened by name it would be "Bad".
    WriteString(machine(), ComponentKey(idA_) + "\\Bad", "Decoy", "must not appear twice");
    qx::UniqueHKey parent;
    ASSERT_EQ(RegOpenKeyExA(machine(), ComponentKey(idA_).c_str(), 0, KEY_ALL_ACCESS, parent.put()), ERROR_SUCCESS);
    // Eight characters: three, the NUL and four more. That is the 16 bytes in the counted string;
    // the array's own terminator is not part of the name.
    static const wchar_t kName[] = L"Bad\0Name";
    UNICODE_STRING counted{16, 16, const_cast<wchar_t*>(kName)};
    // Field by field: x64 pads the structure, so a positional list lands values in the padding.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, 0, parent.get(), nullptr);
    HANDLE created = nullptr;
    ASSERT_EQ(NtFunction<NtCreateKeyFn>("NtCreateKey")(&created, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr),
              0);
    // Win32 calls end a name at the NUL, so this handle is the way back to the key. It stays open
    // until the last step deletes the key through it.
    qx::UniqueHKey hostile(static_cast<HKEY>(created));

    ToolRun text = Run({"export"});
    EXPECT_EQ(text.exitCode, 0u) << text;
    EXPECT_NE(text.out.find("\n      Bad\\x00Name\n        (not readable: key: its name holds a NUL"),
              std::string::npos)
        << text;
    // First and last match are the same place when the text occurs once. Had the tool opened the
    // key by the part before the NUL, it would have read Bad again and shown Decoy twice.
    EXPECT_EQ(text.out.find("must not appear twice"), text.out.rfind("must not appear twice")) << text;
    ToolRun json = Run({"export", "--json"});
    EXPECT_NE(json.out.find("\"name\": \"Bad\\u0000Name\""), std::string::npos) << json;

    // Such a tree cannot be written back: refused, not half restored.
    const std::string file = TempFile("nul.json");
    WriteFile(file, json.out);
    ToolRun import = Run({"import", file});
    EXPECT_EQ(import.exitCode, 1u) << import;
    EXPECT_NE(import.err.find("Bad\\x00Name: a key name holding a NUL cannot be written"), std::string::npos) << import;

    EXPECT_EQ(NtFunction<NtDeleteKeyFn>("NtDeleteKey")(hostile.get()), 0);
}

TEST_F(QxregScripting, NamesOutsideAsciiReadCorrectlyInAUtf8Pipe) {
    WriteWideText(machine(), ComponentKey(idA_), nullptr, L"\u00c9cho \u65e5\u672c");
    WriteWideText(machine(), ComponentKey(idA_), L"Pr\u00e9r\u00e9glage", L"\u00e9t\u00e9");
    WriteString(machine(), CategoryEntry(kEffectCategory, idA_), nullptr, "");
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the c
    // of "cho" would become part of \x89.
    const std::string utf8Name =
        "\xC3\x89"
        "cho \xE6\x97\xA5\xE6\x9C\xAC";

    // Read as the registry holds them: every character.
    ToolRun text = Run({"export"});
    EXPECT_NE(text.out.find("@ = REG_SZ \"" + utf8Name + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.out.find("\"Pr\xC3\xA9r\xC3\xA9glage\" = REG_SZ \"\xC3\xA9t\xC3\xA9\"\n"), std::string::npos)
        << text;
    EXPECT_NE(Run({"export", "--json"}).out.find("\"data\": \"" + utf8Name + "\""), std::string::npos);
    // Through the library's 8-bit text: what the code page holds, in UTF-8.
    ToolRun list = Run({"list", kEffectCategory});
    // The check stops before the two Japanese characters, which an 8-bit code page need not hold.
    // What replaces them is left open, but the whole output must still be valid UTF-8.
    EXPECT_NE(list.out.find(idA_ + "  \xC3\x89"
                                   "cho "),
              std::string::npos)
        << list;
    EXPECT_TRUE(qxreg::IsValidUtf8(list.out)) << list;
}

TEST_F(QxregScripting, OutputThatCannotBeWrittenIsAFailure) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The full device of the system Wine runs on, and a pipe nobody reads.
    qx::UniqueKernelHandle full(CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(full) << "cannot open /dev/full: " << GetLastError();
    std::string err;
    // Under Wine drive Z: is normally the Unix root. Writing to /dev/full fails as a full disk
    // does, so the tool starts with a valid handle and only the write goes wrong.
    EXPECT_EQ(RunWithStdout({"export", "--json"}, full.get(), err), 1u) << err;
    EXPECT_NE(err.find("the output could not be written"), std::string::npos) << err;

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    qx::UniqueKernelHandle reader(readEnd), writer(writeEnd);
    // The read end must be closed before the child is created. It is inheritable, so otherwise the
    // child would hold a copy and its writes would go into a pipe that still has a reader.
    reader.reset();
    EXPECT_EQ(RunWithStdout({"--help"}, writer.get(), err), 1u) << err;
    EXPECT_NE(err.find("the output could not be written"), std::string::npos) << err;
}

TEST_F(QxregScripting, VersionComesFromTheVersionResources) {
    ToolRun run = Run({"--version"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    // A version resource has four numbers, so a project version of 1.2.3 is expected as 1.2.3.0.
    const std::string version = std::string(QX_PROJECT_VERSION) + ".0";
    EXPECT_EQ(run.out.rfind("qxreg " + version + "\nEffectManager.dll " + version + " (", 0), 0u) << run;
    EXPECT_NE(run.out.find("EffectManager.dll)\n"), std::string::npos) << run;
}

}  // namespace
}  // namespace qxregtest
