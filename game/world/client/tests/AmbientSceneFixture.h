// A scene manager with an empty content library, for driving ambient scripts frame by frame.
#pragma once

#include "engine/content/ContentLibrary.h"
#include "engine/scene/BehaviourRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace game::testing_support {

class AmbientSceneFixture : public testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    AmbientSceneFixture() : library(std::filesystem::temp_directory_path()), scenes(library, registry) {
        scenes.CreateScene("Ambient");
    }

    bm::SceneObject& Create(const char* name, const bm::float3& position = bm::float3(0.0f), bm::SceneObject* parent = nullptr) {
        bm::SceneObject& object = scenes.CreateObject(name, parent);
        object.SetLocalPosition(position);
        return object;
    }

    // One frame of `seconds`: Start where due, Update, LateUpdate.
    void Frame(float seconds = kFrame) {
        time += seconds;
        scenes.SetFrameTime(time, seconds);
        scenes.Update();
        scenes.LateUpdate();
    }

    bm::ContentLibrary library;
    bm::BehaviourRegistry registry;
    bm::SceneManager scenes;
    double time = 0.0;
};

}  // namespace game::testing_support
