// Where action assets live among the content files: <content>/input/<AssetName>.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bm {

// The asset's JSON text; InputActionError naming the file when it cannot be read. The name is a
// plain file name (letters, digits, '_', '-'), so it never reaches outside the folder.
std::string ReadInputActionsText(const std::filesystem::path& contentRoot, std::string_view assetName);

}  // namespace bm
