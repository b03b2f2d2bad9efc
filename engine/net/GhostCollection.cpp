// Ghost templates: registration order, layouts and the handshake hash.
#include "engine/net/GhostCollection.h"

namespace bm {

// Only appends: layouts_ and hash_ stay as the last Build left them, so Layout() for the returned
// index needs another Build first.
int GhostCollection::Register(GhostTemplate ghostTemplate) {
    templates_.push_back(std::move(ghostTemplate));
    return static_cast<int>(templates_.size()) - 1;
}

// Starts from empty layouts on each call, so it can be run again after registrations change. The
// hash is chained in loop order, which makes it depend on the order of templates and of their
// components.
void GhostCollection::Build(const GhostComponentSerializerCollection& serializers) {
    layouts_.clear();
    uint64_t h = GhostHashCombine(GhostHashBytes("GhostCollection"), serializers.Hash());
    for (const GhostTemplate& t : templates_) {
        GhostTemplateLayout layout;
        h = GhostHashBytes(t.Name, h);
        for (size_t i = 0; i < t.Components.size(); ++i) {
            const GhostTemplateComponent& c = t.Components[i];
            const bool root = c.ChildIndex == 0;
            const uint64_t type = c.Type.StableHash;
            layout.OnServer.push_back(serializers.ExistsOn(type, root, GhostPrefabType::Server));
            layout.OnInterpolated.push_back(serializers.ExistsOn(type, root, GhostPrefabType::InterpolatedClient));
            layout.OnPredicted.push_back(serializers.ExistsOn(type, root, GhostPrefabType::PredictedClient));
            h = GhostHashCombine(h, type ^ static_cast<uint64_t>(c.ChildIndex));
            const GhostComponentSerializerState* s = serializers.SelectSerializer(type, root);
            // A component with no serializer, or absent on the server, gets no entry although its
            // type is already in the hash. Entries can therefore be shorter than Components, which
            // is why ComponentIndex is kept.
            if (!s || !layout.OnServer.back()) continue;
            GhostLayoutEntry e;
            e.ComponentIndex = static_cast<int>(i);
            e.Serializer = s;
            e.IsBuffer = s->ComponentType.IsBuffer;
            if (e.IsBuffer) {
                e.BufferIndex = layout.BufferCount++;
            } else {
                // Offsets are running totals: after a component with 3 mask bits and 12 record
                // bytes, the next one starts at bit 3 and byte 12.
                e.MaskOffset = layout.ChangeMaskBits;
                e.RecordOffset = layout.FixedSize;
                layout.ChangeMaskBits += s->ChangeMaskBits;
                layout.FixedSize += s->SnapshotSize;
                if (s->SendEnabledState) e.EnabledIndex = layout.EnabledCount++;
            }
            h = GhostHashCombine(h, s->VariantHash);
            layout.Entries.push_back(e);
        }
        layouts_.push_back(std::move(layout));
    }
    hash_ = h;
}

}  // namespace bm
