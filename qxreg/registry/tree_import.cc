/*
 * Checks a parsed export document into an ExactKey tree and, in a separate step, brings the
 * registry to it. ReadImportDocument vets the outer members and lets DocumentReader walk the keys
 * recursively, where a refusal ends the walk with its message. ImportTree reads the live vendor
 * tree, looks for links, and then has Writer walk the file's tree and the live one side by side, a
 * null live key meaning that nothing exists there. Both steps must be given the same hive, and the
 * second relies on the name and type checks of the first.
 */
#include "qxreg/registry/tree_import.h"

#include "common/registry_layout.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/registry/stored_text.h"

#include <cstring>

namespace qxreg {

const ImportHive kMachineHive = {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"};
const ImportHive kUserHive = {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"};

namespace {

// Both name limits count UTF-16 units, so names are widened before they are measured; their UTF-8
// form may be longer.
constexpr std::size_t kLongestKeyName = 255;
constexpr std::size_t kLongestValueName = 16383;
// The registry nests keys at most 512 levels deep, and the library's tree
// functions go no deeper below the key they are given: a deeper import could
// be written but never copied or deleted again.
constexpr int kDeepestLevel = 512;

std::string VendorKeyName(const ImportHive& hive) { return std::string(hive.name) + "\\" + qx::kVendorKey; }

// Reading and checking the document ------------------------------------------------------------

class DocumentReader {
public:
    // Keeps a reference to the caller's string, which must outlive the reader.
    explicit DocumentReader(std::string& error) : error_(error) {}

    // The result is false in every case, so that a check can set the message and leave its
    // function in one return statement.
    bool Refuse(const JsonNode& node, const std::string& where, const std::string& message) {
        error_ = node.Where() + ": " + where + message;
        return false;
    }

    // Only the members named: anything else is a mistake in the file.
    bool OnlyMembers(const JsonNode& node, const std::string& where, std::initializer_list<const char*> allowed) {
        // The names in `keys` and the nodes in `items` run in parallel, so the refusal can point
        // at the offending member itself.
        for (std::size_t i = 0; i < node.keys.size(); ++i) {
            bool known = false;
            for (const char* name : allowed) known = known || node.keys[i] == name;
            if (!known) {
                if (node.keys[i] == "errors")
                    return Refuse(node.items[i], where,
                                  "export could not read all of this key, so the file would not restore it");
                return Refuse(node.items[i], where, "unknown member \"" + node.keys[i] + "\"");
            }
        }
        return true;
    }

    // Gives null once the error is set, so a caller only has to stop. The message points at the
    // enclosing node when the member is missing and at the member when its kind is wrong.
    const JsonNode* Required(const JsonNode& node, const std::string& where, const char* member, JsonNode::Kind kind,
                             const char* kindName) {
        const JsonNode* found = node.Member(member);
        if (!found) {
            Refuse(node, where, std::string("\"") + member + "\" is missing");
            return nullptr;
        }
        if (found->kind != kind) {
            Refuse(*found, where, std::string("\"") + member + "\" must be " + kindName);
            return nullptr;
        }
        return found;
    }

    // `depth`: how many levels below the vendor key the key lies.
    bool Key(const JsonNode& node, const std::string& path, ExactKey& key, int depth = 0) {
        if (node.kind != JsonNode::kObject) return Refuse(node, path, "a key must be an object");
        const std::string where = path.empty() ? std::string() : "key " + path + ": ";
        if (!OnlyMembers(node, where, {"name", "values", "subkeys"})) return false;
        const JsonNode* name = Required(node, where, "name", JsonNode::kString, "a text");
        const JsonNode* values = Required(node, where, "values", JsonNode::kArray, "a list");
        const JsonNode* subkeys = Required(node, where, "subkeys", JsonNode::kArray, "a list");
        // All three members are looked up before this test, so when several are missing the error
        // names the last of them.
        if (!name || !values || !subkeys) return false;
        key.name = name->text;

        for (const JsonNode& item : values->items) {
            ExactValue value;
            if (!Value(item, where, value)) return false;
            // Two entries for one value would make the result depend on their order in the list.
            // The comparison is the one FindValue uses later, so names that would meet in the
            // registry meet here first.
            for (const ExactValue& seen : key.values)
                if (SameRegistryName(seen.name, value.name))
                    return Refuse(item, where, "the value \"" + value.name + "\" is given twice");
            key.values.push_back(std::move(value));
        }
        for (const JsonNode& item : subkeys->items) {
            const JsonNode* childName = item.Member("name");
            const std::string childText = childName && childName->kind == JsonNode::kString ? childName->text : "";
            const std::string childPath = path + "\\" + childText;
            if (!KeyName(item, childName, childPath)) return false;
            for (const ExactKey& seen : key.subkeys)
                if (SameRegistryName(seen.name, childText))
                    return Refuse(item, "key " + childPath + ": ", "the key is given twice");
            // The vendor key has depth 0, so a child at level 512 passes and one at 513 is
            // refused. The test comes before the recursive call and so also bounds how deep this
            // function can nest.
            if (depth + 1 > kDeepestLevel)
                return Refuse(item, "key " + childPath + ": ",
                              "the tree is deeper than " + std::to_string(kDeepestLevel) +
                                  " levels below the vendor key, which the registry does not nest");
            ExactKey child;
            if (!Key(item, childPath, child, depth + 1)) return false;
            key.subkeys.push_back(std::move(child));
        }
        return true;
    }

    // A name that must be one key's name, not a path to another.
    bool KeyName(const JsonNode& item, const JsonNode* name, const std::string& path) {
        // Key is certain to refuse such an item, either as no object or for its members, before it
        // stores anything or descends. The call therefore yields false with the fitting message,
        // and the default depth does not matter.
        if (item.kind != JsonNode::kObject || !name || name->kind != JsonNode::kString)
            return Key(item, path, dummy_);  // says what is wrong with it
        const std::string where = "key " + path + ": ";
        const std::string& text = name->text;
        if (text.empty()) return Refuse(*name, where, "a key name may not be empty");
        if (text.find('\\') != std::string::npos)
            return Refuse(*name, where, "a key name may not hold a backslash (it would name another key)");
        // Names reach the registry functions through c_str(), where a NUL ends them: "a", NUL, "b"
        // would be written as the key "a".
        if (text.find('\0') != std::string::npos)
            return Refuse(*name, where, "a key name holding a NUL cannot be written");
        if (WideFromUtf8(text).size() > kLongestKeyName)
            return Refuse(*name, where, "a key name may have at most 255 characters");
        return true;
    }

    // Fills `value` from one entry. The bytes come from "hex" where it is given, since only it can
    // carry every byte sequence, and otherwise from "data"; with both, they must show the same
    // content.
    bool Value(const JsonNode& node, const std::string& where, ExactValue& value) {
        if (node.kind != JsonNode::kObject) return Refuse(node, where, "a value must be an object");
        if (!OnlyMembers(node, where, {"name", "type", "data", "hex"})) return false;
        const JsonNode* name = Required(node, where, "name", JsonNode::kString, "a text");
        const JsonNode* type = Required(node, where, "type", JsonNode::kString, "a text");
        if (!name || !type) return false;
        value.name = name->text;
        // An empty name is allowed, unlike for a key: it stands for the key's default value, shown
        // as @ in messages.
        const std::string at = where + "value " + (value.name.empty() ? "@" : "\"" + value.name + "\"") + ": ";
        if (value.name.find('\0') != std::string::npos)
            return Refuse(*name, at, "a value name holding a NUL cannot be written");
        if (WideFromUtf8(value.name).size() > kLongestValueName)
            return Refuse(*name, at, "a value name may have at most 16383 characters");
        if (!RegistryTypeFromName(type->text, value.type))
            return Refuse(*type, at, "unknown registry type \"" + type->text + "\"");
        // The test is on the number, so any spelling that maps to REG_LINK is refused, and no tree
        // that passes can turn a key into a link.
        if (value.type == REG_LINK) return Refuse(*type, at, "links are not restored");

        const JsonNode* data = node.Member("data");
        const JsonNode* hex = node.Member("hex");
        std::vector<BYTE> fromData;
        // Converted even when "hex" follows, so a malformed "data" is refused in either case, and
        // so is any "data" for a type that has none.
        if (data && !DataBytes(*data, at, value.type, fromData)) return false;
        if (hex) {
            if (!HexBytesOf(*hex, at, value.data)) return false;
            // Compared by meaning and not by bytes. For a REG_SZ, "data" of "A" builds 41 00 00
            // 00; a "hex" of 4100 lacks the terminator but shows the same text, so it agrees and
            // its 2 bytes are what gets written.
            if (data && !SameData(value.type, value.data, fromData))
                return Refuse(*data, at, "\"data\" and \"hex\" disagree");
            return true;
        }
        if (!data) return Refuse(node, at, "\"data\" or \"hex\" is needed");
        value.data = std::move(fromData);
        return true;
    }

    // Whether `data` shows the same as the exact bytes would.
    static bool SameData(DWORD type, const std::vector<BYTE>& exact, const std::vector<BYTE>& fromData) {
        unsigned long long a = 0, b = 0;
        // Bytes of the wrong length are no number, so a REG_DWORD of 3 bytes agrees with no "data"
        // and must be given by "hex" alone.
        if (type == REG_DWORD || type == REG_QWORD)
            return NumberOfStored(type, exact, a) && NumberOfStored(type, fromData, b) && a == b;
        if (IsTextType(type)) return TextOfStored(exact) == TextOfStored(fromData);
        // Only REG_MULTI_SZ is left here, because DataBytes has already refused "data" for the
        // remaining types.
        return TextsOfStoredList(exact) == TextsOfStoredList(fromData);
    }

    // Builds the bytes through the same functions that DataKeepsBytes tests with, so "data" alone
    // restores a value exactly when that function said it would.
    bool DataBytes(const JsonNode& data, const std::string& at, DWORD type, std::vector<BYTE>& bytes) {
        if (type == REG_DWORD || type == REG_QWORD) {
            unsigned long long number = 0;
            // For a REG_DWORD 4294967295 passes and 4294967296 does not; without this test
            // StoredNumber would cut the latter to 0.
            if (!UnsignedOf(data, number) || (type == REG_DWORD && number > 0xFFFFFFFFull))
                return Refuse(data, at,
                              std::string("\"data\" must be a whole number that fits in ") +
                                  (type == REG_DWORD ? "32" : "64") + " bits");
            bytes = StoredNumber(type, number);
            return true;
        }
        if (IsTextType(type)) {
            if (data.kind != JsonNode::kString) return Refuse(data, at, "\"data\" must be a text");
            bytes = StoredText(data.text);
            return true;
        }
        if (type == REG_MULTI_SZ) {
            if (data.kind != JsonNode::kArray) return Refuse(data, at, "\"data\" must be a list of texts");
            std::vector<std::string> texts;
            for (const JsonNode& item : data.items) {
                if (item.kind != JsonNode::kString) return Refuse(item, at, "\"data\" must be a list of texts");
                texts.push_back(item.text);
            }
            // An empty list is valid and becomes the 2 bytes of the closing terminator.
            bytes = StoredList(texts);
            return true;
        }
        return Refuse(data, at, "this type has no \"data\", only \"hex\"");
    }

    // Takes digits of either case without separators; an empty text gives a value with no bytes.
    bool HexBytesOf(const JsonNode& hex, const std::string& at, std::vector<BYTE>& bytes) {
        // The even length is settled here, which keeps the inner loop's second index inside the
        // text.
        if (hex.kind != JsonNode::kString || hex.text.size() % 2 != 0)
            return Refuse(hex, at, "\"hex\" must be a text of hexadecimal digit pairs");
        bytes.clear();
        for (std::size_t i = 0; i < hex.text.size(); i += 2) {
            int pair = 0;
            for (std::size_t j = i; j < i + 2; ++j) {
                const char c = hex.text[j];
                int digit = c >= '0' && c <= '9'   ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
                if (digit < 0) return Refuse(hex, at, "\"hex\" must be a text of hexadecimal digit pairs");
                // The first digit ends up as the high half: "1f" gives 1, then 1 * 16 + 15 = 31.
                pair = pair * 16 + digit;
            }
            bytes.push_back(static_cast<BYTE>(pair));
        }
        return true;
    }

private:
    std::string& error_;
    // Stays empty: KeyName passes it to Key only for items that Key refuses before filling
    // anything.
    ExactKey dummy_;
};

// Comparing and writing ---------------------------------------------------------------------------

const ExactKey* FindKey(const ExactKey* live, const std::string& name) {
    // Below a key that does not exist nothing exists either, so callers may pass on a null result
    // as the next `live`.
    if (!live) return nullptr;
    for (const ExactKey& key : live->subkeys)
        if (SameRegistryName(key.name, name)) return &key;
    return nullptr;
}

// The result points into `live` and is valid only as long as that tree is unchanged.
const ExactValue* FindValue(const ExactKey* live, const std::string& name) {
    if (!live) return nullptr;
    for (const ExactValue& value : live->values)
        if (value.name.size() == name.size() && SameRegistryName(value.name, name)) return &value;
    return nullptr;
}

// Works on the tree already read, where a link shows as a key with a REG_LINK value of this name;
// IsLinkKey asks the same of an open key.
bool IsLink(const ExactKey& live) {
    for (const ExactValue& value : live.values)
        if (value.type == REG_LINK && SameRegistryName(value.name, "SymbolicLinkValue")) return true;
    return false;
}

// The first key of the file that is a link in the registry, or empty.
std::string LinkOnTheWay(const ExactKey& file, const ExactKey* live, const std::string& name) {
    // Nothing exists from here down, so there is no link to meet and the file's deeper keys need
    // no look.
    if (!live) return {};
    if (IsLink(*live)) return name;
    // Follows the file's keys only, so a link elsewhere in the live tree does not stop an import
    // that never touches it.
    for (const ExactKey& child : file.subkeys) {
        std::string found = LinkOnTheWay(child, FindKey(live, child.name), name + "\\" + child.name);
        if (!found.empty()) return found;
    }
    return {};
}

// Carries what stays the same through the recursion. The references belong to ImportTree's caller,
// and `counts` and `error` keep their last state when a step fails.
struct Writer {
    bool dryRun;
    const std::function<void(const ImportChange&)>& onChange;
    ImportCounts& counts;
    std::string& error;

    bool Fail(const std::string& what, LONG rc) {
        error = what + ": " + Win32ErrorText(rc);
        return false;
    }

    // The key `wide` below `parent`, opened (`exists`) or made, as itself.
    // One that is a link now, though the comparison met none, was planted
    // since: the import stops there instead of writing through it.
    bool Open(HKEY parent, const std::wstring& wide, const std::string& name, bool exists, qx::UniqueHKey& key) {
        // RegOpenKeyExW reports no disposition, so this starting value makes the link test below
        // run for opened keys too. RegCreateKeyExW overwrites it, and only a key it has just made
        // skips the test.
        DWORD disposition = REG_OPENED_EXISTING_KEY;
        // The open-link option yields the link key itself, not its target, without which IsLinkKey
        // could not see it. With `exists` false the key may still be there, made since the
        // comparison, and is then opened and tested like any other.
        LONG rc = exists ? RegOpenKeyExW(parent, wide.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | KEY_WRITE, key.put())
                         : RegCreateKeyExW(parent, wide.c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK, KEY_READ | KEY_WRITE,
                                           nullptr, key.put(), &disposition);
        if (rc != ERROR_SUCCESS) return Fail(std::string(exists ? "cannot open " : "cannot create ") + name, rc);
        if (disposition == REG_OPENED_EXISTING_KEY && IsLinkKey(key.get())) {
            error = name + " is a link; an import does not write through links";
            return false;
        }
        return true;
    }

    // `parent` is null in a dry run, and below a key that does not exist yet.
    bool Key(HKEY parent, const ExactKey& file, const ExactKey* live, const std::string& name) {
        // Stays open until the subkeys are done, since each is opened relative to this handle and
        // not by a path that could lead elsewhere meanwhile.
        qx::UniqueHKey key;
        if (!live) onChange(ImportChange{ImportChange::kCreateKey, name});
        // A key that was there at the comparison is only opened: if it has been deleted since, the
        // import fails here and does not make it anew.
        if (!dryRun && !Open(parent, WideFromUtf8(file.name), name, live != nullptr, key)) return false;
        // Counted once made, so that a stop says how far the import came.
        if (!live) ++counts.keysCreated;
        for (const ExactValue& value : file.values) {
            const ExactValue* now = FindValue(live, value.name);
            // Type and bytes must both match. The same text stored without its terminator
            // therefore counts as a change and is written again.
            if (now && now->type == value.type && now->data == value.data) {
                ++counts.valuesUnchanged;
                continue;
            }
            // The change points into the trees that ImportTree holds as locals, so `onChange` must
            // copy what it wants to keep after the import.
            onChange(ImportChange{now ? ImportChange::kChangeValue : ImportChange::kAddValue, name, &value, now});
            if (!dryRun) {
                const std::wstring valueName = WideFromUtf8(value.name);
                // The platform counts a terminator into a text that lacks
                // one when the character after the data happens to be zero:
                // written from a copy followed by one that is not, the value
                // keeps exactly the file's bytes.
                std::vector<BYTE> guarded(value.data);
                // The text "A" without a terminator, 41 00, is handed over as 41 00 FF FF with a
                // size of 2.
                guarded.insert(guarded.end(), {0xFF, 0xFF});
                // The size is that of the file's data, so the two guard bytes are not stored. An
                // empty value passes null with size 0.
                LONG rc = RegSetValueExW(key.get(), valueName.c_str(), 0, value.type,
                                         value.data.empty() ? nullptr : guarded.data(),
                                         static_cast<DWORD>(value.data.size()));
                if (rc != ERROR_SUCCESS) return Fail("cannot write a value of " + name, rc);
            }
            // A dry run counts here as well, giving the number of values it would set; a failed
            // write returns earlier and is not counted.
            ++counts.valuesSet;
        }
        // Subkeys come after the key's own values. In a dry run the handle passed down is null and
        // is not used, as Open is skipped at each level.
        for (const ExactKey& child : file.subkeys)
            if (!Key(key.get(), child, FindKey(live, child.name), name + "\\" + child.name)) return false;
        return true;
    }
};

}  // namespace

// `tree` must come in empty, because the reader appends to it, and after a refusal it may be
// partly filled. Nothing here touches the registry.
bool ReadImportDocument(const JsonNode& document, const ImportHive& hive, ExactKey& tree, std::string& error) {
    DocumentReader reader(error);
    if (document.kind != JsonNode::kObject) return reader.Refuse(document, "", "the file is not a qxreg export");
    const JsonNode* version = document.Member("version");
    const JsonNode* command = document.Member("command");
    unsigned long long number = 0;
    if (!version || !command || command->kind != JsonNode::kString || command->text != "export")
        return reader.Refuse(document, "", "the file is not what qxreg export --json writes");
    // Tested before the members are, so a file of another version is told so and not refused for a
    // member this version does not know.
    if (!UnsignedOf(*version, number) || number != kJsonSchemaVersion)
        return reader.Refuse(*version, "",
                             "the file is of version " + version->text + "; this qxreg reads version " +
                                 std::to_string(kJsonSchemaVersion));
    if (!reader.OnlyMembers(document, "", {"version", "command", "view", "tree"})) return false;
    // The machine's tree of one view is not the other's: its modules are of
    // that view's architecture. The user's tree is the same in both views.
    if (const JsonNode* view = document.Member("view")) {
        if (!UnsignedOf(*view, number) || (number != 32 && number != 64))
            return reader.Refuse(*view, "", "\"view\" must be 32 or 64");
        // For the machine's hive a file with view 32 is refused when the tool works in the 64-bit
        // view, and the other way round.
        if (hive.root != kUserHive.root && number != ViewBits(kOwnView))
            return reader.Refuse(*view, "",
                                 "the file holds the " + std::to_string(number) + "-bit view's tree: import it with --view " +
                                     std::to_string(number));
    }
    const JsonNode* root = reader.Required(document, "", "tree", JsonNode::kObject, "an object");
    if (!root) return false;

    const JsonNode* name = root->Member("name");
    const std::string expected = VendorKeyName(hive);
    // Needed only for the message: a tree of the other hive is refused too, but with advice on
    // --user.
    const std::string other = VendorKeyName(hive.root == kUserHive.root ? kMachineHive : kUserHive);
    if (!name || name->kind != JsonNode::kString || !SameRegistryName(name->text, expected)) {
        if (name && name->kind == JsonNode::kString && SameRegistryName(name->text, other))
            return reader.Refuse(
                *name, "",
                "the file holds " + other +
                    (hive.root == kUserHive.root ? ": import it without --user" : ": import it with --user"));
        return reader.Refuse(name ? *name : *root, "",
                             "the tree must be " + expected + "; an import writes nowhere else");
    }
    // The root goes to Key directly, as its name is a whole path whose backslashes KeyName would
    // refuse. It has been compared with the expected name above instead.
    if (!reader.Key(*root, expected, tree)) return false;
    if (!tree.values.empty())
        return reader.Refuse(*root, "key " + expected + ": ",
                             "the vendor key's own values are outside the component registry");
    // Key adds one subkey for each item and stops at the first bad one, so after its success index
    // i means the same child in both lists. An empty list passes, and the import then concerns the
    // vendor key alone.
    for (std::size_t i = 0; i < tree.subkeys.size(); ++i)
        if (!SameRegistryName(tree.subkeys[i].name, qx::kComponentRootName))
            return reader.Refuse(root->Member("subkeys")->items[i],
                                 "key " + expected + "\\" + tree.subkeys[i].name + ": ",
                                 "outside the component registry; an import writes nowhere else");
    return true;
}

bool ImportTree(const ImportHive& hive, const ExactKey& tree, bool dryRun,
                const std::function<void(const ImportChange&)>& onChange, ImportCounts& counts, std::string& error) {
    counts = ImportCounts();
    const std::string name = VendorKeyName(hive);

    qx::UniqueHKey vendor;
    bool vendorIsLink = false;
    LONG rc = OpenWithoutLinks(hive.root, qx::kVendorKey, KEY_READ, vendor, vendorIsLink);
    // A missing vendor key is no error: everything in the file is then new. The temporary Writer
    // only serves to format the message.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Writer{true, onChange, counts, error}.Fail(name, rc);
    if (vendorIsLink) {
        error = name + " is a link; an import does not write through links";
        return false;
    }
    ExactKey live;
    const bool exists = rc == ERROR_SUCCESS;
    if (exists) {
        LONG readError = ERROR_SUCCESS;
        // Read whole before the first write, so that links are found and changes determined
        // against one state of the tree.
        if (!ReadExactTree(hive.root, qx::kVendorKey, live, readError))
            return Writer{true, onChange, counts, error}.Fail("cannot read " + name, readError);
    }
    // Must come before Writer starts: a link deep in the tree would otherwise be met only after
    // the keys before it were written.
    const std::string link = LinkOnTheWay(tree, exists ? &live : nullptr, name);
    if (!link.empty()) {
        error = link + " is a link; an import does not write through links, so nothing was written";
        return false;
    }

    Writer writer{dryRun, onChange, counts, error};
    qx::UniqueHKey software;
    // Passing false for `exists` opens SOFTWARE where it is there and makes it where it is not. A
    // dry run skips this and leaves the handle null.
    if (!dryRun && !writer.Open(hive.root, L"SOFTWARE", std::string(hive.name) + "\\SOFTWARE", false, software))
        return false;
    // The checked tree's root is named by its full path, whereas Writer opens each key by its own
    // name below the parent handle. The copy gets the short name, and `name` still carries the
    // full one for reports.
    ExactKey named = tree;
    named.name = "Lorvane";
    return writer.Key(software.get(), named, exists ? &live : nullptr, name);
}

}  // namespace qxreg
