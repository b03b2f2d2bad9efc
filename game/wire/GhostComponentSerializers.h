// The snapshot serializers of the game's seventeen replicated components, each generated from
// its component's declaration and carrying the rules the component declares.
//
// RaycastWeaponVisualProjectileEvent is a dynamic buffer. It travels in the netcode's buffer
// framing: the element count as a packed delta against the baseline's count, then for each
// element its 4 mask bits and changed groups against the baseline's element at the same index
// (an all-zero element beyond the baseline's count). A ghost may carry at most
// RaycastWeaponVisualProjectileEventMaxElements elements: a reader refuses a larger count and a
// writer cannot write the ghost, so the weapons keep the buffer to a few recent shots.
#pragma once

#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostSnapshotFormat.h"
#include "game/match/ReplicationRules.h"
#include "game/player/ReplicationRules.h"
#include "game/weapons/ReplicationRules.h"
#include "game/wire/CharacterBodyDefaultVariantSerializer.h"
#include "game/wire/GhostRulesOf.h"
#include "game/wire/TrackedTransform_DefaultVariantGhostComponentSerializer.h"

namespace game {

template <Replicated T>
using GeneratedGhostComponentSerializer = bm::GhostComponentSerializer<T, GhostRulesOf<T>>;

using OrbitCameraGhostComponentSerializer = GeneratedGhostComponentSerializer<OrbitCamera>;
using DelayedDespawnGhostComponentSerializer = GeneratedGhostComponentSerializer<DelayedDespawn>;
using HealthGhostComponentSerializer = GeneratedGhostComponentSerializer<Health>;
using PlayerScoreGhostComponentSerializer = GeneratedGhostComponentSerializer<PlayerScore>;
using AimAssistGhostComponentSerializer = GeneratedGhostComponentSerializer<AimAssist>;
using PlayerFinisherStateGhostComponentSerializer = GeneratedGhostComponentSerializer<PlayerFinisherState>;
using OwningPlayerGhostComponentSerializer = GeneratedGhostComponentSerializer<OwningPlayer>;
using PlayerStateHolderGhostComponentSerializer = GeneratedGhostComponentSerializer<PlayerStateHolder>;
using ThirdPersonPlayerGhostComponentSerializer = GeneratedGhostComponentSerializer<ThirdPersonPlayer>;
using PrefabProjectileGhostComponentSerializer = GeneratedGhostComponentSerializer<PrefabProjectile>;
using ProjectileSpawnIdGhostComponentSerializer = GeneratedGhostComponentSerializer<ProjectileSpawnId>;
using BaseWeaponGhostComponentSerializer = GeneratedGhostComponentSerializer<BaseWeapon>;
using RaycastWeaponVisualProjectileEventGhostComponentSerializer =
    GeneratedGhostComponentSerializer<RaycastWeaponVisualProjectileEvent>;
using ActiveWeaponGhostComponentSerializer = GeneratedGhostComponentSerializer<ActiveWeapon>;
using WeaponControlGhostComponentSerializer = GeneratedGhostComponentSerializer<WeaponControl>;

inline constexpr int RaycastWeaponVisualProjectileEventMaxElements = bm::GhostSnapshotLimits::MaxBufferElements;

}  // namespace game
