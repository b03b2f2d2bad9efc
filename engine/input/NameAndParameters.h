// The "Name(key=value,...),Other" lists that action maps use for processors, interactions and
// composites; values are numbers or true/false.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

struct NameAndParameters {
    std::string name;
    std::map<std::string, float, std::less<>> parameters;  // true/false read as 1/0

    std::optional<float> Find(std::string_view key) const;
    float Get(std::string_view key, float fallback) const;
};

// Empty list for empty text; nullopt with `whyNot` for malformed text.
std::optional<std::vector<NameAndParameters>> ParseNameAndParametersList(std::string_view text,
                                                                         std::string& whyNot);

}  // namespace bm
