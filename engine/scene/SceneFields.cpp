// Reference resolution for behaviour fields.
#include "engine/scene/SceneFields.h"

namespace bm {

namespace {

// Turns the references in a behaviour's JSON fields into scene objects, object templates or scene
// names. Resolve, Template and SceneName follow one path: a reference that is none gives an empty
// result without a report, a wrong kind goes through ReportKind, and only then is the target
// looked up or checked. A failure is recorded in the shared diagnostics and still gives an empty
// result, so reading goes on and one pass can gather several errors.
void ReportKind(ContentDiagnostics& diagnostics, const ContentLocation& location, const ContentReference& reference,
                const char* expected) {
    diagnostics.Error({location.file, location.objectPath, reference.field,
                       std::string("expected a reference of the form {\"") + expected + "\": ...}"});
}

}  // namespace

SceneFields::SceneFields(const nlohmann::json& fields, ContentLocation location, ContentDiagnostics& diagnostics,
                         ObjectResolver resolver, const ContentLibrary& library)
    : ContentFields(fields, std::move(location), diagnostics), resolver_(std::move(resolver)), library_(library) {}

SceneObject* SceneFields::Resolve(const ContentReference& reference) {
    if (reference.IsNone()) return nullptr;
    if (reference.kind != ContentReferenceKind::Object) {
        ReportKind(Diagnostics(), Location(), reference, "object");
        return nullptr;
    }
    SceneObject* object = resolver_ ? resolver_(reference.target) : nullptr;
    if (!object) {
        Diagnostics().Error({Location().file, Location().objectPath, reference.field,
                             "no object '" + reference.target + "' in this file"});
    }
    return object;
}

SceneObject* SceneFields::Object(std::string_view name) { return Resolve(Reference(name)); }

std::vector<SceneObject*> SceneFields::Objects(std::string_view name) {
    std::vector<SceneObject*> result;
    // A reference that is none or fails to resolve stays in the list as nullptr, so positions keep
    // matching the content's list.
    for (const auto& reference : References(name)) result.push_back(Resolve(reference));
    return result;
}

SceneTemplate SceneFields::Template(std::string_view name) {
    const auto reference = Reference(name);
    if (reference.IsNone()) return {};
    if (reference.kind != ContentReferenceKind::Template) {
        ReportKind(Diagnostics(), Location(), reference, "template");
        return {};
    }
    // Kept apart from the behaviour's own diagnostics so that HasErrors below speaks of this
    // template alone; errors already reported for the scene file must not make a good template
    // fail.
    ContentDiagnostics templateDiagnostics;
    auto document = library_.Load(reference.target, templateDiagnostics);
    if (!templateDiagnostics.HasErrors() && document && document->Objects().size() != 1) {
        templateDiagnostics.Error({ContentLibrary::FileNameOf(reference.target), {}, "objects",
                                   "a template file holds exactly one root object"});
    }
    Diagnostics().Append(templateDiagnostics);
    if (templateDiagnostics.HasErrors() || !document) {
        Diagnostics().Error({Location().file, Location().objectPath, reference.field,
                             "template '" + reference.target + "' could not be read"});
        return {};
    }
    // root points into the document, so the two travel together: the shared pointer keeps the root
    // valid for as long as the template is held.
    return SceneTemplate{document, &document->Objects().front()};
}

std::string SceneFields::SceneName(std::string_view name) {
    const auto reference = Reference(name);
    if (reference.IsNone()) return {};
    if (reference.kind != ContentReferenceKind::Scene) {
        ReportKind(Diagnostics(), Location(), reference, "scene");
        return {};
    }
    // Only the form of the name is checked here; the scene file itself isn't opened.
    if (!ContentLibrary::IsValidName(reference.target)) {
        Diagnostics().Error({Location().file, Location().objectPath, reference.field,
                             "'" + reference.target + "' is not a valid content name"});
        return {};
    }
    return reference.target;
}

}  // namespace bm
