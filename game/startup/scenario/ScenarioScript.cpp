// Reading and checking scripted input steps.
#include "game/startup/scenario/ScenarioScript.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace game {

namespace {

// Parses a JSON script into input steps and refuses the whole script at the first mistake.
// ParseScenarioScript takes the steps in order and passes each field to a reader that checks type
// and range, fills the output and puts a reason in `why` on failure. The frame range is required,
// while the other fields keep their defaults when absent. Keys that are not read here are ignored,
// so a misspelled optional field has no effect and gives no error.
constexpr int kMaxFrames = 60 * 60 * 60;  // an hour at 60 frames a second

// An absent field counts as success and leaves `out` as it was; false is returned only for a field
// that is present and wrong.
bool ReadPair(const nlohmann::json& step, const char* field, bm::float2& out, std::string& why) {
    if (!step.contains(field)) return true;
    const nlohmann::json& v = step[field];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
        why = std::string(field) + " must be [x, y]";
        return false;
    }
    out = {v[0].get<float>(), v[1].get<float>()};
    // Checked after the conversion to float, because a valid JSON number such as 1e39 is too large
    // for a float and becomes infinite.
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) {
        why = std::string(field) + " must be finite";
        return false;
    }
    return true;
}

// Only JSON true and false are accepted; 1 or "true" is refused, not converted.
bool ReadFlag(const nlohmann::json& step, const char* field, bool& out, std::string& why) {
    if (!step.contains(field)) return true;
    if (!step[field].is_boolean()) {
        why = std::string(field) + " must be true or false";
        return false;
    }
    out = step[field].get<bool>();
    return true;
}

bool ReadFrame(const nlohmann::json& step, const char* field, int& out, std::string& why) {
    if (!step.contains(field) || !step[field].is_number_integer()) {
        why = std::string(field) + " must be a frame number";
        return false;
    }
    // Read as 64 bits so that the range is checked before narrowing: 5000000000 is refused instead
    // of wrapping to some other int.
    const int64_t value = step[field].get<int64_t>();
    if (value < 0 || value > kMaxFrames) {
        why = std::string(field) + " must be 0 to " + std::to_string(kMaxFrames);
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace

std::optional<std::vector<ScenarioRunner::ScriptedInput>> ParseScenarioScript(std::string_view json, int clients,
                                                                              std::string& error) {
    // With exceptions turned off, malformed text gives a discarded document, which is reported
    // through `error` like any other mistake.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        error = "the script must be a JSON array of steps";
        return std::nullopt;
    }
    std::vector<ScenarioRunner::ScriptedInput> steps;
    for (size_t i = 0; i < document.size(); ++i) {
        const nlohmann::json& step = document[i];
        std::string why;
        ScenarioRunner::ScriptedInput out;
        bool jump = false, shoot = false;
        bool ok = step.is_object();
        if (!ok) why = "a step must be an object";
        if (ok && step.contains("client")) {
            // The type test comes first because get would throw on a string. Without this field
            // the step belongs to client 0.
            ok = step["client"].is_number_integer() && step["client"].get<int64_t>() >= 0 && step["client"].get<int64_t>() < clients;
            if (ok) out.client = step["client"].get<int>();
            else why = "client must be 0 to " + std::to_string(clients - 1);
        }
        // The chained && stops at the first failing reader, so `why` keeps the first problem and
        // later fields are not read.
        ok = ok && ReadFrame(step, "from", out.from, why) && ReadFrame(step, "to", out.to, why);
        // Since `to` is exclusive, equal values would cover no frame; 5 to 6 is the shortest step,
        // exactly one frame.
        if (ok && out.to <= out.from) {
            ok = false;
            why = "to must be after from";
        }
        ok = ok && ReadPair(step, "move", out.inputs.MoveInput, why) && ReadPair(step, "look", out.inputs.CameraLookInput, why) &&
             ReadFlag(step, "sprint", out.inputs.SprintHeld, why) && ReadFlag(step, "crouch", out.inputs.CrouchHeld, why) &&
             ReadFlag(step, "aim", out.inputs.AimPressed, why) && ReadFlag(step, "jump", jump, why) &&
             ReadFlag(step, "shoot", shoot, why);
        // The small margin lets a unit direction such as [0.6, 0.8] pass despite float rounding,
        // while [1, 1], about 1.414 long, is refused.
        if (ok && glm::length(out.inputs.MoveInput) > 1.0f + 1e-6f) {
            ok = false;
            why = "move must be at most 1 long";
        }
        if (!ok) {
            error = "step " + std::to_string(i) + ": " + why;
            return std::nullopt;
        }
        // Buttons become event counts here. A step without shoot carries a release instead of a
        // press, and the grenade release is set in every step, as no field controls it.
        out.inputs.JumpPressed.Count = jump ? 1u : 0u;
        out.inputs.ShootPressed.Count = shoot ? 1u : 0u;
        out.inputs.ShootReleased.Count = shoot ? 0u : 1u;
        out.inputs.GrenadeReleased.Count = 1;
        steps.push_back(out);
    }
    // An empty array gives an empty list, which differs from nullopt: the script is valid and has
    // no steps.
    return steps;
}

}  // namespace game
