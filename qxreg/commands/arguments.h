// Command-line parsing against a small table of what a command accepts.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qxreg {

struct OptionSpec {
    const char* name;  // "--clsid"
    bool takesValue;
};

struct ArgumentSpec {
    int minPositional;
    int maxPositional;
    const char* positionalName;  // for messages: "missing MODULE"
    std::vector<OptionSpec> options;
};

class Arguments {
public:
    const std::vector<std::string>& positional() const { return positional_; }
    bool Has(const std::string& option) const { return flags_.count(option) || values_.count(option); }
    // The value given to an option, or null when it was not given.
    const std::string* Value(const std::string& option) const;
    bool help() const { return help_; }

private:
    friend std::optional<Arguments> ParseArguments(const ArgumentSpec&, const std::vector<std::string>&, std::string&);
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    bool help_ = false;
};

// Options may come anywhere; "--" ends them. "--help" (or "-h", "/?") is
// always accepted and makes every other check moot. On failure `error`
// holds a one-line message.
std::optional<Arguments> ParseArguments(const ArgumentSpec& syntax, const std::vector<std::string>& words,
                                        std::string& error);

}  // namespace qxreg
