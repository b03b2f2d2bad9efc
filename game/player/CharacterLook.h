// One look of a character (one entry of its visual list): the colours its mannequin is drawn in.
// Looks tell the selectable characters apart; the client draws the one kept per character.
#pragma once

#include "engine/ecs/TypeDescription.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace bm {
class Baker;
}

namespace game {

struct CharacterLook {
    int32_t Index = 0;  // the visual index that selects it
    bm::float4 ShirtColor{0.2f, 0.4f, 0.9f, 1.0f};
    bm::float4 TrouserColor{0.2f, 0.2f, 0.22f, 1.0f};
    bm::float4 SkinColor{0.95f, 0.75f, 0.6f, 1.0f};
    bm::float4 AccentColor{1.0f, 0.5f, 0.0f, 1.0f};  // sleeves and shoes
};
BM_COMPONENT(CharacterLook, BM_FIELD(Index, bm::DontReplicate()), BM_FIELD(ShirtColor, bm::DontReplicate()),
             BM_FIELD(TrouserColor, bm::DontReplicate()), BM_FIELD(SkinColor, bm::DontReplicate()),
             BM_FIELD(AccentColor, bm::DontReplicate()));

struct CharacterLookAuthoring {
    static constexpr const char* kTypeName = "CharacterLookAuthoring";
    struct Baker {
        static void Bake(bm::Baker& baker);
    };
};

}  // namespace game
