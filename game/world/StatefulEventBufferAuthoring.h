// Content components that opt an object's entity in to stateful physics events:
//   {"type": "StatefulTriggerEventBufferAuthoring"}
//   {"type": "StatefulCollisionEventBufferAuthoring", "CalculateDetails": true}
#pragma once

#include <string_view>

namespace bm {
class Baker;
}

namespace game {

struct StatefulTriggerEventBufferAuthoring {
    static constexpr std::string_view kTypeName = "StatefulTriggerEventBufferAuthoring";
    static void Bake(bm::Baker& baker);
};

struct StatefulCollisionEventBufferAuthoring {
    static constexpr std::string_view kTypeName = "StatefulCollisionEventBufferAuthoring";
    static void Bake(bm::Baker& baker);
};

}  // namespace game
