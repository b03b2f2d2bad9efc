// Loads animation content from <content root>/animation/: skeletons/<Name>.json,
// clips/<Name>.json and controllers/<Name>.json (a controller names its skeleton). Clips and
// skeletons are shared between controllers. Failures are logged with "[Animation]" and give null.
#pragma once

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Skeleton.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bm {

class AnimationLibrary {
public:
    // Animation files above this size are refused rather than read.
    static constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

    explicit AnimationLibrary(std::filesystem::path contentRoot);

    std::shared_ptr<const Skeleton> LoadSkeleton(std::string_view name);
    std::shared_ptr<const AnimationClip> LoadClip(std::string_view name, const Skeleton& skeleton);
    std::shared_ptr<const AnimatorController> LoadController(std::string_view name);

private:
    std::optional<nlohmann::json> ReadFile(std::string_view folder, std::string_view name) const;

    std::filesystem::path root_;
    std::map<std::string, std::shared_ptr<const Skeleton>, std::less<>> skeletons_;
    std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> clips_;
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers_;
};

}  // namespace bm
