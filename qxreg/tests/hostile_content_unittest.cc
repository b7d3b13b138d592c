// The tool over registry content made with the native calls: category
// entries whose names only spell like a class, a tree deeper than the
// platform nests keys, links in a component's tree. The doctor applies the
// listings' own rule, no walk runs into the end of the stack, and removal
// never deletes a link's target.
#include "qxreg/tests/tool_fixture.h"
#include "testing/native_keys.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ReadString;
using qxtest::WriteString;

class QxregHostileContent : public QxregTool {};

// "{id}\0junk" and "{id}" with a full-width letter are spelt by the 8-bit
// enumeration as the class's own text; neither is an entry of that class.
TEST_F(QxregHostileContent, DoctorAppliesTheListingsRuleToCategoryEntries) {
    qxtest::NativeKeys native;
    std::string id = GuidText(NewGuid());
    id[1] = 'A';
    const std::wstring wide(id.begin(), id.end());
    std::wstring fullWidth = wide;
    fullWidth[1] = L'\xFF21';  // FULLWIDTH LATIN CAPITAL LETTER A
    const std::string category = kCategoryRoot + "\\CATEGORY_Other";
    WriteString(machine(), ComponentKey(id), nullptr, "Echo");
    WriteString(machine(), ComponentKey(id), "File", BinFile("qxreg_component.dll"));
    WriteString(machine(), CategoryEntry("CATEGORY_Other", id), nullptr, "Echo");
    ASSERT_TRUE(native.Key(machine(), category, wide + std::wstring(L"\0junk", 5)));
    ASSERT_TRUE(native.Key(machine(), category, fullWidth));

    ToolRun run = Run({"doctor"});
    const std::string problem = " [unspellable-key-name]\n  problem:    has a name the 8-bit functions cannot spell";
    EXPECT_NE(run.out.find("category entry CATEGORY_Other\\" + id + "\\x00junk" + problem), std::string::npos)
        << run;
    EXPECT_NE(run.out.find("category entry CATEGORY_Other\\{\\uff21" + id.substr(2) + problem), std::string::npos)
        << run;
    EXPECT_EQ(run.out.find("category entry CATEGORY_Other\\" + id + "\n"), std::string::npos)
        << "the real entry is sound\n" << run;
}

// Export and show read trees with a recursive walk of their own; it stops
// at the platform's nesting limit, so no chain (Wine lets the handle-relative
// calls make them as deep as anyone likes) drives it to the stack's end.
TEST_F(QxregHostileContent, TreesDeeperThanThePlatformNestsAreCutAtItsLimit) {
    qxtest::NativeKeys native;
    const std::string id = GuidText(NewGuid());
    WriteString(machine(), ComponentKey(id), nullptr, "Deep");
    ASSERT_TRUE(native.Chain(machine(), ComponentKey(id) + "\\Default Settings", 2000));

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"export"}, {"export", "--json"}}) {
        ToolRun run = Run(arguments, 300000);
        EXPECT_EQ(run.exitCode, 0u) << arguments.back() << "\n" << run.err;
        EXPECT_NE(run.out.find("deeper than 512 levels, not read"), std::string::npos) << arguments.back();
    }
    // show reads the component's key the same way, for its values.
    ToolRun show = Run({"show", id, "--json"}, 300000);
    EXPECT_EQ(show.exitCode, 0u) << show.err;
    EXPECT_NE(show.out.find("\"Deep\""), std::string::npos) << show.out.substr(0, 2000);
}

TEST_F(QxregHostileContent, UnregisterDeletesLinksNotTheirTargets) {
    qxtest::NativeKeys native;
    WriteString(machine(), "Outside", "secret", "outside data");
    const std::string id = GuidText(NewGuid());
    WriteString(machine(), ComponentKey(id), nullptr, "Echo");
    WriteString(machine(), ComponentKey(id) + "\\Default Settings", "gain", "1");
    ASSERT_TRUE(native.Link(machine(), ComponentKey(id) + "\\Default Settings", "out", machine(), "Outside"));
    ASSERT_TRUE(native.Link(machine(), ComponentKey(id), "up", machine(), kComponentRoot));

    ToolRun run = Run({"unregister", "--clsid", id});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_FALSE(KeyExists(machine(), ComponentKey(id)));
    EXPECT_EQ(ReadString(machine(), "Outside", "secret"), "outside data");
}

}  // namespace
}  // namespace qxregtest
