// The registration tables: strategies in their order, then the serializers, then the input
// pairing. Both ends of a connection run the same list, so their collections' hashes agree.
#include "game/wire/GhostComponentSerializerRegistrationSystem.h"
#include "game/wire/CharacterInterpolation_GhostVariant.h"

#include "engine/core/Log.h"
#include "engine/net/GhostCollectionStore.h"
#include "engine/net/InputBufferComponent.h"
#include "game/wire/GhostComponentSerializers.h"

#include <string_view>

namespace game {

namespace {

// Builds descriptions of how each component replicates and hands them to the world's serializer
// collection. OnCreate finds that collection through a singleton and passes it to Register, which
// adds strategies, then serializers, then the input pairing. The small templates above Register
// differ only in the hash, rules and flags they feed to Strategy, which fills in the rest. The
// interpolation component has no C++ type here, so its entry is put together by hand from its
// name.
constexpr std::string_view kCharacterInterpolationName = "CharacterInterpolation";

template <typename T>
bm::GhostComponentTypeRef TypeRef() {
    // A constexpr reference can bind only to an object with static storage, so the description
    // outlives this call and so does the name taken from it.
    constexpr const auto& d = bm::Describe<T>();
    return {d.Name, bm::GhostHashBytes(d.Name), true, bm::IsBufferType<T>, bm::IsEnableableType<T>};
}

bm::GhostComponentSerializationStrategy Strategy(bm::GhostComponentTypeRef type, uint64_t hash,
                                                 bm::GhostComponentRules rules, uint8_t defaultSerializer,
                                                 uint8_t isInput, std::string_view displayName) {
    bm::GhostComponentSerializationStrategy s{};
    // Neither position is known while the entry is being built, and -1 cannot be mistaken for a
    // real index as 0 could.
    s.SelfIndex = -1;
    s.SerializerIndex = -1;
    s.ComponentType = type;
    s.Hash = hash;
    // Only the prefab type and send mask of the rules enter a strategy; the owner rule and the
    // enabled-state flag are not copied here.
    s.PrefabType = rules.PrefabType;
    s.SendMask = rules.SendMask;
    s.DefaultRule = 0;
    s.DefaultSerializer = defaultSerializer;
    s.IsTestVariant = 0;
    s.SendForChildEntities = 0;
    s.IsInputComponent = isInput;
    s.IsInputBuffer = 0;
    s.HasDontSupportPrefabOverridesAttribute = 0;
    s.DisplayName = displayName;
    return s;
}

// A component serialized as it is: its own serializer, default for its type.
template <typename Serializer>
bm::GhostComponentSerializationStrategy Serialized(std::string_view displayName) {
    using C = typename Serializer::ComponentType;
    // The 1 marks the strategy as the default for its type, so these components need no entry in
    // DefaultVariantSystem; the 0 says it is not an input.
    return Strategy(TypeRef<C>(), Serializer::VariantHash, Serializer::Rules, 1, 0, displayName);
}

// A variant of a platform component: chosen by the default-variant rules, not by default.
template <typename Serializer>
bm::GhostComponentSerializationStrategy Variant() {
    using C = typename Serializer::ComponentType;
    // ComponentType is the platform component, so the strategy is filed under that type's hash,
    // while the hash and display name come from the variant. With 0 for the default flag,
    // DefaultVariantSystem must name this VariantHash for its type.
    return Strategy(TypeRef<C>(), Serializer::VariantHash, Serializer::Rules, 0, 0,
                    bm::Describe<typename Serializer::VariantType>().Name);
}

template <typename T>
bm::GhostComponentSerializationStrategy Input() {
    const std::string_view name = bm::Describe<T>().Name;
    // The type acts as its own variant, so its name goes in twice. Both the input component and
    // its command buffer pass through here, with default rules and the input flag set.
    return Strategy(TypeRef<T>(), bm::GhostVariantHash(name, name), bm::GhostComponentRules{}, 1, 1, name);
}

}  // namespace

// The strategy below and the rule in DefaultVariantSystem both take the hash from here, so they
// key the same type.
uint64_t CharacterInterpolationTypeHash() { return bm::GhostHashBytes(kCharacterInterpolationName); }

void GhostComponentSerializerRegistrationSystem::Register(bm::GhostComponentSerializerCollection& collection,
                                                          const bm::GhostSerializerSystemState& state) {
    using InputBuffer = bm::InputBufferData<ThirdPersonPlayerInputs>;
    // TypeRef cannot be used without a declared type; the two false values state by hand that it
    // is neither a buffer nor enableable.
    const bm::GhostComponentTypeRef interpolation{kCharacterInterpolationName, CharacterInterpolationTypeHash(), true,
                                                  false, false};
    // A component whose fields replicate needs an entry here and one in the serializers table
    // below. The two inputs and the interpolation variant appear only here, which accounts for 20
    // strategies against 17 serializers.
    const bm::GhostComponentSerializationStrategy strategies[] = {
        Input<ThirdPersonPlayerInputs>(),
        Input<InputBuffer>(),
        Serialized<OrbitCameraGhostComponentSerializer>("OrbitCamera"),
        Serialized<DelayedDespawnGhostComponentSerializer>("DelayedDespawn"),
        Serialized<HealthGhostComponentSerializer>("Health"),
        Serialized<PlayerScoreGhostComponentSerializer>("PlayerScore"),
        Serialized<AimAssistGhostComponentSerializer>("AimAssist"),
        Serialized<PlayerFinisherStateGhostComponentSerializer>("PlayerFinisherState"),
        Serialized<OwningPlayerGhostComponentSerializer>("OwningPlayer"),
        Serialized<PlayerStateHolderGhostComponentSerializer>("PlayerStateHolder"),
        Serialized<ThirdPersonPlayerGhostComponentSerializer>("ThirdPersonPlayer"),
        Serialized<PrefabProjectileGhostComponentSerializer>("game::PrefabProjectile"),
        Serialized<ProjectileSpawnIdGhostComponentSerializer>("game::ProjectileSpawnId"),
        Serialized<BaseWeaponGhostComponentSerializer>("game::BaseWeapon"),
        Serialized<RaycastWeaponVisualProjectileEventGhostComponentSerializer>(
            "game::RaycastWeaponVisualProjectileEvent"),
        Serialized<ActiveWeaponGhostComponentSerializer>("game::ActiveWeapon"),
        Serialized<WeaponControlGhostComponentSerializer>("game::WeaponControl"),
        Variant<CharacterBodyDefaultVariantSerializer>(),
        Strategy(interpolation,
                 bm::GhostVariantHash(kCharacterInterpolationName,
                                      bm::Describe<CharacterInterpolation_GhostVariant>().Name),
                 {bm::GhostPrefabType::PredictedClient, bm::GhostSendType::OnlyPredictedClients,
                  bm::SendToOwnerType::All, false},
                 0, 0, bm::Describe<CharacterInterpolation_GhostVariant>().Name),
        Variant<TrackedTransform_DefaultVariantGhostComponentSerializer>(),
    };
    for (const auto& s : strategies) collection.AddSerializationStrategy(s);

    // Listed in the same relative order as the matching strategies above; a new component should
    // take the same place in both tables.
    const bm::GhostComponentSerializerState serializers[] = {
        OrbitCameraGhostComponentSerializer::GetState(state),
        DelayedDespawnGhostComponentSerializer::GetState(state),
        HealthGhostComponentSerializer::GetState(state),
        PlayerScoreGhostComponentSerializer::GetState(state),
        AimAssistGhostComponentSerializer::GetState(state),
        PlayerFinisherStateGhostComponentSerializer::GetState(state),
        OwningPlayerGhostComponentSerializer::GetState(state),
        PlayerStateHolderGhostComponentSerializer::GetState(state),
        ThirdPersonPlayerGhostComponentSerializer::GetState(state),
        PrefabProjectileGhostComponentSerializer::GetState(state),
        ProjectileSpawnIdGhostComponentSerializer::GetState(state),
        BaseWeaponGhostComponentSerializer::GetState(state),
        RaycastWeaponVisualProjectileEventGhostComponentSerializer::GetState(state),
        ActiveWeaponGhostComponentSerializer::GetState(state),
        WeaponControlGhostComponentSerializer::GetState(state),
        CharacterBodyDefaultVariantSerializer::GetState(state),
        TrackedTransform_DefaultVariantGhostComponentSerializer::GetState(state),
    };
    for (const auto& s : serializers) collection.AddSerializer(s);

    // Links the two types by the same stable hashes their strategies carry, both of which were
    // added in the first loop.
    collection.AddInputComponent(TypeRef<ThirdPersonPlayerInputs>().StableHash, TypeRef<InputBuffer>().StableHash);
}

void GhostComponentSerializerRegistrationSystem::OnCreate() {
    bm::World& world = GetWorld();
    bm::GhostCollectionData data;
    // The store is looked at only if the singleton exists. Either failure logs an error and leaves
    // without registering anything, and the world carries on without replication.
    if (!world.TryGetSingleton(data) || data.Store == nullptr) {
        bm::Log::Error("[Ghost] {0}: the serializer collection is missing; no component of this world replicates",
                       world.Name());
        return;
    }
    Register(data.Store->Serializers(), bm::GhostSerializerSystemState{});
}

}  // namespace game
