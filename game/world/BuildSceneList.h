// The build's list of ordinary scenes: a scene's build index is its position in this list. Read
// from the "BuildScenes" resource; lighting scenes that maps load beside them are named here.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bm {
class Resources;
}

namespace game {

class BuildSceneList {
public:
    static constexpr const char* kResourceName = "BuildScenes";

    BuildSceneList() = default;
    explicit BuildSceneList(std::vector<std::string> scenes) : scenes_(std::move(scenes)) {}

    // {"scenes": ["scenes/Name", ...]}; empty with `whyNot` set when the shape is wrong.
    static std::optional<BuildSceneList> FromJson(const nlohmann::json& json, std::string* whyNot = nullptr);
    // The resource's list; an empty list (logged) when it is missing or malformed.
    static BuildSceneList Load(const bm::Resources& resources);

    // The build index of a content scene name; -1 when the build does not list it.
    int32_t IndexOf(std::string_view scene) const;
    const std::vector<std::string>& Scenes() const { return scenes_; }

private:
    std::vector<std::string> scenes_;
};

}  // namespace game
