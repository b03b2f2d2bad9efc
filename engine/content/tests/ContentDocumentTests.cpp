// Content files: the object model they parse into, and the located errors of malformed ones.
#include "engine/content/ContentDocument.h"
#include "engine/content/ContentLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace bm {
namespace {

// Checks content files at two levels: document text parsed in memory, and files found by name
// through ContentLibrary. The document tests go through this helper, which gives the text a fixed
// file name so that errors can be compared with a known location. Malformed input is a table of
// cases run by one parameterised test, while the library tests read fixture files below
// BM_SOURCE_DIR. Each test makes its own diagnostics, so no errors carry over from one test to
// another.
std::shared_ptr<ContentDocument> Parse(const std::string& text, ContentDiagnostics& diagnostics) {
    return ContentDocument::Parse(text, "scenes/Test.json", diagnostics);
}

TEST(ContentDocument, ReadsObjectsTransformsComponentsAndChildren) {
    ContentDiagnostics diagnostics;
    const auto document = Parse(R"({"objects": [
        {"name": "Root", "transform": {"position": [1, 2, 3], "rotation": [0, 0, 0, 2], "scale": 2},
         "components": [{"type": "A", "x": 1}, {"type": "B"}],
         "children": [
            {"name": "Spawns", "active": false, "children": [{"name": "Point2"}]}
         ]},
        {"name": "Other"}
    ]})", diagnostics);
    ASSERT_FALSE(diagnostics.HasErrors()) << diagnostics.Summary();
    // Only the top-level objects are counted here: the text holds four, but Spawns and Point2 are
    // reached through their parents.
    ASSERT_EQ(document->Objects().size(), 2u);
    const ContentObject& root = document->Objects()[0];
    EXPECT_EQ(root.transform.position, float3(1, 2, 3));
    // The file gives [0, 0, 0, 2], of length 2; divided by that length it is [0, 0, 0, 1], the
    // identity.
    EXPECT_EQ(root.transform.rotation, quaternion::identity());  // renormalised
    EXPECT_EQ(root.transform.scale, 2.0f);
    ASSERT_EQ(root.components.size(), 2u);
    EXPECT_EQ(root.components[1].type, "B");
    // The index is the component's zero-based place in its object's list.
    EXPECT_EQ(root.components[1].index, 1u);
    EXPECT_EQ(root.components[0].fields.at("x"), 1);

    // A path is the names from the top-level object down, joined with '/'.
    const ContentObject* point = document->Find("Root/Spawns/Point2");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->path, "Root/Spawns/Point2");
    // The flag is the object's own: Point2 stays active although its parent Spawns is not.
    EXPECT_TRUE(point->active);
    EXPECT_FALSE(document->Find("Root/Spawns")->active);
    // Point2 has no transform in the text, so this is the default scale.
    EXPECT_EQ(point->transform.scale, 1.0f);
    EXPECT_EQ(document->Find("Root/Nope"), nullptr);
    EXPECT_EQ(document->Find("Other")->children.size(), 0u);
}

TEST(ContentDocument, UnknownKeysAreWarningsNotErrors) {
    ContentDiagnostics diagnostics;
    Parse(R"({"objects": [{"name": "Root", "colour": 3, "transform": {"skew": 1}}], "version": 2})", diagnostics);
    EXPECT_FALSE(diagnostics.HasErrors());
    // The order matters below: the document's own key comes first although "version" stands last
    // in the text, then the keys of Root, with the transform's key written as a dotted field.
    ASSERT_EQ(diagnostics.Warnings().size(), 3u);
    EXPECT_EQ(diagnostics.Warnings()[0].field, "version");
    EXPECT_EQ(diagnostics.Warnings()[1].objectPath, "Root");
    EXPECT_EQ(diagnostics.Warnings()[1].field, "colour");
    EXPECT_EQ(diagnostics.Warnings()[2].field, "transform.skew");
}

// One faulty text and where its first error must point. The object path is empty when the fault
// lies outside any object, and the field is empty when no key can be named.
struct MalformedCase {
    const char* label;
    const char* text;
    const char* objectPath;
    const char* field;
    const char* message;  // a fragment of the message
};

class ContentDocumentMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(ContentDocumentMalformed, IsReportedWithItsLocation) {
    const auto& c = GetParam();
    ContentDiagnostics diagnostics;
    Parse(c.text, diagnostics);
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_TRUE(diagnostics.HasErrors()) << c.label;
    // Only the first error is compared, so a case may cause further ones without failing.
    const ContentError& error = diagnostics.Errors().front();
    EXPECT_EQ(error.file, "scenes/Test.json");
    EXPECT_EQ(error.objectPath, c.objectPath) << error.ToString();
    EXPECT_EQ(error.field, c.field) << error.ToString();
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentDocumentMalformed,
    testing::Values(
        MalformedCase{"bad json", "{\"objects\": [\n  {\"name\": \"Root\",,}\n]}", "", "", "line 2, column 19"},
        MalformedCase{"empty file", "", "", "", "not valid JSON"},
        MalformedCase{"top level is a list", "[]", "", "", "\"objects\""},
        MalformedCase{"no objects", "{}", "", "objects", "missing"},
        MalformedCase{"objects not a list", R"({"objects": 3})", "", "objects", "list of objects"},
        MalformedCase{"object not an object", R"({"objects": [{"name": "Root", "children": [7]}]})", "Root",
                      "children[0]", "expected an object"},
        MalformedCase{"missing name", R"({"objects": [{"name": "Root", "children": [{"active": true}]}]})", "Root",
                      "children[0].name", "non-empty name"},
        MalformedCase{"slash in name", R"({"objects": [{"name": "A/B"}]})", "A/B", "name", "'/'"},
        MalformedCase{"duplicate sibling", R"({"objects": [{"name": "R", "children": [{"name": "P"}, {"name": "P"}]}]})",
                      "R/P", "name", "same parent"},
        MalformedCase{"position too short", R"({"objects": [{"name": "R", "transform": {"position": [1, 2]}}]})", "R",
                      "transform.position", "[x, y, z]"},
        MalformedCase{"position text", R"({"objects": [{"name": "R", "transform": {"position": [1, "2", 3]}}]})", "R",
                      "transform.position", "[x, y, z]"},
        MalformedCase{"zero rotation", R"({"objects": [{"name": "R", "transform": {"rotation": [0, 0, 0, 0]}}]})", "R",
                      "transform.rotation", "zero length"},
        MalformedCase{"negative scale", R"({"objects": [{"name": "R", "transform": {"scale": -1}}]})", "R",
                      "transform.scale", "positive"},
        MalformedCase{"float overflow", R"({"objects": [{"name": "R", "transform": {"scale": 1e300}}]})", "R",
                      "transform.scale", "positive"},
        MalformedCase{"active not bool", R"({"objects": [{"name": "R", "active": 1}]})", "R", "active", "true or false"},
        MalformedCase{"component without type", R"({"objects": [{"name": "R", "components": [{"x": 1}]}]})", "R",
                      "components[0].type", "type name"},
        MalformedCase{"components not a list", R"({"objects": [{"name": "R", "components": {"type": "A"}}]})", "R",
                      "components", "list of components"}),
    [](const testing::TestParamInfo<MalformedCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "bad json"
        // becomes bad_json. Labels must also stay distinct after this replacement.
        std::string name = param.param.label;
        // The cast is needed because isalnum is undefined for negative char values.
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(ContentDocument, RefusesHierarchiesDeeperThanTheLimit) {
    std::string text = R"({"objects": [)";
    // Taken from the limit, so the test still goes past it if kMaxDepth changes.
    const int depth = ContentDocument::kMaxDepth + 5;
    for (int i = 0; i < depth; ++i) text += R"({"name": "N", "children": [)";
    // Closes the list and the object that each pass above opened, so the text is valid JSON and
    // depth is its only fault.
    for (int i = 0; i < depth; ++i) text += "]}";
    text += "]}";
    ContentDiagnostics diagnostics;
    Parse(text, diagnostics);
    ASSERT_TRUE(diagnostics.HasErrors());
    EXPECT_NE(diagnostics.Summary().find("deeper than"), std::string::npos) << diagnostics.Summary();
}

TEST(ContentLibrary, NamesCannotLeaveTheContentRoot) {
    // Covers the empty name, parent steps, an absolute path, an empty segment, a backslash, a "."
    // segment and a trailing space.
    for (const char* bad : {"", "../secret", "scenes/../../x", "/etc/passwd", "scenes//Menu", "scenes\\Menu", "a/./b",
                            "scenes/Menu "}) {
        EXPECT_FALSE(ContentLibrary::IsValidName(bad)) << bad;
    }
    // Dots inside a segment are allowed, and so is a written extension.
    for (const char* good : {"scenes/Menu", "templates/Player.json", "a-b_c.d"}) {
        EXPECT_TRUE(ContentLibrary::IsValidName(good)) << good;
    }
    ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "engine/content/tests/fixtures");
    ContentDiagnostics diagnostics;
    EXPECT_EQ(library.Load("../tests/ContentDocumentTests.cpp", diagnostics), nullptr);
    ASSERT_TRUE(diagnostics.HasErrors());
    // The message shows that the name itself was refused, not that a lookup found no file.
    EXPECT_NE(diagnostics.Summary().find("not a valid content name"), std::string::npos);
}

TEST(ContentLibrary, LoadsByNameAndReportsMissingFiles) {
    ContentLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "engine/content/tests/fixtures");
    ContentDiagnostics diagnostics;
    const auto document = library.Load("scenes/Resources", diagnostics);
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(diagnostics.HasErrors()) << diagnostics.Summary();
    // The name was given without an extension; the document reports it with .json added, relative
    // to the content root.
    EXPECT_EQ(document->File(), "scenes/Resources.json");

    // A separate object, so that Errors()[0] below can only come from the missing file.
    ContentDiagnostics missing;
    EXPECT_EQ(library.Load("scenes/Nowhere", missing), nullptr);
    ASSERT_TRUE(missing.HasErrors());
    EXPECT_EQ(missing.Errors()[0].file, "scenes/Nowhere.json");
    EXPECT_NE(missing.Summary().find("no such content file"), std::string::npos);
}

}  // namespace
}  // namespace bm
