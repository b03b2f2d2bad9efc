// The program's arguments, set once by main() and read anywhere after.
#pragma once

#include <string>
#include <vector>

namespace bm {

class CommandLine {
public:
    // Element 0 is the program path, as main() receives it.
    static void Set(int argc, const char* const* argv);
    static void Set(std::vector<std::string> arguments);
    static std::vector<std::string> Get();
};

}  // namespace bm
