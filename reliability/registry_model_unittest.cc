// Random trees of keys and typed values, changed by the exported functions
// (copies, merges, deletions, text writes, key creation, value deletion,
// property saves) and compared after every step with an in-memory model of
// the tree each step should leave. Each seed is reproducible; a failure names
// the seed, the step and the operation. QX_MODEL_SEED=<n> runs that seed.
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qxtest::GuidText;

// The bytes are kept raw, terminators and embedded zero bytes included, so the text "ab" with its
// terminator and "ab" without it are different values.
struct Value {
    DWORD type;
    std::string bytes;
    bool operator==(const Value& other) const { return type == other.type && bytes == other.bytes; }
};

// Names compare without regard to letter case, as the registry's do, so the
// model keeps them folded.
struct Node {
    std::map<std::string, Value> values;  // "" is the default value
    std::map<std::string, Node> children;
    bool operator==(const Node& other) const { return values == other.values && children == other.children; }
};

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Fold(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Parts come back folded and empty ones are dropped, so "T\\Two Words" and "t\\\\two words" both
// give {"t", "two words"}. Callers compare and look up paths in this form.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path);
    for (std::string part; std::getline(in, part, '\\');)
        if (!part.empty()) parts.push_back(Fold(part));
    return parts;
}

// Walks only the first count parts, so a caller can stop one short and get the parent. A count of
// 0 gives the root; count must not exceed parts.size(). Unlike Make, it never creates a key and
// returns null at the first missing level.
Node* Find(Node& root, const std::vector<std::string>& parts, std::size_t count) {
    Node* node = &root;
    for (std::size_t i = 0; node && i < count; ++i) {
        auto child = node->children.find(parts[i]);
        node = child == node->children.end() ? nullptr : &child->second;
    }
    return node;
}
Node* Find(Node& root, const std::string& path) {
    const auto parts = Split(path);
    return Find(root, parts, parts.size());
}

// The map's operator[] adds each missing level on the way, just as creating a registry key creates
// its parents. An existing key is left as it is.
Node& Make(Node& root, const std::string& path) {
    Node* node = &root;
    for (const std::string& part : Split(path)) node = &node->children[part];
    return *node;
}

// The merge the copy performs: subkeys, then values, replacing same names.
void Merge(const Node& source, Node& destination) {
    // Indexing the destination creates the child even when the source child is empty, so empty
    // subkeys are copied too. The two trees must not overlap, since the destination's maps grow
    // while the source's are being walked.
    for (const auto& [name, child] : source.children) Merge(child, destination.children[name]);
    for (const auto& [name, value] : source.values) destination.values[name] = value;
}

// Lists each key before the keys below it, intermediate levels included. The root itself is not
// listed, so an empty tree yields no paths.
void Collect(const Node& node, const std::string& path, std::vector<std::string>& paths) {
    for (const auto& [name, child] : node.children) {
        const std::string childPath = path.empty() ? name : path + "\\" + name;
        paths.push_back(childPath);
        Collect(child, childPath, paths);
    }
}

// Compares whole parts: "t\\ab" is not below "t\\a", and a key is not below itself. The size check
// must come first, because std::equal reads out.size() elements from in.
bool Below(const std::string& inner, const std::string& outer) {
    const auto in = Split(inner), out = Split(outer);
    return in.size() > out.size() && std::equal(out.begin(), out.end(), in.begin());
}

// What the platform stores for bytes handed to RegSetValueExA: a text whose
// terminator the caller left out of the size gets it counted when one follows
// the data (as the NT family does; the model's bytes always have one behind).
Value Stored(Value value) {
    const bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
    // One terminator at most is added: a REG_SZ of 3 letters becomes 4 bytes, while a text already
    // ending in a zero byte, or one of zero bytes, is unchanged.
    if (text && !value.bytes.empty() && value.bytes.back() != '\0') value.bytes += '\0';
    return value;
}

// The tree as the registry holds it, read with the platform's own calls.
Node Read(HKEY key) {
    Node node;
    DWORD longestSubkey = 0, longestName = 0, largestData = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr,
                               &longestName, &largestData, nullptr, nullptr),
              ERROR_SUCCESS);
    // One buffer serves value names and subkey names, hence the larger length. The reported
    // lengths leave out the terminator, hence the extra one.
    std::vector<char> name(std::max(longestName, longestSubkey) + 1);
    // The extra byte keeps the buffer from being empty when the key has no values or only values
    // without data.
    std::vector<BYTE> data(largestData + 1);
    for (DWORD index = 0;; ++index) {
        // The call overwrites both sizes with the lengths it returned, so they are set again each
        // time; otherwise a short name would leave too small a size for a longer one after it.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LONG rc = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc != ERROR_SUCCESS) {
            // Any other error is reported as a test failure, but the loop still ends, since
            // retrying the same index could go on forever.
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        node.values[Fold(std::string(name.data(), nameLength))] =
            Value{type, std::string(reinterpret_cast<char*>(data.data()), size)};
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        LONG rc = RegEnumKeyExA(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        qx::UniqueHKey child;
        EXPECT_EQ(RegOpenKeyExA(key, name.data(), 0, KEY_READ, child.put()), ERROR_SUCCESS);
        // A subkey that cannot be opened is left out of the result, so besides the failure above,
        // the comparison will report it as lacking.
        if (child) node.children[Fold(name.data())] = Read(child.get());
    }
    return node;
}

// Gives type and size but not contents. When a message shows the same description on both sides,
// the bytes themselves differ.
std::string Describe(const Value& value) {
    std::ostringstream out;
    out << "type " << value.type << ", " << value.bytes.size() << " bytes";
    return out.str();
}

// The first place where the two trees differ, or "" when they do not.
std::string Difference(const Node& expected, const Node& actual, const std::string& path) {
    // Both directions are needed: the expected side finds what is missing or changed, the actual
    // side finds what should not be there. Values come before subkeys at each level, and the maps
    // are sorted, so the same two trees give the same message.
    for (const auto& [name, value] : expected.values) {
        auto found = actual.values.find(name);
        if (found == actual.values.end()) return path + " lacks value '" + name + "'";
        if (!(found->second == value))
            return path + " value '" + name + "': " + Describe(found->second) + ", expected " + Describe(value);
    }
    for (const auto& [name, value] : actual.values)
        if (!expected.values.count(name)) return path + " has an unexpected value '" + name + "'";
    for (const auto& [name, child] : expected.children) {
        auto found = actual.children.find(name);
        if (found == actual.children.end()) return path + " lacks key '" + name + "'";
        std::string difference = Difference(child, found->second, path + "\\" + name);
        if (!difference.empty()) return difference;
    }
    for (const auto& [name, child] : actual.children)
        if (!expected.children.count(name)) return path + " has an unexpected key '" + name + "'";
    return "";
}

const GUID kComponents[] = {{0x6A1E0C11, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}},
                            {0x6A1E0C12, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF7}}};
const GUID kObject = {0x7B2F1D21, 0x3C4D, 0x5E6F, {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07}};
const char* const kClients[] = {"", "Mixer"};

// Random operations on both hives, each applied to the registry through the
// system and to the model by hand.
class RegistryModel : public qxtest::RegistrySandbox, public ::testing::WithParamInterface<unsigned> {
protected:
    // The values also index model_, and Pick(2) draws one of them, so they must stay 0 and 1.
    enum Hive { kMachine, kUser };
    static HKEY Root(int hive) { return hive == kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
    // The operations are given Root while the comparison reads Scratch, so the test depends on
    // both leading to the same tree.
    HKEY Scratch(int hive) const { return hive == kMachine ? machineScratch() : userScratch(); }
    static const char* HiveName(int hive) { return hive == kMachine ? "HKLM" : "HKCU"; }

    // Gives 0 to count - 1; count must be at least 1. All randomness passes through here, so
    // adding, removing or reordering a draw changes everything a seed does afterwards. The
    // distribution's algorithm is left to the standard library, so a seed repeats only with the
    // same one.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }
    // The length runs from 0 to most inclusive, so empty data is among the cases.
    std::string Bytes(int most) {
        std::string bytes;
        for (int length = Pick(most + 1); length > 0; --length) bytes += static_cast<char>(Pick(256));
        return bytes;
    }
    std::string Exactly(int count) {
        std::string bytes;
        while (count-- > 0) bytes += static_cast<char>(Pick(256));
        return bytes;
    }
    // From 0 to 11 lowercase letters, without a terminator; callers add one where they want it.
    std::string Text() {
        std::string text;
        for (int length = Pick(12); length > 0; --length) text += static_cast<char>('a' + Pick(26));
        return text;
    }

    // A name from a small pool in a random letter case, so that names meet.
    std::string Name(const std::vector<std::string>& pool) {
        std::string name = pool[Pick(static_cast<int>(pool.size()))];
        for (char& c : name)
            if (Chance(30)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    std::string KeyName() { return Name({"a", "b", "deep", "two words"}); }
    std::string ValueName() { return Name({"", "v", "w", "a value"}); }

    static std::string ComponentPath(int component) { return qxtest::ComponentKey(GuidText(kComponents[component])); }
    // A client whose name is empty gets the key "Default Client". This path must match where
    // QXSaveObjectPropertyValue writes, since the model is updated through it.
    static std::string SettingsPath(int component, int client) {
        const char* name = kClients[client];
        return ComponentPath(component) + "\\Object\\" + GuidText(kObject) + "\\User Settings\\" +
               (*name ? name : "Default Client");
    }

    // A key that exists (mostly) or a new one, below one of a few bases that
    // the property saves write into as well.
    std::string Path(int hive) {
        std::vector<std::string> existing;
        Collect(model_[hive], "", existing);
        // Existing keys include the upper levels of the component paths, so a deletion or copy can
        // take in a whole branch. These paths are already folded; the ones built below keep mixed
        // case.
        if (!existing.empty() && Chance(60)) return existing[Pick(static_cast<int>(existing.size()))];
        std::string path;
        switch (Pick(4)) {
        case 0: path = "T"; break;
        case 1: path = "U"; break;
        case 2: path = ComponentPath(Pick(2)); break;
        default: path = SettingsPath(Pick(2), Pick(2)); break;
        }
        // Adds 0 to 2 levels, for example "T" to "T\\deep\\A". The result may happen to exist
        // already.
        for (int depth = Pick(3); depth > 0; --depth) path += "\\" + KeyName();
        return path;
    }

    // The text types are complete with their terminators here, the list type with its closing one
    // as well, so Plant can put the bytes into the model without passing them through Stored.
    Value RandomValue() {
        switch (Pick(6)) {
        case 0: return {REG_SZ, Text() + '\0'};
        case 1: return {REG_EXPAND_SZ, "%" + Text() + "%" + '\0'};
        case 2: return {REG_MULTI_SZ, Text() + '\0' + Text() + '\0' + '\0'};
        case 3: return {REG_DWORD, Exactly(4)};
        case 4: return {REG_BINARY, Bytes(24)};
        default: return {REG_NONE, Bytes(6)};
        }
    }

    // A property of a random value type, with the registry type it maps to.
    Value PropertyValue(QXVALUETYPE& type) {
        switch (Pick(4)) {
        case 0: {
            type = QXVALUETYPE_STRING;
            // With or without its terminator.
            std::string text = Text();
            if (Chance(50)) text += '\0';
            return {REG_SZ, text};
        }
        case 1: type = QXVALUETYPE_DWORD; return {REG_DWORD, Exactly(4)};
        case 2: type = QXVALUETYPE_BINARY; return {REG_BINARY, Bytes(20)};
        // Casts the numbers 3 to 7 to the enum; for these the model expects the data to be saved
        // unchanged as REG_NONE.
        default: type = static_cast<QXVALUETYPE>(3 + Pick(5)); return {REG_NONE, Bytes(8)};
        }
    }

    // The starting tree, written with the platform's own calls.
    void Plant() {
        // The model grows inside the loop, so later values often land in keys planted earlier. The
        // first pass finds an empty model and has to build a path from the bases.
        for (int i = 0; i < 12; ++i) {
            const int hive = Pick(2);
            const std::string path = Path(hive);
            const std::string name = ValueName();
            const Value value = RandomValue();
            qxtest::WriteRaw(Root(hive), path, name.c_str(), value.type, value.bytes.data(),
                             static_cast<DWORD>(value.bytes.size()));
            Make(model_[hive], path).values[Fold(name)] = value;
        }
    }

    // One random operation, checked against the result the model expects;
    // returns its description.
    std::string Step() {
        const int hive = Pick(2);
        // Drawn before the operation is chosen, so the two property saves use up these draws too,
        // although they write to paths of their own.
        const std::string path = Path(hive);
        std::ostringstream what;
        QXINTRFCRESULT result = QXINTRFC_OK, expected = QXINTRFC_OK;
        switch (Pick(8)) {
        case 0: {
            const std::string name = ValueName(), text = Text();
            what << "QXSetRegistryStringValueData " << HiveName(hive) << "\\" << path << " '" << name << "'";
            result = QXSetRegistryStringValueData(Root(hive), path.c_str(), name.c_str(), text.c_str());
            // The model is changed as if the call succeeded, and expected stays QXINTRFC_OK, so a
            // failing call shows up in the result as well as in the tree.
            Make(model_[hive], path).values[Fold(name)] = {REG_SZ, text + '\0'};
            break;
        }
        case 1:
            what << "QXAddRegistryKey " << HiveName(hive) << "\\" << path;
            result = QXAddRegistryKey(Root(hive), path.c_str());
            Make(model_[hive], path);
            break;
        case 2: {
            // Mostly a value that exists.
            Node* node = Find(model_[hive], path);
            std::string name = ValueName();
            // The first name in sorted order, which is the default value whenever the key has one.
            if (node && !node->values.empty() && Chance(70)) name = node->values.begin()->first;
            what << "QXDeleteRegistryValueName " << HiveName(hive) << "\\" << path << " '" << name << "'";
            result = QXDeleteRegistryValueName(Root(hive), path.c_str(), name.c_str());
            // Erasing returns 0 or 1, so a missing key and a missing value both expect the
            // registry error, and the model is changed only when there was something to delete.
            expected = node && node->values.erase(Fold(name)) ? QXINTRFC_OK : QXINTRFC_REGISTRY_ERROR;
            break;
        }
        case 3: {
            what << "QXDeleteRegistryKey " << HiveName(hive) << "\\" << path;
            result = QXDeleteRegistryKey(Root(hive), path.c_str());
            const auto parts = Split(path);
            // One part short of the path gives the parent. Path never returns an empty path, so
            // there is at least one part and the subtraction cannot wrap. Erasing the child then
            // drops its whole subtree.
            Node* parent = Find(model_[hive], parts, parts.size() - 1);
            expected = parent && parent->children.erase(parts.back()) ? QXINTRFC_OK : QXINTRFC_REGISTRY_ERROR;
            break;
        }
        case 4:
        case 5: {
            const int destinationHive = Pick(2);
            const bool same = destinationHive == hive;
            std::string destination = Path(destinationHive);
            // Now and then a destination inside the source, which is refused.
            if (same && Chance(15)) destination = path + "\\" + KeyName();
            what << "QXCopyRegistryKey " << HiveName(hive) << "\\" << path << " onto " << HiveName(destinationHive)
                 << "\\" << destination;
            // A destination above the source merges into what it is reading:
            // beyond what the model follows.
            if (same && Below(path, destination)) return what.str() + " (not run)";
            const bool inside = same && Below(destination, path);
            const bool itself = same && Split(destination) == Split(path);
            // Must be looked up before Make below: with a missing source "t\\a" and destination
            // "t\\a\\b", Make would create the source and it would wrongly seem to have been
            // there.
            const Node* source = Find(model_[hive], path);
            const bool found = source != nullptr;
            // A separate copy, so that Merge does not read from the tree it is changing.
            const Node copied = found ? *source : Node();
            result = QXCopyRegistryKey(Root(hive), Root(destinationHive), path.c_str(), destination.c_str());
            // A destination inside the source is refused before anything is
            // written; a missing source still leaves the destination made.
            if (!(found && inside)) {
                Node& target = Make(model_[destinationHive], destination);
                // Copying a key onto itself succeeds and changes nothing, so there is nothing to
                // merge.
                if (found && !itself) Merge(copied, target);
            }
            expected = found && !inside ? QXINTRFC_OK : QXINTRFC_REGISTRY_ERROR;
            break;
        }
        case 6: {
            const int component = Pick(2);
            const std::string name = ValueName();
            QXVALUETYPE type;
            const Value value = PropertyValue(type);
            what << "QXSaveComponentPropertyValue " << component << " '" << name << "' type " << type;
            result = QXSaveComponentPropertyValue(kComponents[component], name.c_str(), type, value.bytes.data(),
                                                  static_cast<DWORD>(value.bytes.size()));
            // Component properties go to the machine hive whatever hive was drawn above. Stored is
            // needed because a string property may have been passed without its terminator.
            Make(model_[kMachine], ComponentPath(component)).values[Fold(name)] = Stored(value);
            break;
        }
        default: {
            const int component = Pick(2), client = Pick(2), root = Pick(2);
            const std::string name = ValueName();
            QXVALUETYPE type;
            const Value value = PropertyValue(type);
            // Zeroed first, so the rest of the structure does not hold leftover bytes; strcpy then
            // fills in the name and relies on the kClients entries fitting.
            QXCLIENTID clientId = {};
            std::strcpy(clientId.clientName, kClients[client]);
            what << "QXSaveObjectPropertyValue " << component << " client '" << kClients[client] << "' "
                 << HiveName(root) << " '" << name << "' type " << type;
            result = QXSaveObjectPropertyValue(kComponents[component], kObject, clientId, root == kUser,
                                               name.c_str(), type, value.bytes.data(),
                                               static_cast<DWORD>(value.bytes.size()));
            Make(model_[root], SettingsPath(component, client)).values[Fold(name)] = Stored(value);
            break;
        }
        }
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a string. The test stops on the failure through HasFailure.
        EXPECT_EQ(result, expected) << what.str();
        return what.str();
    }

    std::mt19937 random_;
    Node model_[2];
};

const int kSteps = 60;

TEST_P(RegistryModel, EveryStepLeavesTheTreeTheModelExpects) {
    unsigned seed = GetParam();
    // The variable replaces the parameter in each instance of the test. Text that does not start
    // with a number gives seed 0.
    if (const char* chosen = std::getenv("QX_MODEL_SEED"))
        seed = static_cast<unsigned>(std::strtoul(chosen, nullptr, 10));
    // Must come before Plant, which already draws from the generator.
    random_.seed(seed);
    Plant();
    for (int step = 1; step <= kSteps; ++step) {
        const std::string what = Step();
        const std::string where = "seed " + std::to_string(seed) + " (QX_MODEL_SEED=" + std::to_string(seed) +
                                  " runs it alone), step " + std::to_string(step) + ": " + what;
        // Both hives are compared after each step, because a copy can cross from one to the other
        // and an operation on one must leave the other untouched. A planting mistake shows up here
        // at step 1.
        for (int hive : {kMachine, kUser}) {
            const std::string difference = Difference(model_[hive], Read(Scratch(hive)), HiveName(hive));
            ASSERT_EQ(difference, "") << where;
        }
        // Catches the non-fatal failures from Step and Read. Once registry and model have parted,
        // later steps would only report the same fault again.
        ASSERT_FALSE(HasFailure()) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RegistryModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
