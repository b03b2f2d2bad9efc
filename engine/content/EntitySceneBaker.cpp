// Baking of content documents into entities: objects, bakers, templates and transforms.
#include "engine/content/EntitySceneBaker.h"

#include "engine/ecs/Transforms.h"

namespace bm {

namespace {

// Turns a parsed document into entities in stages that depend on their order. MakeNodes first
// creates an entity and a world pose for each object, so that bakers can refer to objects anywhere
// in the file; RunBakers then runs the component bakers. Templates go through the same two steps
// when first referred to. Only when no error was reported do ApplyTransforms and MarkTemplates add
// the components that depend on the finished set; otherwise the entities are destroyed again.
// Scene objects, templates and extras share made_, the list that both outcomes use.
glm::quat ToGlm(const quaternion& q) { return glm::quat(q.value.w, q.value.x, q.value.y, q.value.z); }

}  // namespace

EntitySceneBaker::EntitySceneBaker(World& world, const ContentLibrary& library, const BakerRegistry& bakers,
                                   ContentDiagnostics& diagnostics)
    : world_(world), library_(library), bakers_(bakers), diagnostics_(diagnostics) {}

// Works depth first with the parent ahead of its children, because a child's pose and active state
// are computed from the finished parent. Called for one root object, it therefore puts the root
// first in `made`.
EntitySceneBaker::Node* EntitySceneBaker::MakeNodes(const ContentObject& object, const ContentDocument& document,
                                                    Node* parent, int templateIndex,
                                                    std::map<std::string, Node*, std::less<>>& byPath,
                                                    std::vector<Node*>& made) {
    // Each node is allocated on its own so its address holds while nodes_ grows; parent links,
    // path maps and extras keep raw pointers to it.
    nodes_.push_back(std::make_unique<Node>());
    Node* node = nodes_.back().get();
    node->object = &object;
    node->document = &document;
    node->parent = parent;
    node->templateIndex = templateIndex;
    node->active = object.active && (!parent || parent->active);
    const auto& t = object.transform;
    if (parent) {
        // For example, a parent at (10, 0, 0) with scale 2 and no rotation puts a child at local
        // (1, 0, 0) at (12, 0, 0).
        node->worldPosition = parent->worldPosition + math::rotate(parent->worldRotation, t.position * parent->worldScale);
        node->worldRotation = math::mul(parent->worldRotation, t.rotation);
        node->worldScale = parent->worldScale * t.scale;
    } else {
        node->worldPosition = t.position;
        node->worldRotation = t.rotation;
        node->worldScale = t.scale;
    }
    node->entity = world_.CreateEntity();
    world_.SetName(node->entity, object.name);
    // An inactive object bakes like any other but stays out of default queries.
    if (!node->active) world_.AddComponent<Disabled>(node->entity);
    made_.push_back(node->entity);
    owned_.insert(node->entity);
    byPath.emplace(object.path, node);
    made.push_back(node);
    for (const auto& child : object.children) MakeNodes(child, document, node, templateIndex, byPath, made);
    return node;
}

void EntitySceneBaker::RunBakers(const std::vector<Node*>& nodes) {
    for (Node* node : nodes) {
        for (const auto& component : node->object->components) {
            ContentFields fields(component.fields,
                                 ContentLocation{node->document->File(), node->object->path,
                                                 "components[" + std::to_string(component.index) + "]"},
                                 diagnostics_);
            const auto* bake = bakers_.Find(component.type);
            if (!bake) {
                fields.Error("type", "no baker for authoring type '" + component.type + "'");
                continue;
            }
            Baker baker(*this, world_, node, fields);
            try {
                (*bake)(baker);
            } catch (const std::exception& error) {
                // A baker that throws becomes an error like any other: the remaining components
                // still run, and Bake fails afterwards.
                fields.Error("type", "the " + component.type + " baker failed: " + error.what());
            }
            fields.WarnUnread();
        }
    }
}

bool EntitySceneBaker::Bake(const ContentDocument& document, std::vector<Entity>& created) {
    std::map<std::string, Node*, std::less<>> byPath;
    std::vector<Node*> sceneNodes;
    for (const auto& object : document.Objects()) MakeNodes(object, document, nullptr, -1, byPath, sceneNodes);
    for (Node* node : sceneNodes) {
        // Each root gets the full map, since ResolveNode climbs to a root to look up paths and one
        // root may refer to objects under another. This has to be in place before the bakers run.
        if (!node->parent) node->byPath = byPath;
    }
    RunBakers(sceneNodes);
    if (diagnostics_.HasErrors()) {
        // Newest first, so children go before their parents; template entities and extras are in
        // the list too.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (world_.Exists(*it)) world_.DestroyEntity(*it);
        }
        return false;
    }
    // Waits until the bakers have run, because any of them can still make another object Dynamic
    // through Resolve.
    ApplyTransforms();
    MarkTemplates();
    created.insert(created.end(), made_.begin(), made_.end());
    return true;
}

// Only ever raises the usage, so the order in which bakers ask does not matter.
void EntitySceneBaker::Request(Node& node, TransformUsage usage) {
    if (usage == TransformUsage::Dynamic) node.usage = TransformUsage::Dynamic;
}

Entity EntitySceneBaker::Resolve(Node& from, ContentFields& fields, const ContentReference& reference,
                                 TransformUsage usage) {
    Node* const node = ResolveNode(from, fields, reference);
    if (node == nullptr) return Entity::Null;
    Request(*node, usage);
    return node->entity;
}

// Null without a new error means the reference was None. A badly written reference also arrives as
// None, already reported by ParseReference, so it is not reported twice.
EntitySceneBaker::Node* EntitySceneBaker::ResolveNode(Node& from, ContentFields& fields, const ContentReference& reference) {
    switch (reference.kind) {
        case ContentReferenceKind::None:
            return nullptr;
        case ContentReferenceKind::Object: {
            // A template's nodes have a root of their own, so a path inside a template finds the
            // template's objects and not those of the scene using it.
            Node* root = &from;
            while (root->parent) root = root->parent;
            // Paths are looked up among the objects of the referring file.
            const auto& byPath = root->byPath;
            const auto it = byPath.find(reference.target);
            if (it == byPath.end()) {
                diagnostics_.Error({fields.Location().file, fields.Location().objectPath, reference.field,
                                    "no object '" + reference.target + "' in this file"});
                return nullptr;
            }
            return it->second;
        }
        case ContentReferenceKind::Template: {
            Template* found = GetTemplate(reference.target, fields, reference.field);
            return found ? found->root : nullptr;
        }
        case ContentReferenceKind::Scene:
            diagnostics_.Error({fields.Location().file, fields.Location().objectPath, reference.field,
                                "a scene reference does not name an entity; expected {\"object\": ...} or "
                                "{\"template\": ...}"});
            return nullptr;
    }
    return nullptr;
}

EntitySceneBaker::Template* EntitySceneBaker::GetTemplate(const std::string& name, ContentFields& fields,
                                                          const std::string& field) {
    const std::string file = ContentLibrary::FileNameOf(name);
    // Keyed by file name, so "templates/Player" and "templates/Player.json" share one set of
    // entities. Templates still being baked are found here too, which ends cycles before the depth
    // check.
    if (const auto it = templateByName_.find(file); it != templateByName_.end()) return &templates_[it->second];
    if (templateDepth_ >= kMaxTemplateDepth) {
        diagnostics_.Error({fields.Location().file, fields.Location().objectPath, field,
                            "templates nest deeper than " + std::to_string(kMaxTemplateDepth) + " levels"});
        return nullptr;
    }
    // A collector of its own, so errors already reported elsewhere do not count against this file.
    // It is appended ahead of the error on the referring field, which keeps the cause first.
    ContentDiagnostics templateDiagnostics;
    auto document = library_.Load(name, templateDiagnostics);
    if (document && !templateDiagnostics.HasErrors() && document->Objects().size() != 1) {
        templateDiagnostics.Error({file, {}, "objects", "a template file holds exactly one root object"});
    }
    diagnostics_.Append(templateDiagnostics);
    if (!document || templateDiagnostics.HasErrors()) {
        diagnostics_.Error({fields.Location().file, fields.Location().objectPath, field,
                            "template '" + name + "' could not be read"});
        return nullptr;
    }
    const size_t index = templates_.size();
    // Reached by index from here on, since a baker that loads another template appends to
    // templates_ and may move the entries.
    templates_.push_back(Template{document, nullptr, {}});
    templateByName_.emplace(file, index);
    std::map<std::string, Node*, std::less<>> byPath;
    std::vector<Node*> nodes;
    Node* root = MakeNodes(document->Objects().front(), *document, nullptr, int(index), byPath, nodes);
    root->byPath = byPath;
    templates_[index].root = root;
    for (Node* node : nodes) templates_[index].members.push_back(node->entity);
    // Registered before its bakers run, so a template may refer to itself.
    ++templateDepth_;
    RunBakers(nodes);
    --templateDepth_;
    return &templates_[index];
}

// An extra has no node, so ApplyTransforms handles it through extras_. A Dynamic one also makes
// its owner Dynamic, because the owner becomes its Parent and needs transforms itself.
Entity EntitySceneBaker::AddExtra(Node& owner, TransformUsage usage, std::string_view name) {
    const Entity entity = world_.CreateEntity();
    world_.SetName(entity, name.empty() ? owner.object->name : std::string(name));
    if (!owner.active) world_.AddComponent<Disabled>(entity);
    made_.push_back(entity);
    owned_.insert(entity);
    extras_.push_back(Extra{entity, &owner, usage});
    if (owner.templateIndex >= 0) templates_[size_t(owner.templateIndex)].members.push_back(entity);
    if (usage == TransformUsage::Dynamic) Request(owner, usage);
    return entity;
}

void EntitySceneBaker::ApplyTransforms() {
    for (const auto& owned : nodes_) {
        Node& node = *owned;
        if (node.usage != TransformUsage::Dynamic) continue;
        Node* anchor = node.parent;
        while (anchor && anchor->usage != TransformUsage::Dynamic) anchor = anchor->parent;
        LocalTransform local;
        if (anchor) {
            // Ancestors without transforms fold into the pose relative to the nearest one with.
            const quaternion inverse = math::conjugate(anchor->worldRotation);
            // Undoes the anchor's pose: with an anchor at (10, 0, 0), scale 2 and no rotation, a
            // node at world (14, 0, 0) gets local (2, 0, 0). The conjugate is the inverse only for
            // unit rotations, and the scale must not be zero.
            local.Position = math::rotate(inverse, node.worldPosition - anchor->worldPosition) / anchor->worldScale;
            local.Rotation = ToGlm(math::mul(inverse, node.worldRotation));
            local.Scale = node.worldScale / anchor->worldScale;
            world_.AddComponent<Parent>(node.entity, Parent{anchor->entity});
        } else {
            local.Position = node.worldPosition;
            local.Rotation = ToGlm(node.worldRotation);
            local.Scale = node.worldScale;
        }
        world_.AddComponent<LocalTransform>(node.entity, local);
        world_.AddComponent<LocalToWorld>(
            node.entity, LocalToWorld{math::TRS(node.worldPosition, node.worldRotation, float3(node.worldScale))});
    }
    for (const Extra& extra : extras_) {
        if (extra.usage != TransformUsage::Dynamic) continue;
        const Node& owner = *extra.owner;
        world_.AddComponent<Parent>(extra.entity, Parent{owner.entity});
        world_.AddComponent<LocalTransform>(extra.entity, LocalTransform{});
        // The extra sits exactly on its owner, so it takes the owner's world matrix.
        world_.AddComponent<LocalToWorld>(
            extra.entity, LocalToWorld{math::TRS(owner.worldPosition, owner.worldRotation, float3(owner.worldScale))});
    }
}

void EntitySceneBaker::MarkTemplates() {
    for (const Template& entry : templates_) {
        for (const Entity member : entry.members) world_.AddComponent<Prefab>(member);
        // The group starts with the root itself, followed by its descendants and then the extras.
        // A template that this one refers to has an entry and a group of its own.
        auto group = world_.AddBuffer<LinkedEntityGroup>(entry.root->entity);
        for (const Entity member : entry.members) group.Add(LinkedEntityGroup{member});
    }
}

}  // namespace bm
