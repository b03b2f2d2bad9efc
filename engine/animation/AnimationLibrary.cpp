// Animation content loading with name checks, size limits and caching.
#include "engine/animation/AnimationLibrary.h"

#include "engine/animation/AnimationContentError.h"
#include "engine/animation/AnimationJson.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <fstream>

namespace bm {

// Loads skeletons, clips and controllers from JSON files below the content root and keeps each
// success in a map, so later requests share one object. A loader looks in its map, reads the file
// through ReadFile, builds the object and stores it only once it is complete. Failures are not
// remembered, so asking again reads the file again. The maps change without a lock, so load calls
// on one library must not overlap.
AnimationLibrary::AnimationLibrary(std::filesystem::path contentRoot) : root_(std::move(contentRoot)) {}

std::optional<nlohmann::json> AnimationLibrary::ReadFile(std::string_view folder, std::string_view name) const {
    // The name becomes part of a path, so it is checked before the path is built.
    if (!Resources::IsValidName(name)) {
        Log::Error("[Animation] Invalid {0} name \"{1}\"", folder, name);
        return std::nullopt;
    }
    const std::filesystem::path path = root_ / "animation" / folder / (std::string(name) + ".json");
    std::error_code ec;
    // The error_code overload reports a missing file through `ec` instead of throwing; the loaders
    // call ReadFile outside their own try blocks.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        Log::Error("[Animation] {0}: cannot read: {1}", path.string(), ec.message());
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        Log::Error("[Animation] {0}: larger than {1} bytes; refused", path.string(), kMaxFileBytes);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // The false argument turns parse exceptions off, so bad input comes back as a discarded value.
    nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        Log::Error("[Animation] {0}: not valid JSON", path.string());
        return std::nullopt;
    }
    return json;
}

std::shared_ptr<const Skeleton> AnimationLibrary::LoadSkeleton(std::string_view name) {
    if (const auto it = skeletons_.find(name); it != skeletons_.end()) return it->second;
    const auto json = ReadFile("skeletons", name);
    if (!json) return nullptr;
    // Catching std::exception also turns errors thrown by the JSON library into a log line and
    // null.
    try {
        auto skeleton = std::make_shared<const Skeleton>(Skeleton::FromJson(*json));
        skeletons_.emplace(std::string(name), skeleton);
        return skeleton;
    } catch (const std::exception& e) {
        Log::Error("[Animation] skeletons/{0}: {1}", name, e.what());
        return nullptr;
    }
}

// `skeleton` must stay alive while its clips are cached, because the key holds its address. Those
// from LoadSkeleton do, since skeletons_ keeps them.
std::shared_ptr<const AnimationClip> AnimationLibrary::LoadClip(std::string_view name, const Skeleton& skeleton) {
    // Clips bind joints by index, so a cached clip is only reused for the skeleton it was read for.
    const std::string key = std::to_string(reinterpret_cast<uintptr_t>(&skeleton)) + "/" + std::string(name);
    if (const auto it = clips_.find(key); it != clips_.end()) return it->second;
    const auto json = ReadFile("clips", name);
    if (!json) return nullptr;
    try {
        auto clip = std::make_shared<const AnimationClip>(AnimationClip::FromJson(*json, skeleton));
        // Thrown before the emplace, so a clip under the wrong name is never cached.
        if (clip->Name() != name) throw AnimationContentError("the clip calls itself " + clip->Name());
        clips_.emplace(key, clip);
        return clip;
    } catch (const std::exception& e) {
        Log::Error("[Animation] clips/{0}: {1}", name, e.what());
        return nullptr;
    }
}

std::shared_ptr<const AnimatorController> AnimationLibrary::LoadController(std::string_view name) {
    if (const auto it = controllers_.find(name); it != controllers_.end()) return it->second;
    const auto json = ReadFile("controllers", name);
    if (!json) return nullptr;
    try {
        const std::string skeletonName = animjson::ReadString(animjson::Require(*json, "skeleton"), "skeleton");
        std::shared_ptr<const Skeleton> skeleton = LoadSkeleton(skeletonName);
        // LoadSkeleton has already logged its own reason; this adds a line that names the
        // controller.
        if (!skeleton) throw AnimationContentError("skeleton " + skeletonName + " could not be loaded");
        const Skeleton& sk = *skeleton;
        // Clips are bound to the same skeleton object the controller receives, so controllers on
        // one skeleton share cached clips.
        auto controller = AnimatorController::FromJson(*json, skeleton, [this, &sk](std::string_view clip) {
            return LoadClip(clip, sk);
        });
        controllers_.emplace(std::string(name), controller);
        return controller;
    } catch (const std::exception& e) {
        Log::Error("[Animation] controllers/{0}: {1}", name, e.what());
        return nullptr;
    }
}

}  // namespace bm
