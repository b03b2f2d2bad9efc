// Scripted input commands from JSON, as the brackmoor-scenario program reads them: an array of
// steps {"client", "from", "to", "move": [x, y], "look": [yaw, pitch], "sprint", "crouch",
// "jump", "shoot", "aim"}; frames count from the script's start, `to` excluded.
#pragma once

#include "game/startup/scenario/ScenarioRunner.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The steps, or nothing with `error` saying which step and field is wrong.
std::optional<std::vector<ScenarioRunner::ScriptedInput>> ParseScenarioScript(std::string_view json, int clients,
                                                                              std::string& error);

}  // namespace game
