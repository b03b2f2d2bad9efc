// Process-wide argument list.
#include "engine/core/CommandLine.h"

#include <mutex>

namespace bm {
namespace {

// Keeps one argument list in function-local statics behind a mutex. The argv overload builds its
// vector before the other overload takes the lock, and Get returns a copy, so callers never hold a
// reference into the shared list.
std::mutex& ArgumentsMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& Arguments() {
    static std::vector<std::string> a;
    return a;
}

}  // namespace

void CommandLine::Set(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // A null argv gives an empty list, and a null entry becomes an empty string.
    for (int i = 0; argv && i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    Set(std::move(arguments));
}

void CommandLine::Set(std::vector<std::string> arguments) {
    std::lock_guard lock(ArgumentsMutex());
    Arguments() = std::move(arguments);
}

std::vector<std::string> CommandLine::Get() {
    std::lock_guard lock(ArgumentsMutex());
    return Arguments();
}

}  // namespace bm
