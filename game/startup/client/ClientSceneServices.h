// Hands the windowed client's pointer, window focus and the shown world's collision world to the
// scene behaviours that read them (the grenade-throw demonstration, the shield effect, scene
// rigid bodies), once per frame, since scenes and worlds come and go while the program runs.
#pragma once

namespace bm {
class InputDevices;
class SceneManager;
class World;
}  // namespace bm

namespace game {

struct ClientSceneServices {
    static void Provide(bm::SceneManager& scenes, const bm::InputDevices* input, bool focused, bm::World* shownWorld);
};

}  // namespace game
