// Reads the local mission configuration file.
#include "game/online/LocalMissionLoader.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <fstream>
#include <sstream>

namespace game {

// Finds the mission file in a folder, reads it whole and lets FromJson build the configuration.
std::filesystem::path LocalMissionLoader::StreamingAssetsFolder() { return bm::Resources::Default().ContentRoot() / "missions"; }

CloudCodeResponse_MissionConfigData LocalMissionLoader::LoadLocalMissionConfig(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / jsonFileName;
    // With the error_code overload a path that cannot be examined does not throw but counts as not
    // found, as does a directory of that name.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        bm::Log::Error("Local mission config file not found at: {0}", path.string());
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Unlike the checks around it, this step throws, and an empty file is enough for that.
    const nlohmann::json json = nlohmann::json::parse(text.str());
    auto config = CloudCodeResponse_MissionConfigData::FromJson(json);
    if (!config) {
        bm::Log::Error("Local mission JSON is invalid or empty.");
        return {};
    }
    return *config;
}

}  // namespace game
