// Shared pieces of the scene tests: content written to a temporary folder and a behaviour that
// records its callbacks in one shared journal.
#pragma once

#include "engine/content/ContentLibrary.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bm::testing_support {

// Gives scene tests throwaway JSON content and a record of behaviour callbacks. A test writes
// files under a randomly named temporary root, and the root's whole tree goes when the owning
// object does. Each recording behaviour appends to one function-local static journal, so the order
// of callbacks across several objects can be compared. That journal lasts for the whole process,
// so entries from an earlier test stay until something clears them.
class TempContent {
public:
    TempContent() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("bm-scene-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_);
    }
    ~TempContent() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void Write(const std::string& name, const std::string& text) const {
        const auto path = root_ / (name + ".json");
        // A name may contain folders, such as "maps/a", and the stream does not create them
        // itself.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Writes "<object>.<callback>" for every callback it receives.
class Recorder : public Behaviour {
public:
    std::string label;
    SceneObject* target = nullptr;

protected:
    void ReadFields(SceneFields& fields) override {
        label = fields.String("label");
        target = fields.Object("target");
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* callback) { Journal().push_back(Object().Name() + "." + callback); }
};

}  // namespace bm::testing_support
