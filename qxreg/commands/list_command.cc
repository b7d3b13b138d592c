// qxreg list CATEGORY: the components entered in a category.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/result_names.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"

namespace qxreg {
namespace {

int RunList(const Arguments& arguments) {
    const std::string& category = arguments.positional()[0];
    if (category.empty()) return UsageError("list", "the category name is empty");

    CategoryMembers found = EnumCategory(category);
    if (found.result != QXINTRFC_OK)
        return Fail("category \"" + category + "\": " + ResultName(found.result) +
                    (found.result == QXINTRFC_NOT_FOUND ? ": no such category, or it cannot be read" : ""));

    if (found.members.empty()) {
        PrintLine("Category \"" + category + "\" has no components.");
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const CLSID& member : found.members) {
        TextRead name = ReadFriendlyName(member);
        rows.push_back(
            {FormatClassId(member), name.ok() ? name.text : "(no friendly name: " + ResultName(name.result) + ")"});
    }
    PrintTable({"Class identifier", "Friendly name"}, rows);
    return kExitOk;
}

}  // namespace

const Command kListCommand = {
    "list",
    "the components entered in a category, with friendly names",
    "usage: qxreg list CATEGORY\n"
    "\n"
    "Lists the components entered in CATEGORY (for instance CATEGORY_Effect),\n"
    "in the order the registry gives them, each with its class identifier and\n"
    "friendly name. Entries whose names are not class identifiers are left out,\n"
    "as the library leaves them out; \"qxreg doctor\" reports them.\n"
    "\n"
    "Exit status: 0, or 1 when the category does not exist or cannot be read.\n",
    {1, 1, "CATEGORY", {}},
    RunList,
};

}  // namespace qxreg
