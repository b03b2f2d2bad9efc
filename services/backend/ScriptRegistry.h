// Named server-side scripts: C++ handlers keyed by name, each taking the argument map the game
// sends and giving the answer it expects. Roles are checked per script and per action.
#pragma once

#include "services/backend/Leaderboards.h"
#include "services/backend/Matchmaker.h"
#include "services/backend/ServicesSettings.h"
#include "services/backend/Store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace bm::services {

struct ScriptContext {
    const SessionRow& caller;
    Store& store;
    Leaderboards& leaderboards;
    Matchmaker& fleet;
    const ServicesSettings& settings;
    int64_t nowMs;
};

using Script = std::function<nlohmann::json(ScriptContext&, const nlohmann::json& args)>;

class ScriptRegistry {
public:
    // The game's scripts.
    static ScriptRegistry WithGameScripts();

    void Add(const std::string& name, Script script);
    // Throws ApiError 404 for an unknown name.
    nlohmann::json Run(const std::string& name, ScriptContext& context, const nlohmann::json& args) const;

private:
    std::map<std::string, Script> scripts_;
};

// Operator data: the store key and the shape check of each kind the admin routes write.
// Keys: "gameVersion", "dayNightCycle", "missions", "dataReset", "serverConfig/<map 0..6>".
// Throws ApiError 400 for an unknown key or a value of the wrong shape.
void CheckOperatorData(const std::string& key, const nlohmann::json& value);

}  // namespace bm::services
