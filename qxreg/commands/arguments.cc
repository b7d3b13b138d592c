/*
 * Turns a command's words into positional arguments, flags and option values, checked against that
 * command's table. A first pass looks only for a help word; a second sorts the words, and the
 * positional count is checked last, when the total is known. Failures come back as an empty
 * optional with a message in `error`, so a caller tests the result before using it.
 */
#include "qxreg/commands/arguments.h"

namespace qxreg {
namespace {

const OptionSpec* FindOption(const ArgumentSpec& syntax, const std::string& name) {
    for (const OptionSpec& option : syntax.options)
        if (name == option.name) return &option;
    return nullptr;
}

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h" || word == "/?"; }

}  // namespace

const std::string* Arguments::Value(const std::string& option) const {
    // Looks only at options that take a value: a flag such as --json gives null here even when
    // present, so flags are tested with Has.
    auto found = values_.find(option);
    return found == values_.end() ? nullptr : &found->second;
}

std::optional<Arguments> ParseArguments(const ArgumentSpec& syntax, const std::vector<std::string>& words,
                                        std::string& error) {
    Arguments parsed;
    for (const std::string& word : words) {
        // The scan covers words after "--" and words meant as option values too, so `--timeout -h`
        // is a request for help. The result then holds nothing but help_, and the positional
        // minimum has not been checked.
        if (IsHelp(word)) {
            parsed.help_ = true;
            return parsed;
        }
    }

    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Only a leading "--" marks an option, so "-x" or a lone "-" is kept as a positional
        // argument.
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            parsed.positional_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word;
        std::optional<std::string> inlineValue;
        std::size_t equals = word.find('=');
        // Splits at the first equals sign: `--timeout=5` gives the name --timeout and the value
        // "5", and `--timeout=` gives an empty value that still counts as given.
        if (equals != std::string::npos) {
            name = word.substr(0, equals);
            inlineValue = word.substr(equals + 1);
        }
        const OptionSpec* option = FindOption(syntax, name);
        if (!option) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (parsed.Has(name)) {
            error = "option " + name + " given twice";
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return std::nullopt;
            }
            parsed.flags_.insert(name);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= words.size()) {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            // The next word is taken whatever it looks like, so `--timeout --json` makes "--json"
            // the value. Advancing i keeps the loop from reading that word again.
            inlineValue = words[++i];
        }
        parsed.values_[name] = *inlineValue;
    }

    const int count = static_cast<int>(parsed.positional_.size());
    if (count < syntax.minPositional) {
        error = std::string("missing ") + (syntax.positionalName ? syntax.positionalName : "argument");
        return std::nullopt;
    }
    if (count > syntax.maxPositional) {
        // With a maximum of 1 and three positional words, index 1 names the second word, the first
        // one too many.
        error = "unexpected argument \"" + parsed.positional_[syntax.maxPositional] + "\"";
        return std::nullopt;
    }
    return parsed;
}

}  // namespace qxreg
