// Shared by the input tests: the game's action maps read from content/input, and a recorder of
// the callbacks an action raised.
#pragma once

#include "engine/input/InputActionAsset.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SyntheticDevices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bm::testing {

inline std::string ReadContent(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(BM_SOURCE_DIR) / "content" / relative;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RecordedCallback {
    InputActionPhase phase;
    std::optional<InputInteraction::Kind> interaction;
    InputValue value;
};

// Subscribes to the three callbacks of one action and keeps what they were told.
class CallbackRecorder {
public:
    explicit CallbackRecorder(InputAction& action) : action_(action) {
        const auto record = [this](const InputActionContext& c) {
            calls.push_back({c.Phase(), c.Interaction(), c.Value()});
        };
        handles_[0] = action.started.Subscribe(record);
        handles_[1] = action.performed.Subscribe(record);
        handles_[2] = action.canceled.Subscribe(record);
    }
    ~CallbackRecorder() {
        action_.started.Unsubscribe(handles_[0]);
        action_.performed.Unsubscribe(handles_[1]);
        action_.canceled.Unsubscribe(handles_[2]);
    }
    CallbackRecorder(const CallbackRecorder&) = delete;
    CallbackRecorder& operator=(const CallbackRecorder&) = delete;

    size_t Count(InputActionPhase phase) const {
        size_t n = 0;
        for (const RecordedCallback& call : calls) n += call.phase == phase ? 1 : 0;
        return n;
    }
    std::vector<InputActionPhase> Phases() const {
        std::vector<InputActionPhase> phases;
        for (const RecordedCallback& call : calls) phases.push_back(call.phase);
        return phases;
    }

    std::vector<RecordedCallback> calls;

private:
    InputAction& action_;
    EventSubscription handles_[3];
};

// An input system with synthetic devices and one content asset, enabled.
class ContentAssetTest : public ::testing::Test {
protected:
    explicit ContentAssetTest(const std::string& file)
        : devices(system), asset(std::make_unique<InputActionAsset>(system, ReadContent(file))) {
        asset->Enable();
    }

    InputAction& Action(const std::string& name) { return *asset->FindAction(name, true); }

    InputSystem system;
    SyntheticDevices devices;
    std::unique_ptr<InputActionAsset> asset;
};

}  // namespace bm::testing
