// Where a world's entity scenes come from: the content library and the bakers.
#pragma once

namespace bm {

class BakerRegistry;
class ContentLibrary;

// Where a world's entity scenes come from.
struct EntitySceneContent {
    const ContentLibrary* Library = nullptr;
    const BakerRegistry* Bakers = nullptr;
};

}  // namespace bm
