// The error an action asset raises when its JSON is malformed or a lookup by name fails.
#pragma once

#include <stdexcept>
#include <string>

namespace bm {

class InputActionError : public std::runtime_error {
public:
    explicit InputActionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace bm
