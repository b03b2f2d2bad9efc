// Singleton behaviours (instance set on wake, last wake wins, cleared when it goes) and static
// events (subscription handles, changes while raised).
#include "engine/core/Log.h"
#include "engine/core/LogCapture.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Singleton.h"
#include "engine/scene/StaticEvent.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bm {
namespace {

class Audio : public Singleton<Audio> {};

TEST(Singleton, InstanceIsTheLastToWakeAndIsClearedWhenItGoes) {
    ContentLibrary library(std::filesystem::temp_directory_path());
    BehaviourRegistry registry;
    {
        SceneManager scenes(library, registry);
        scenes.CreateScene("S");
        EXPECT_EQ(Audio::Instance(), nullptr);
        SceneObject& first = scenes.CreateObject("First");
        Audio& a = first.AddBehaviour<Audio>();
        EXPECT_EQ(Audio::Instance(), &a);

        LogCapture capture;
        SceneObject& second = scenes.CreateObject("Second");
        Audio& b = second.AddBehaviour<Audio>();
        EXPECT_EQ(Audio::Instance(), &b);
        EXPECT_TRUE(capture.Contains("'Second' wakes while 'First' holds the instance"));

        scenes.Destroy(first);
        scenes.FlushDestroyed();
        EXPECT_EQ(Audio::Instance(), &b);  // an older instance going does not clear the current one
        scenes.Destroy(second);
        scenes.FlushDestroyed();
        EXPECT_EQ(Audio::Instance(), nullptr);

        scenes.CreateObject("Third").AddBehaviour<Audio>();
        EXPECT_NE(Audio::Instance(), nullptr);
    }
    EXPECT_EQ(Audio::Instance(), nullptr);  // the manager's teardown destroys it too
}

TEST(StaticEvent, HandlersRunInOrderAndHandlesUnsubscribe) {
    StaticEvent<int> event;
    EXPECT_FALSE(event.HasSubscribers());
    event.Invoke(1);  // raising with nobody listening is harmless
    std::vector<std::string> calls;
    const auto a = event.Subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
    const auto b = event.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    EXPECT_TRUE(event.HasSubscribers());
    EXPECT_FALSE(event.Subscribe(nullptr));
    event.Invoke(2);
    EXPECT_TRUE(event.Unsubscribe(a));
    EXPECT_FALSE(event.Unsubscribe(a));
    event.Invoke(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2", "b3"}));
    EXPECT_TRUE(event.Unsubscribe(b));
    EXPECT_FALSE(event.HasSubscribers());
}

TEST(StaticEvent, ChangesDuringInvokeAreSafe) {
    StaticEvent<> event;
    std::vector<std::string> calls;
    EventSubscription second;
    event.Subscribe([&] {
        calls.push_back("first");
        event.Unsubscribe(second);                                // not called afterwards in this raise
        event.Subscribe([&] { calls.push_back("added"); });       // waits for the next raise
        for (int i = 0; i < 64; ++i) event.Subscribe([] {});      // reallocates the list mid-raise
    });
    second = event.Subscribe([&] { calls.push_back("second"); });
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    event.Clear();
    event.Invoke();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(event.SubscriberCount(), 0u);
}

}  // namespace
}  // namespace bm
