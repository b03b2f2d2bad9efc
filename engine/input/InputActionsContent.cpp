// Reading action assets from the content folder.
#include "engine/input/InputActionsContent.h"

#include "engine/input/InputActionError.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace bm {

std::string ReadInputActionsText(const std::filesystem::path& contentRoot, std::string_view assetName) {
    const bool plain = !assetName.empty() && std::all_of(assetName.begin(), assetName.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    if (!plain)
        throw InputActionError("Input action asset name '" + std::string(assetName) +
                               "' is not a plain name");
    const std::filesystem::path path = contentRoot / "input" / (std::string(assetName) + ".json");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) throw InputActionError("Cannot read input action asset " + path.string());
    return text.str();
}

}  // namespace bm
