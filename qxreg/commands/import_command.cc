// qxreg import FILE [--user] [--dry-run]: restores a tree that export --json
// wrote, after reading and checking all of it.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/exact_value_format.h"
#include "qxreg/output/json_document.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/registry/tree_import.h"

#include <cstdio>
#include <cstring>

namespace qxreg {
namespace {

// Far more than any export of a component registry; a bigger file is a mistake.
constexpr long kLargestFile = 256L * 1024 * 1024;

// On true, text holds every byte of the file; on false, error says why and text may hold a part.
// Binary mode matters: text mode would turn CR LF into LF and stop at a 0x1A byte, which damages
// UTF-16, where such bytes are halves of characters.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open \"" + path + "\"";
        return false;
    }
    char buffer[65536];
    std::size_t got;
    // fread returns 0 both at the end of the file and on a read error, so the loop ends the same
    // way for either and ferror tells them apart afterwards.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        // Tested after each block, so memory never grows past the limit by more than one buffer of
        // 65536 bytes. A file of exactly 256 MB still passes.
        if (text.size() > static_cast<std::size_t>(kLargestFile)) {
            std::fclose(file);
            error = "\"" + path + "\" is larger than 256 MB: not an export of a component registry";
            return false;
        }
    }
    // The error flag belongs to the stream, so it has to be taken before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "cannot read \"" + path + "\"";
    return !failed;
}

// A shell may have written the export in UTF-16 (PowerShell's ">" does) or
// put a byte order mark before the UTF-8: either is the same document.
// UTF-16 that is not whole (an odd byte, a surrogate without its other
// half) is refused: converted, it would be another text (U+FFFD), and the
// import would write names and values the export never held.
bool AsUtf8(const std::string& bytes, std::string& text, std::string& error) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
        return true;
    }
    if (bytes.compare(0, 2, "\xFF\xFE") != 0) {
        text = bytes;
        return true;
    }
    if (bytes.size() % 2 != 0) {
        error = "it begins as UTF-16 but has an odd number of bytes";
        return false;
    }
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    if (!wide.empty()) std::memcpy(&wide[0], bytes.data() + 2, wide.size() * 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const bool high = wide[i] >= 0xD800 && wide[i] <= 0xDBFF, low = wide[i] >= 0xDC00 && wide[i] <= 0xDFFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            error = "a lone surrogate at character " + std::to_string(i + 1);
            return false;
        }
    }
    text = Utf8FromWide(wide);
    return true;
}

// Prints one line for a planned change. change.value is followed for both value kinds,
// change.previous only for kChangeValue, so whoever fills an ImportChange must set them for those
// kinds.
void ShowChange(const ImportChange& change) {
    const std::string key = ExactKeyName(change.keyName);
    switch (change.kind) {
        case ImportChange::kCreateKey: PrintUtf8("+ key    " + key + "\n"); break;
        case ImportChange::kAddValue:
            PrintUtf8("+ value  " + key + "  " + ExactValueName(change.value->name) + " = " +
                      ExactValueData(*change.value) + "\n");
            break;
        case ImportChange::kChangeValue:
            PrintUtf8("~ value  " + key + "  " + ExactValueName(change.value->name) + " = " +
                      ExactValueData(*change.value) + "  (now " + ExactValueData(*change.previous) + ")\n");
            break;
    }
}

// The same three counts serve both runs; dryRun alters only the wording, from what was done to
// what would be done.
std::string CountsText(const ImportCounts& counts, bool dryRun = false) {
    return CountOf(counts.keysCreated, "key", "keys") + (dryRun ? " to create, " : " created, ") +
           CountOf(counts.valuesSet, "value", "values") + (dryRun ? " to set, " : " set, ") +
           CountOf(counts.valuesUnchanged, "value", "values") + " already as in the file";
}

int RunImport(const Arguments& arguments) {
    const std::string& path = arguments.positional()[0];
    const bool dryRun = arguments.Has("--dry-run");
    const ImportHive& hive = arguments.Has("--user") ? kUserHive : kMachineHive;

    std::string text, error;
    if (!ReadWholeFile(path, text, error)) return Fail(error);
    std::string utf8;
    if (!AsUtf8(text, utf8, error))
        return Fail("\"" + path + "\" is not valid UTF-16, nothing was written: " + error);
    JsonNode document;
    if (!ParseJson(utf8, document, error)) return Fail("\"" + path + "\" is not valid JSON: " + error);
    ExactKey tree;
    if (!ReadImportDocument(document, hive, tree, error))
        return Fail("\"" + path + "\" is refused, nothing was written: " + error);

    ImportCounts counts;
    const bool done = ImportTree(
        hive, tree, dryRun, dryRun ? ShowChange : [](const ImportChange&) {}, counts, error);
    if (!done) {
        if (counts.keysCreated + counts.valuesSet == 0 || dryRun) return Fail(error);
        return Fail(error + " (stopped after " + CountsText(counts) + ")");
    }
    // The user's tree is the same in both views.
    const std::string view = &hive == &kUserHive ? std::string() : " " + ViewNote();
    if (dryRun)
        PrintLine(CountsText(counts, true) + view + ". Nothing was written (--dry-run).");
    else
        PrintLine("Imported \"" + path + "\": " + CountsText(counts) + view + ".");
    return kExitOk;
}

}  // namespace

const Command kImportCommand = {
    "import",
    "restore a tree that export --json wrote",
    "usage: qxreg import FILE [--user] [--dry-run] [--view 32|64]\n"
    "\n"
    "Writes the keys and values of FILE, as \"qxreg export --json\" wrote it,\n"
    "back into the registry: keys that are missing are created and values\n"
    "that are missing or differ are set. Keys and values the file does not\n"
    "name are left as they are.\n"
    "\n"
    "The whole file is read and checked before anything is written, and it is\n"
    "refused whole if it is not valid JSON of this version, if it names any key\n"
    "outside HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Component Installed (with\n"
    "--user, the same under HKEY_CURRENT_USER), if a key on the way is a\n"
    "symbolic link, or if it holds what cannot be written back: names holding\n"
    "a NUL, REG_LINK values, keys that export could not read (\"errors\"), keys\n"
    "nested more than 512 levels below SOFTWARE\\Lorvane. FILE may be UTF-8\n"
    "(with or without a byte order mark) or UTF-16 with one, as a shell's\n"
    "redirection may have written it; UTF-16 with half a surrogate pair is\n"
    "refused. Each key is opened as itself when it is written: one that has\n"
    "become a symbolic link since the file was checked stops the import there.\n"
    "\n"
    "  --user      the per-user tree, as \"qxreg export --json --user\" wrote it.\n"
    "  --dry-run   shows each change (\"+ key\", \"+ value\", \"~ value\" with\n"
    "              what is there now) and writes nothing.\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0, or 1 when the file was refused or a write failed (the\n"
    "message says how far it came).\n",
    {1, 1, "FILE", {{"--user", false}, {"--dry-run", false}, {"--view", true}}},
    RunImport,
    ViewRule::kChosen,
};

}  // namespace qxreg
