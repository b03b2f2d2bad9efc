// What makes an entity a character of this package: its body, properties, tracked pose, hit
// buffers and (on clients that predict it) interpolation. Used by bakers and by code that builds
// characters directly.
#pragma once

#include "engine/character/CharacterProperties.h"
#include "engine/content/Baker.h"
#include "engine/ecs/World.h"

namespace bm {

// Reads a CharacterProperties record of content, starting from `fallback`.
CharacterProperties ReadCharacterProperties(Baker& baker, std::string_view field, const CharacterProperties& fallback);

void BakeCharacter(Baker& baker, Entity entity, const CharacterProperties& properties);
void AddCharacterComponents(World& world, Entity entity, const CharacterProperties& properties);

}  // namespace bm
