// The error animation content readers raise for a malformed file; loaders catch it, log it with
// the file's name and refuse the file.
#pragma once

#include <stdexcept>
#include <string>

namespace bm {

class AnimationContentError : public std::runtime_error {
public:
    explicit AnimationContentError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace bm
