// Parser of name-and-parameter lists.
#include "engine/input/NameAndParameters.h"

#include <cctype>
#include <charconv>
#include <system_error>

namespace bm {

namespace {

// Turns text such as "Scale(factor=2),Invert" into a list of names with float parameters, and
// answers lookups on the result. The parser cuts the text at commas outside parentheses, splits
// each entry into a name and key=value arguments, and trims and checks every piece with the small
// helpers here. It is all or nothing: the first malformed piece sets whyNot and drops the entries
// already read. Lookups then tell an absent parameter from one that is zero.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Accepts letters, digits and underscores in any order, so a leading digit is allowed but an empty
// name is not.
bool IsName(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

std::optional<float> ParseNumber(std::string_view text) {
    if (text == "true") return 1.0f;
    if (text == "false") return 0.0f;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "2x" is refused rather than read as 2. from_chars
    // skips no blanks, which is why callers trim first.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> NameAndParameters::Find(std::string_view key) const {
    const auto it = parameters.find(key);
    if (it == parameters.end()) return std::nullopt;
    return it->second;
}

float NameAndParameters::Get(std::string_view key, float fallback) const {
    // The fallback is used only when the key is absent; a stored 0 is returned as 0.
    return Find(key).value_or(fallback);
}

std::optional<std::vector<NameAndParameters>> ParseNameAndParametersList(std::string_view text,
                                                                         std::string& whyNot) {
    std::vector<NameAndParameters> list;
    text = Trim(text);
    const std::string quoted = "'" + std::string(text) + "'";
    size_t i = 0;
    while (i < text.size()) {
        // One entry: up to a top-level comma.
        size_t end = i;
        int depth = 0;
        // Commas inside parentheses belong to the arguments. In "A(x=1,y=2),B" the scan passes the
        // comma at 5 and stops at 10.
        while (end < text.size() && (depth > 0 || text[end] != ',')) {
            if (text[end] == '(') ++depth;
            if (text[end] == ')') --depth;
            // A stray ')' leaves the depth at -1, so the check below reports it together with a
            // '(' that is never closed.
            if (depth < 0) break;
            ++end;
        }
        if (depth != 0) {
            whyNot = "unbalanced parentheses in " + quoted;
            return std::nullopt;
        }
        const std::string_view entry = Trim(text.substr(i, end - i));
        NameAndParameters item;
        const size_t open = entry.find('(');
        item.name = std::string(Trim(entry.substr(0, open)));
        // This also catches empty entries, as in ",A" or "A,,B".
        if (!IsName(item.name)) {
            whyNot = "bad name in " + quoted;
            return std::nullopt;
        }
        if (open != std::string_view::npos) {
            if (entry.back() != ')') {
                whyNot = "text after ')' in " + quoted;
                return std::nullopt;
            }
            // Drops both parentheses: "A(x=1)" has 6 characters with '(' at 1, which leaves the 3
            // of "x=1". "A()" leaves nothing and has no parameters.
            std::string_view arguments = entry.substr(open + 1, entry.size() - open - 2);
            while (!Trim(arguments).empty()) {
                const size_t comma = arguments.find(',');
                const std::string_view argument = arguments.substr(0, comma);
                const size_t equals = argument.find('=');
                const std::string_view key = Trim(argument.substr(0, equals));
                const auto value = equals == std::string_view::npos
                                       ? std::nullopt
                                       : ParseNumber(Trim(argument.substr(equals + 1)));
                if (!IsName(key) || !value) {
                    whyNot = "bad parameter '" + std::string(Trim(argument)) + "' in " + quoted;
                    return std::nullopt;
                }
                // A repeated key overwrites the earlier value, so the last one counts.
                item.parameters[std::string(key)] = *value;
                if (comma == std::string_view::npos) break;
                arguments.remove_prefix(comma + 1);
            }
        }
        list.push_back(std::move(item));
        i = end + 1;
        // Holds only when the scan stopped at a comma that is the last character, as in "A,". An
        // entry that ran to the end has end equal to the size, so i goes past it and the loop
        // finishes.
        if (end + 1 == text.size()) {
            whyNot = "empty entry at the end of " + quoted;
            return std::nullopt;
        }
    }
    return list;
}

}  // namespace bm
