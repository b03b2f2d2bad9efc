// Typed component fields: values, fallbacks, and located errors for values of the wrong shape.
#include "engine/content/ContentFields.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Parses small JSON literals and reads them through ContentFields, checking both the value
// returned and what lands in ContentDiagnostics. Fixture ties the three together under one fixed
// location, so expected error paths can be spelled out in full. A read of a wrong value does not
// stop the test: it returns the fallback or a none reference and adds an error, and errors pile up
// in read order. Unread keys are reported only once WarnUnread is called, so it has to follow the
// reads.
enum class Map { BigCityMap, BeachMap, SamuraiMapServer };

// Member order matters: fields is built from json and diagnostics, so both must be declared above
// it to be constructed first.
struct Fixture {
    nlohmann::json json;
    ContentDiagnostics diagnostics;
    ContentFields fields;
    explicit Fixture(const char* text)
        : json(nlohmann::json::parse(text)),
          fields(json, ContentLocation{"scenes/Map.json", "Root/Spawns/Point2", "components[1]"}, diagnostics) {}
};

TEST(ContentFields, ReadsValuesAndFallsBackWhenAbsent) {
    Fixture f(R"({"type": "X", "i": -7, "u": 4000000000, "f": 0.25, "whole": 3.0, "b": true, "s": "hi",
                  "v": [1, 2, 3], "list": [1, 2.5], "m": "BeachMap", "mi": 2})");
    EXPECT_EQ(f.fields.Int("i", 0), -7);
    // A number written as 3.0 counts as whole, while 60.5 in the next test does not.
    EXPECT_EQ(f.fields.Int("whole", 0), 3);
    // 4000000000 is above the signed 32-bit maximum of 2147483647 but below the unsigned one of
    // 4294967295.
    EXPECT_EQ(f.fields.UInt("u", 0), 4000000000u);
    EXPECT_EQ(f.fields.Float("f", 0), 0.25f);
    EXPECT_EQ(f.fields.Float("i", 0), -7.0f);
    EXPECT_TRUE(f.fields.Bool("b", false));
    EXPECT_EQ(f.fields.String("s"), "hi");
    EXPECT_EQ(f.fields.Float3("v", float3(0)), float3(1, 2, 3));
    EXPECT_EQ(f.fields.FloatList("list"), (std::vector<float>{1.0f, 2.5f}));
    EXPECT_EQ(f.fields.Enum("m", Map::BigCityMap, {"BigCityMap", "BeachMap", "SamuraiMapServer"}), Map::BeachMap);
    // A number picks by position in the name list, so 2 gives the third name; the list must follow
    // the enum's declaration order.
    EXPECT_EQ(f.fields.Enum("mi", Map::BigCityMap, {"BigCityMap", "BeachMap", "SamuraiMapServer"}), Map::SamuraiMapServer);
    EXPECT_EQ(f.fields.Int("absent", 60), 60);
    EXPECT_EQ(f.fields.String("absent", "x"), "x");
    EXPECT_FALSE(f.diagnostics.HasErrors()) << f.diagnostics.Summary();
}

struct BadValue {
    const char* json;
    const char* message;
};

TEST(ContentFields, WrongValuesAreReportedAtTheirFieldAndGiveTheFallback) {
    const BadValue cases[] = {
        {R"({"x": "60"})", "whole number"},
        {R"({"x": 60.5})", "whole number"},
        {R"({"x": 3000000000})", "32-bit signed range"},
        {R"({"x": true})", "whole number"},
    };
    for (const auto& c : cases) {
        Fixture f(c.json);
        // The first case holds the text "60", so the returned 60 alone could not tell a conversion
        // from the fallback; the error count below does.
        EXPECT_EQ(f.fields.Int("x", 60), 60) << c.json;
        ASSERT_EQ(f.diagnostics.Errors().size(), 1u) << c.json;
        const auto& error = f.diagnostics.Errors()[0];
        EXPECT_EQ(error.file, "scenes/Map.json");
        EXPECT_EQ(error.objectPath, "Root/Spawns/Point2");
        // The field path is the component's own location, a dot and the key.
        EXPECT_EQ(error.field, "components[1].x");
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.ToString();
    }
    Fixture other(R"({"u": -1, "f": "fast", "b": 1, "s": 5, "v": [1, 2], "m": "Moon", "mi": 9})");
    EXPECT_EQ(other.fields.UInt("u", 30), 30u);
    EXPECT_EQ(other.fields.Float("f", 0.4f), 0.4f);
    // Converting 1 would give true, so false shows that the number was refused.
    EXPECT_FALSE(other.fields.Bool("b", false));
    EXPECT_EQ(other.fields.String("s", "d"), "d");
    EXPECT_EQ(other.fields.Float3("v", float3(9)), float3(9));
    EXPECT_EQ(other.fields.Enum("m", Map::BigCityMap, {"BigCityMap", "BeachMap"}), Map::BigCityMap);
    EXPECT_EQ(other.fields.Enum("mi", Map::BeachMap, {"BigCityMap", "BeachMap"}), Map::BeachMap);
    // Seven reads, seven errors, kept in read order: index 5 is the sixth read, the enum "m".
    ASSERT_EQ(other.diagnostics.Errors().size(), 7u);
    EXPECT_EQ(other.diagnostics.Errors()[5].ToString(),
              "scenes/Map.json: object 'Root/Spawns/Point2', field 'components[1].m': expected one of BigCityMap, "
              "BeachMap, found \"Moon\"");
}

TEST(ContentFields, ReferencesTakeThreeFormsAndNullMeansNone) {
    Fixture f(R"({"o": {"object": "Root/A"}, "t": {"template": "templates/P"}, "s": {"scene": "scenes/M"},
                  "n": null, "list": [{"template": "templates/A"}, null, {"object": "B"}],
                  "bad": "templates/P", "two": {"object": "A", "scene": "B"}, "empty": {"object": ""}})");
    const auto o = f.fields.Reference("o");
    EXPECT_EQ(o.kind, ContentReferenceKind::Object);
    EXPECT_EQ(o.target, "Root/A");
    EXPECT_EQ(f.fields.Reference("t").kind, ContentReferenceKind::Template);
    EXPECT_EQ(f.fields.Reference("s").kind, ContentReferenceKind::Scene);
    EXPECT_TRUE(f.fields.Reference("n").IsNone());
    EXPECT_TRUE(f.fields.Reference("absent").IsNone());
    const auto list = f.fields.References("list");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[1].IsNone());
    // The null entry keeps its place in the list, so the third entry is still reported as index 2.
    EXPECT_EQ(list[2].field, "components[1].list[2]");
    EXPECT_FALSE(f.diagnostics.HasErrors());

    // A bare string, an object with two keys and an empty target are each refused with one error.
    // This runs after the check for no errors because diagnostics accumulate.
    for (const char* bad : {"bad", "two", "empty"}) EXPECT_TRUE(f.fields.Reference(bad).IsNone());
    ASSERT_EQ(f.diagnostics.Errors().size(), 3u);
    EXPECT_EQ(f.diagnostics.Errors()[0].field, "components[1].bad");
}

TEST(ContentFields, UnreadFieldsAreWarnedAbout) {
    Fixture f(R"({"type": "X", "TickRate": 60, "TickRtae": 30})");
    // The result is dropped on purpose: the read itself marks TickRate as used. "type" is never
    // read here, yet it draws no warning.
    f.fields.Int("TickRate", 0);
    f.fields.WarnUnread();
    ASSERT_EQ(f.diagnostics.Warnings().size(), 1u);
    EXPECT_EQ(f.diagnostics.Warnings()[0].field, "components[1].TickRtae");
    EXPECT_FALSE(f.diagnostics.HasErrors());
}

}  // namespace
}  // namespace bm
