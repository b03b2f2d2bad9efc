// Reading the build's scene list.
#include "game/world/BuildSceneList.h"

#include "engine/content/ContentLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <algorithm>

namespace game {

// Accepts all or nothing: one bad entry rejects the whole list, because dropping it would shift
// the index of every later scene. An empty array is valid.
std::optional<BuildSceneList> BuildSceneList::FromJson(const nlohmann::json& json, std::string* whyNot) {
    const auto fail = [&](const std::string& why) -> std::optional<BuildSceneList> {
        if (whyNot != nullptr) *whyNot = why;
        return std::nullopt;
    };
    // The order matters: indexing a const object by a key it lacks is undefined, so contains()
    // comes first.
    if (!json.is_object() || !json.contains("scenes") || !json["scenes"].is_array()) return fail("expected {\"scenes\": [...]}");
    std::vector<std::string> scenes;
    for (const nlohmann::json& entry : json["scenes"]) {
        // get<std::string>() throws on other types, hence is_string() first.
        if (!entry.is_string() || !bm::ContentLibrary::IsValidName(entry.get<std::string>())) {
            return fail("every scene is a content name such as \"scenes/BrackmoorOnline\"");
        }
        scenes.push_back(entry.get<std::string>());
    }
    return BuildSceneList(std::move(scenes));
}

BuildSceneList BuildSceneList::Load(const bm::Resources& resources) {
    std::string whyNot;
    if (const auto json = resources.Load(kResourceName, &whyNot)) {
        // Both steps write the same whyNot, so the warning reports whichever failed.
        if (auto list = FromJson(*json, &whyNot)) return std::move(*list);
    }
    bm::Log::Warning("[Render] No build scene list '{0}': {1}", kResourceName, whyNot);
    return {};
}

// Matches exactly; for a duplicated name the first position wins.
int32_t BuildSceneList::IndexOf(std::string_view scene) const {
    const auto found = std::find(scenes_.begin(), scenes_.end(), scene);
    return found == scenes_.end() ? -1 : static_cast<int32_t>(found - scenes_.begin());
}

}  // namespace game
