// Components as JSON, read through their type description: what scenario dumps write.
#pragma once

#include "engine/ecs/TypeRegistry.h"

#include <nlohmann/json.hpp>

namespace game {

// Every described field of `value` (a component of `type`), by name; entities as "index:version".
nlohmann::json ComponentToJson(const bm::TypeInfo& type, const void* value);

}  // namespace game
