// Reading action assets: what a malformed map is refused with, and the parameter lists.
#include "InputTestSupport.h"

#include "engine/input/InputActionCallbacks.h"

namespace bm::testing {
namespace {

// These tests build small action assets from JSON text and check what loading accepts, and that
// each refusal names its cause. AssetWith wraps lists of actions and bindings in one map, and
// loading happens in the InputActionAsset constructor, which reports trouble by throwing
// InputActionError. The parsers for parameter lists and processors are also tested alone; they
// return an empty result and take a string for the reason instead of throwing. The last test
// connects a loaded action to receiver objects through InputActionCallbacks.
std::string AssetWith(const std::string& actions, const std::string& bindings) {
    return R"j({"name": "Test", "maps": [{"name": "Map", "actions": [)j" + actions + R"j(], "bindings": [)j" +
           bindings + "]}]}";
}

// The j in the raw string delimiter matters for this file's JSON: text such as "Scale(x=2)"
// contains a parenthesis followed by a quote, which would end a plain raw string early.
const std::string kJump = R"j({"name": "Jump", "type": "Button"})j";

TEST(InputActionAsset, ABindingOfAMissingActionFailsWithItsName) {
    InputSystem system;
    try {
        InputActionAsset asset(system,
                               AssetWith(kJump, R"j({"path": "<Keyboard>/space", "action": "Jmup"})j"));
        FAIL() << "loaded";
    } catch (const InputActionError& error) {
        // The message must quote the misspelled name as the binding wrote it, so that the faulty
        // entry can be found.
        EXPECT_NE(std::string(error.what()).find("'Jmup'"), std::string::npos) << error.what();
    }
}

TEST(InputActionAsset, MalformedMapsAreRefused) {
    struct Case {
        const char* name;
        std::string json;
        // A fragment the error message must contain. It ties the refusal to its cause, since a
        // case could otherwise pass by failing for another reason.
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{", "not valid JSON"},
        {"unknown type", AssetWith(R"j({"name": "A", "type": "Toggle"})j", ""), "Toggle"},
        {"unknown processor", AssetWith(R"j({"name": "A", "type": "Value", "processors": "Wobble"})j", ""),
         "Wobble"},
        {"unknown processor parameter",
         AssetWith(R"j({"name": "A", "type": "Value", "processors": "Scale(x=2)"})j", ""), "'x'"},
        {"unknown interaction",
         AssetWith(R"j({"name": "A", "type": "Button", "interactions": "MultiTap"})j", ""), "MultiTap"},
        {"malformed parameters",
         AssetWith(R"j({"name": "A", "type": "Button", "interactions": "Hold(duration=)"})j", ""),
         "duration"},
        {"zero press point",
         AssetWith(R"j({"name": "A", "type": "Button", "interactions": "Tap(pressPoint=0)"})j", ""),
         "press point"},
        {"unknown control", AssetWith(kJump, R"j({"path": "<Keyboard>/spacebar", "action": "Jump"})j"),
         "spacebar"},
        {"unknown layout", AssetWith(kJump, R"j({"path": "<Wheel>/rim", "action": "Jump"})j"), "Wheel"},
        {"orphan part",
         AssetWith(
             kJump,
             R"j({"name": "up", "path": "<Keyboard>/w", "action": "Jump", "isPartOfComposite": true})j"),
         "follow its composite"},
        {"unknown part", AssetWith(kJump, R"j({"path": "1DAxis", "action": "Jump", "isComposite": true},
                             {"name": "up", "path": "<Keyboard>/w", "action": "Jump", "isPartOfComposite": true})j"),
         "'up'"},
        {"duplicate action", AssetWith(kJump + "," + kJump, ""), "twice"},
    };
    for (const Case& c : cases) {
        InputSystem system;
        try {
            InputActionAsset asset(system, c.json);
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // cases still run.
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const InputActionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(InputActionAsset, LookupsThrowWithTheMissingName) {
    InputSystem system;
    InputActionAsset asset(system, AssetWith(kJump, ""));
    // By default a missing action is answered with null; passing true as the second argument makes
    // the same lookup throw.
    EXPECT_EQ(asset.FindAction("Crouch"), nullptr);
    try {
        asset.FindAction("Crouch", true);
        FAIL();
    } catch (const InputActionError& error) {
        EXPECT_NE(std::string(error.what()).find("'Crouch'"), std::string::npos);
    }
}

TEST(NameAndParameters, ListsParse) {
    std::string whyNot;
    // Spaces around entries are accepted, a name may stand without parentheses, and a name may
    // begin with a digit, as 2DVector does.
    const auto list = ParseNameAndParametersList(
        " Hold(duration=0.1, pressPoint=0.2),Tap ,2DVector(normalize=false)", whyNot);
    ASSERT_TRUE(list) << whyNot;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "Hold");
    EXPECT_FLOAT_EQ((*list)[0].Get("duration", 0.0f), 0.1f);
    EXPECT_FLOAT_EQ((*list)[0].Get("pressPoint", 0.0f), 0.2f);
    EXPECT_EQ((*list)[1].name, "Tap");
    EXPECT_TRUE((*list)[1].parameters.empty());
    // Values are stored as numbers, so false reads back as 0.
    EXPECT_EQ((*list)[2].Find("normalize"), 0.0f);
    EXPECT_TRUE(ParseNameAndParametersList("", whyNot)->empty());
    // In turn: an unclosed and an unopened parenthesis, a trailing comma, a space inside a name, a
    // parameter without a value, and a value that is not a number.
    for (const char* bad : {"Tap(", "Tap)", "Tap,", "Ta p", "Hold(duration)", "Hold(duration=fast)"}) {
        EXPECT_FALSE(ParseNameAndParametersList(bad, whyNot)) << bad;
    }
}

TEST(InputProcessor, Processors) {
    std::string whyNot;
    // The parse result is dereferenced directly, so this helper is only for text that parses.
    const auto apply = [&](const char* text, InputValue value) {
        return ApplyProcessors(*ParseProcessors(text, whyNot), value);
    };
    // Processors run from left to right: 120 * 0.1 = 12, then Invert gives -12.
    EXPECT_EQ(apply("Scale(factor=0.1),Invert", InputValue::Scalar(120.0f)).value.x, -12.0f);
    EXPECT_EQ(apply("ScaleVector2(x=0.05,y=0.05)", InputValue::Vector({20.0f, -10.0f})).value,
              float2(1.0f, -0.5f));
    EXPECT_EQ(apply("Clamp(min=-1,max=1)", InputValue::Scalar(-3.0f)).value.x, -1.0f);
    // Without a min the lower bound is 0, so -3 becomes 0 here but -1 in the case above.
    EXPECT_EQ(apply("Clamp(max=1)", InputValue::Scalar(-3.0f)).value.x, 0.0f);
    // On a vector, Clamp bounds the length and keeps the direction.
    EXPECT_EQ(apply("Clamp(max=1)", InputValue::Vector({-3.0f, 4.0f})).value, float2(-0.6f, 0.8f));
    // Invert negates both components of a vector.
    EXPECT_EQ(apply("Invert", InputValue::Vector({1.0f, -2.0f})).value, float2(-1.0f, 2.0f));
    // Bounds in the wrong order are refused while parsing, before a value is ever processed.
    EXPECT_FALSE(ParseProcessors("Clamp(min=2,max=1)", whyNot));
}

// Records the phases passed to its handler, so a test can tell which receiver was called and when.
struct Receiver {
    void OnJump(const InputActionContext& context) { phases.push_back(context.Phase()); }
    std::vector<InputActionPhase> phases;
};

TEST(InputActionCallbacks, AReceiverIsSubscribedOnceHoweverOftenItIsAdded) {
    InputSystem system;
    SyntheticDevices devices(system);
    InputActionAsset asset(system, AssetWith(kJump, R"j({"path": "<Keyboard>/space", "action": "Jump"})j"));
    asset.Enable();
    InputAction* jump = asset.FindAction("Jump", true);
    // Each entry pairs an action with the member function to call on a receiver for its phases.
    InputActionCallbacks<Receiver> callbacks({{jump, &Receiver::OnJump}});
    Receiver first;
    Receiver second;
    callbacks.Add(&first);
    // The repeated add and the null one are both ignored, leaving one receiver and one
    // subscription. A double subscription would record each phase twice.
    callbacks.Add(&first);
    callbacks.Add(nullptr);
    EXPECT_EQ(callbacks.ReceiverCount(), 1u);
    EXPECT_EQ(jump->performed.SubscriberCount(), 1u);

    devices.Press(Keys::Space);
    devices.Step();
    EXPECT_EQ(first.phases, (std::vector{InputActionPhase::Started, InputActionPhase::Performed}));

    // Set replaces the current receivers. The key is still down, so the second receiver gets the
    // Canceled of a press whose start went to the first.
    callbacks.Set(&second);
    devices.Release(Keys::Space);
    devices.Step();
    EXPECT_EQ(first.phases.size(), 2u);
    EXPECT_EQ(second.phases, (std::vector{InputActionPhase::Canceled}));

    callbacks.Remove(&second);
    EXPECT_EQ(callbacks.ReceiverCount(), 0u);
    // Removing the last receiver must release all three events, not just the one that was counted
    // earlier.
    EXPECT_FALSE(jump->started.HasSubscribers() || jump->performed.HasSubscribers() ||
                 jump->canceled.HasSubscribers());
}

}  // namespace
}  // namespace bm::testing
