// Help for the tool and each command, and command lines it must refuse with
// one line on stderr, never a crash.
#include "qxreg/tests/tool_fixture.h"

#include <gtest/gtest.h>

namespace qxregtest {
namespace {

// Runs the tool as a separate command for each case and judges it by exit code, stdout and stderr
// alone. One test checks the help path: text on stdout, exit code 0, even when a bad option stands
// beside it. The other walks a table of bad command lines, each of which must leave stdout empty
// and put a single line on stderr. Both use the fixture's Run, and every expectation prints the
// whole run when it fails.
class QxregArguments : public QxregTool {};

const char* const kCommandNames[] = {"effects",   "list",        "show",   "register", "unregister",
                                     "regserver", "unregserver", "doctor", "export",   "import"};

TEST_F(QxregArguments, HelpForTheToolAndEachCommand) {
    ToolRun tool = Run({"--help"});
    ASSERT_EQ(tool.exitCode, 0u) << tool;
    EXPECT_TRUE(tool.err.empty()) << tool;
    for (const char* name : kCommandNames) {
        // The newline and indent before the name keep "register" from being found inside the
        // "unregister" line; the space after it demands the whole word.
        EXPECT_NE(tool.out.find(std::string("\n  ") + name + " "), std::string::npos) << name << "\n" << tool;
        ToolRun command = Run({name, "--help"});
        EXPECT_EQ(command.exitCode, 0u) << command;
        // Searching backwards from position 0 can match only at the start, so this means "begins
        // with".
        EXPECT_EQ(command.out.rfind(std::string("usage: qxreg ") + name, 0), 0u) << command;
        // Help comes first: it is given even with arguments that would be refused.
        ToolRun withJunk = Run({name, "--no-such-option", "--help"});
        EXPECT_EQ(withJunk.exitCode, 0u) << withJunk;
        EXPECT_EQ(withJunk.out, command.out);
    }
    EXPECT_EQ(tool.out.find("QXREG_SANDBOX"), std::string::npos) << "the test hook is no part of the product's help";
}

struct Refusal {
    std::vector<std::string> arguments;
    DWORD exitCode;
    const char* message;  // a part of the one line on stderr
};

TEST_F(QxregArguments, BadCommandLinesGiveOneLineAndAnExitStatus) {
    const std::string clsid = "{6F1C2B3A-5D4E-4F60-9A7B-8C9D0E1F2A3B}";
    const std::string module = BinFile("qxreg_component.dll");
    // Status 2 goes with a command line wrong in itself, 1 with a module that register cannot
    // open, 3 with one that regserver cannot load. The second malformed identifier is one digit
    // short: its last group has 11 instead of 12.
    const Refusal cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"list", "A", "B"}, 2, "unexpected argument \"B\""},
        {{"list", ""}, 2, "the category name is empty"},
        {{"export", "--bogus"}, 2, "unknown option --bogus"},
        {{"export", "--json=yes"}, 2, "option --json takes no value"},
        {{"unregister", "--clsid"}, 2, "option --clsid needs a value"},
        {{"unregister"}, 2, "--clsid is required"},
        {{"unregister", "--clsid", clsid, "--clsid", clsid}, 2, "option --clsid given twice"},
        {{"register", module, "--clsid", "nope", "--name", "N"}, 2, "\"nope\" is not a class identifier"},
        {{"register", module, "--clsid", "{6F1C2B3A-5D4E-4F60-9A7B-8C9D0E1F2A3}", "--name", "N"},
         2,
         "is not a class identifier"},
        {{"register", module, "--clsid", "Excel.Application", "--name", "N"}, 2, "is not a class identifier"},
        {{"register", module, "--clsid", clsid}, 2, "--name is required"},
        {{"register", module, "--clsid", clsid, "--name", ""}, 2, "the friendly name is empty"},
        {{"register", "--clsid", clsid, "--name", "N"}, 2, "missing MODULE"},
        {{"register", "no-such-module.dll", "--clsid", clsid, "--name", "N"},
         1,
         "cannot open module \"no-such-module.dll\""},
        {{"show", "12"}, 2, "\"12\" is not a class identifier"},
        {{"effects", "--timeout", "0"}, 2, "--timeout takes a number of seconds from 1 to 3600, not \"0\""},
        {{"doctor", "--timeout", "5s"}, 2, "--timeout takes a number of seconds"},
        {{"regserver", "Z:\\no\\such\\file.dll"}, 3, "cannot load module \"Z:\\no\\such\\file.dll\""},
    };
    for (const Refusal& refusal : cases) {
        ToolRun run = Run(refusal.arguments);
        std::string shown;
        // Brackets keep an empty argument visible: {"list", ""} is shown as "[list] []".
        for (const std::string& word : refusal.arguments) shown += "[" + word + "] ";
        EXPECT_EQ(run.exitCode, refusal.exitCode) << shown << "\n" << run;
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << shown << "\n" << run;
        // The first newline must also be the last character. Empty stderr would pass here, as npos
        // equals 0 - 1 in size_t, so the message check before it is what rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "exactly one line: " << shown << "\n" << run;
        EXPECT_TRUE(run.out.empty()) << shown << "\n" << run;
    }
}

}  // namespace
}  // namespace qxregtest
