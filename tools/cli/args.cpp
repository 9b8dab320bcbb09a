/*
 * Turns a command's argument list into positional arguments and named option values, checked
 * against a list of OptionRule. ParseArgs walks the list once, sorts each argument into
 * positional, end of options, help, or a short or long option matched to its rule, and adds each
 * value under the option's long name. Value and Values read that map back, and RequirePositional
 * and ParseUnsigned check the results after parsing. Every rejection is thrown as UsageError with
 * a message to show.
 */
#include "tools/cli/args.h"

#include <cstdint>

namespace quenzil::cli {

std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    // Gives the last value given, so "--level 3 --level 5" yields "5"; a flag that was given
    // yields its empty value, not fallback.
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

std::vector<std::string> ParsedArgs::Values(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an empty argument and anything not starting with '-' are positional, and
        // after "--" every argument is.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        // Anything not starting with "--" is short, and only its second character names the rule.
        const bool shortForm = arg.compare(0, 2, "--") != 0;
        const OptionRule* rule = nullptr;
        std::string name;
        size_t equals = std::string::npos;
        if (shortForm) {
            // "-x", "-x value" or "-xvalue"; the rest of the argument is the value.
            for (const OptionRule& candidate : rules)
                if (candidate.shortName != 0 && candidate.shortName == arg[1]) rule = &candidate;
            // A flag letter followed by more characters, such as "-vq", is rejected, so short
            // flags cannot be bundled.
            if (rule == nullptr || (!rule->takesValue && arg.size() > 2))
                throw UsageError{"unknown option '" + arg + "'"};
            name = rule->name;
            // Setting equals to 1 makes the value start at index 2, so "-o5" gives "5".
            if (arg.size() > 2) equals = 1;
        } else {
            equals = arg.find('=');
            // "--level=3" gives name "level" (equals is 7) and later the value "3"; with no '='
            // the whole rest is the name.
            name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            for (const OptionRule& candidate : rules)
                if (candidate.name == name) rule = &candidate;
            if (rule == nullptr) throw UsageError{"unknown option '--" + name + "'"};
        }
        // The check goes by long name, so "-x" and its long form count as the same option.
        if (parsed.Has(name) && !rule->repeatable)
            throw UsageError{"option '--" + name + "' given more than once"};

        std::string value;
        if (rule->takesValue) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even when it starts with '-'.
                value = args[++i];
            } else {
                throw UsageError{"option '--" + name + "' needs a value"};
            }
        } else if (equals != std::string::npos) {
            throw UsageError{"option '--" + name + "' takes no value"};
        }
        // A flag stores one empty string, which is what makes Has true for it.
        parsed.options[name].push_back(value);
    }
    return parsed;
}

void RequirePositional(const ParsedArgs& parsed, size_t minimum, size_t maximum) {
    const size_t count = parsed.positional.size();
    if (count < minimum) throw UsageError{"missing argument"};
    // Names the first surplus argument, the one at index maximum.
    if (count > maximum) throw UsageError{"unexpected argument '" + parsed.positional[maximum] + "'"};
}

uint32_t ParseUnsigned(const std::string& text, const std::string& option, bool allowHex) {
    const UsageError bad{"option '--" + option + "' needs " +
                         (allowHex ? "a decimal or 0x-prefixed hexadecimal" : "a decimal") +
                         " number of at most 32 bits, not '" + text + "'"};
    size_t start = 0;
    int base = 10;
    // "0x" alone is not taken as a prefix; it is read as decimal and fails at 'x'.
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
        base = 16;
    }
    // An empty text, or a prefix with no digits after it, is rejected.
    if (start == text.size()) throw bad;
    uint64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw bad;
        value = value * base + digit;
        // The check runs after each digit, so the 64-bit value never grows past UINT32_MAX * 16 +
        // 15; "4294967296" fails at its last digit.
        if (value > UINT32_MAX) throw bad;
    }
    return uint32_t(value);
}

}  // namespace quenzil::cli
