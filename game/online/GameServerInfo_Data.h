// The game-service resource "GameServiceData": the GameServerInfo this build serves. Each reader
// loads it when it needs it.
#pragma once

#include "engine/core/Resources.h"
#include "game/online/GameServerInfo.h"

#include <optional>
#include <string>

namespace game {

class GameServerInfo_Data {
public:
    static constexpr const char* kResourceName = "GameServiceData";

    GameServerInfo_Data() = default;
    explicit GameServerInfo_Data(GameServerInfo data) : Data(std::move(data)) {}

    // Empty when the resource is missing or malformed; `whyNot` then says which.
    static std::optional<GameServerInfo_Data> Load(const bm::Resources& resources = bm::Resources::Default(),
                                                   std::string* whyNot = nullptr);

    GameServerInfo Data;
};

}  // namespace game
