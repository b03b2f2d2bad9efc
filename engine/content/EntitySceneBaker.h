// Bakes one content document into a world: an entity per object, the bakers of their authoring
// components, the templates they refer to as prefabs with linked entity groups, and the
// transforms they asked for. All or nothing: on any error the entities made are destroyed again.
#pragma once

#include "engine/content/Baker.h"
#include "engine/content/BakerRegistry.h"
#include "engine/content/ContentLibrary.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bm {

class EntitySceneBaker {
public:
    // Templates may refer to templates; chains deeper than this are refused as runaway content.
    static constexpr int kMaxTemplateDepth = 16;

    EntitySceneBaker(World& world, const ContentLibrary& library, const BakerRegistry& bakers,
                     ContentDiagnostics& diagnostics);

    // Appends the entities it made, in creation order, to `created`. False on errors (reported in
    // the diagnostics), with the world left as it was.
    bool Bake(const ContentDocument& document, std::vector<Entity>& created);

private:
    friend class Baker;

    struct Node {
        const ContentObject* object = nullptr;
        const ContentDocument* document = nullptr;
        Node* parent = nullptr;
        Entity entity;
        TransformUsage usage = TransformUsage::None;
        bool active = true;  // in the hierarchy
        float3 worldPosition{0.0f};
        quaternion worldRotation = quaternion::identity();
        float worldScale = 1.0f;
        int templateIndex = -1;  // the template it belongs to; -1 for the scene itself
        std::map<std::string, Node*, std::less<>> byPath;  // roots only: the file's objects
    };
    struct Extra {
        Entity entity;
        Node* owner = nullptr;
        TransformUsage usage = TransformUsage::None;
    };
    struct Template {
        std::shared_ptr<const ContentDocument> document;
        Node* root = nullptr;
        std::vector<Entity> members;  // root first
    };

    Node* MakeNodes(const ContentObject& object, const ContentDocument& document, Node* parent, int templateIndex,
                    std::map<std::string, Node*, std::less<>>& byPath, std::vector<Node*>& made);
    void RunBakers(const std::vector<Node*>& nodes);
    Entity Resolve(Node& from, ContentFields& fields, const ContentReference& reference, TransformUsage usage);
    Node* ResolveNode(Node& from, ContentFields& fields, const ContentReference& reference);
    Template* GetTemplate(const std::string& name, ContentFields& fields, const std::string& field);
    Entity AddExtra(Node& owner, TransformUsage usage, std::string_view name);
    void Request(Node& node, TransformUsage usage);
    void ApplyTransforms();
    void MarkTemplates();
    bool Owns(Entity entity) const { return owned_.contains(entity); }

    World& world_;
    const ContentLibrary& library_;
    const BakerRegistry& bakers_;
    ContentDiagnostics& diagnostics_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Extra> extras_;
    std::vector<Template> templates_;
    std::map<std::string, size_t, std::less<>> templateByName_;
    std::vector<Entity> made_;
    std::set<Entity> owned_;
    int templateDepth_ = 0;
};

}  // namespace bm
