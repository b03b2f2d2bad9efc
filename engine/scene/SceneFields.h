// Field reading for behaviours built from content: the typed fields of ContentFields plus
// references to other objects of the same file and to object templates.
#pragma once

#include "engine/content/ContentFields.h"
#include "engine/content/ContentLibrary.h"
#include "engine/scene/SceneObject.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// An object template from content: the root object of a template file, to be instantiated with
// SceneManager::Instantiate.
struct SceneTemplate {
    std::shared_ptr<const ContentDocument> document;
    const ContentObject* root = nullptr;

    explicit operator bool() const { return root != nullptr; }
};

class SceneFields : public ContentFields {
public:
    using ObjectResolver = std::function<SceneObject*(std::string_view path)>;

    SceneFields(const nlohmann::json& fields, ContentLocation location, ContentDiagnostics& diagnostics,
                ObjectResolver resolver, const ContentLibrary& library);

    // {"object": path}: the object of the same file; nullptr when absent or unresolved (reported).
    SceneObject* Object(std::string_view name);
    std::vector<SceneObject*> Objects(std::string_view name);
    // The referenced object's behaviour of type T; reported when the object lacks one.
    template <typename T>
    T* BehaviourOf(std::string_view name) {
        SceneObject* object = Object(name);
        if (!object) return nullptr;
        T* behaviour = object->GetBehaviour<T>();
        if (!behaviour) Error(name, "object '" + object->Path() + "' has no behaviour of the expected type");
        return behaviour;
    }
    // {"template": name}: an object template; empty when absent or unreadable (reported).
    SceneTemplate Template(std::string_view name);
    // {"scene": name}: a content name of a scene; empty when absent or invalid (reported).
    std::string SceneName(std::string_view name);

private:
    SceneObject* Resolve(const ContentReference& reference);

    ObjectResolver resolver_;
    const ContentLibrary& library_;
};

}  // namespace bm
