/*
 * Turns the tool's printed text back into values that tests can compare, passing over lines that
 * do not have the expected shape.
 */
#include "qxreg/tests/tool_output.h"

namespace qxregtest {

std::vector<Reported> FindingsOf(const std::string& out) {
    std::vector<Reported> findings;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        // A last line without a newline still counts.
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
    }
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i + 1].rfind("  problem:    ", 0) != 0 || lines[i + 2].rfind("  what to do: ", 0) != 0) continue;
        std::string subject = lines[i], code;
        const std::size_t open = subject.rfind(" [");
        if (open != std::string::npos && subject.back() == ']') {
            // For "Key [X1]", open is 3 and the size 8, so two characters from index 5 give "X1".
            code = subject.substr(open + 2, subject.size() - open - 3);
            subject.erase(open);
        }
        // Both labels are 14 characters long, padding included.
        findings.push_back({subject, code, lines[i + 1].substr(14), lines[i + 2].substr(14)});
        // With the loop's own step this moves past all three lines of the block.
        i += 2;
    }
    return findings;
}

std::map<std::string, std::string> RowsById(const std::string& out) {
    std::map<std::string, std::string> rows;
    std::size_t at = 0;
    while ((at = out.find("  {", at)) != std::string::npos) {
        std::size_t end = out.find('\n', at);
        // An identifier in braces takes 38 characters; the 2 skips the indent.
        std::string id = out.substr(at + 2, 38);
        std::string rest = out.substr(at + 2 + 38, end - at - 2 - 38);
        rows[id] = rest.substr(rest.find_first_not_of(' '));
        at = end;
    }
    return rows;
}

}  // namespace qxregtest
