// The player records of the cloud save: which keys exist, the shape each value must have, which
// are publicly readable, and the default records the game writes on a first sign-in.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace bm::services {

class CloudRecords {
public:
    static bool IsKnownKey(const std::string& key);
    // Records any signed-in player may read of another player.
    static bool IsPublicKey(const std::string& key);
    // nullopt when `value` fits the record of `key`; otherwise what is wrong. Members may be missing
    // or null (readers keep their start values); present members must have their type.
    static std::optional<std::string> CheckShape(const std::string& key, const nlohmann::json& value);
    // The defaults of the records that do not depend on the device (skill, settings, characters,
    // statistics), keyed like the records.
    static nlohmann::json Defaults();
};

}  // namespace bm::services
