// A world's queries and singleton lookups.
#include "engine/ecs/World.h"


namespace bm {

// ---- queries and singletons -----------------------------------------------------------------

EntityQuery World::CreateQuery(const QueryDesc& descIn) {
    // Hashes the description in the order the caller listed it, so a repeated request is answered
    // here without the copy and sorts in FindOrCreateQuery.
    const size_t asBuiltHash = descIn.Hash();
    auto& aliases = queryAliases_[asBuiltHash];
    for (const auto& [alias, known] : aliases) {
        // Different descriptions can share a hash, so only a full comparison counts as a match.
        if (alias == descIn) return EntityQuery(known);
    }
    const EntityQuery query = FindOrCreateQuery(descIn);
    aliases.emplace_back(descIn, query.Data());
    return query;
}

EntityQuery World::FindOrCreateQuery(const QueryDesc& descIn) {
    // Sorts a copy by type, so the order of listing does not matter: All given as {7, 3} or {3, 7}
    // becomes {3, 7} and reaches the same QueryData.
    QueryDesc desc = descIn;
    for (auto* list : {&desc.All, &desc.Any, &desc.None, &desc.Disabled, &desc.Present}) {
        std::sort(list->begin(), list->end(), [](const ComponentRequest& a, const ComponentRequest& b) { return a.Type < b.Type; });
    }
    const size_t hash = desc.Hash();
    auto& bucket = queryLookup_[hash];
    for (detail::QueryData* q : bucket) {
        if (q->Desc == desc) return EntityQuery(q);
    }
    auto data = std::make_unique<detail::QueryData>();
    data->Owner = this;
    data->Desc = desc;
    for (const auto* list : {&desc.All, &desc.Any, &desc.None, &desc.Disabled, &desc.Present}) {
        for (const ComponentRequest& r : *list) data->ListedTypes.push_back(r.Type);
    }
    data->Refresh();
    // queries_ owns the data; the buckets, aliases and singletonQueries_ keep raw pointers, so an
    // entry must outlive them. Growing queries_ moves only the unique_ptr, not the QueryData.
    detail::QueryData* raw = data.get();
    queries_.push_back(std::move(data));
    bucket.push_back(raw);
    return EntityQuery(raw);
}

EntityQuery World::SingletonQuery(TypeIndex type) {
    // Indexed by type: asking for type 5 with three slots grows the table to six, the new ones
    // null until first used.
    if (size_t(type) >= singletonQueries_.size()) singletonQueries_.resize(size_t(type) + 1, nullptr);
    if (!singletonQueries_[size_t(type)]) {
        singletonQueries_[size_t(type)] = CreateQuery(QueryDesc().WithAll(type, Access::ReadWrite)).Data();
    }
    return EntityQuery(singletonQueries_[size_t(type)]);
}

Entity World::SingletonEntity(TypeIndex type, const char* operation) {
    const EntityQuery query = SingletonQuery(type);
    const int count = query.CalculateEntityCount();
    // Zero or several matches are logged and give Entity::Null, so callers must check the result.
    if (count != 1) {
        const std::string& typeName = TypeRegistry::Instance().Get(type).Name;
        if (count == 0) {
            Log::Error("[ECS] {0}<{1}> in world {2}: no entity has it", operation, typeName, name_);
        } else {
            Log::Error("[ECS] {0}<{1}> in world {2}: {3} entities have it, a singleton needs exactly one", operation, typeName,
                       name_, count);
        }
        return Entity::Null;
    }
    Entity found = Entity::Null;
    query.ForEachChunk([&](ChunkView& chunk) {
        // This return leaves only the lambda; later chunks are still visited and skipped here.
        if (!found.IsNull()) return;
        chunk.ForEachPassing([&](int i) {
            if (found.IsNull()) found = chunk.Entities()[size_t(i)];
        });
    });
    return found;
}

}  // namespace bm
