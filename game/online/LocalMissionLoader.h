// The mission configuration read from a local file instead of the server-side script: the same
// format, from the streaming-assets folder (the content folder's "missions" directory).
#pragma once

#include "game/online/Missions.h"

#include <filesystem>

namespace game {

class LocalMissionLoader {
public:
    static constexpr const char* jsonFileName = "FinalMissionJson_CorrectedValues.json";

    // The content folder's "missions" directory.
    static std::filesystem::path StreamingAssetsFolder();

    // A missing file or one without a level list gives an empty configuration (logged). Text that
    // is not JSON throws nlohmann::json::parse_error.
    static CloudCodeResponse_MissionConfigData LoadLocalMissionConfig(
        const std::filesystem::path& folder = StreamingAssetsFolder());
};

}  // namespace game
