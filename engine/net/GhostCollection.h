// The ghost templates of a world: the entity templates that replicate, registered in the same
// order on server and client (their hash is compared at the handshake), each resolved against
// the serializer collection into its snapshot layout: which serializer each component uses,
// where its record and change-mask bits sit, its enabled bit and its dynamic buffers.
#pragma once

#include "engine/net/GhostComponentSerializerCollection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bm {

struct GhostTemplateComponent {
    GhostComponentTypeRef Type;
    int ChildIndex = 0;  // 0: the template's root entity
};

struct GhostTemplate {
    std::string Name;
    std::vector<GhostTemplateComponent> Components;
};

// A ghost's snapshot data for one tick is one blob: the fixed records of its components, then
// one byte per replicated enabled bit, then each dynamic buffer as a 32-bit element count and
// its element records.
struct GhostLayoutEntry {
    int ComponentIndex = 0;  // in GhostTemplate::Components
    const GhostComponentSerializerState* Serializer = nullptr;
    bool IsBuffer = false;
    int MaskOffset = 0;      // component: its bits in the ghost's change mask
    int RecordOffset = 0;    // component: its record in the blob's fixed part
    int EnabledIndex = -1;   // its enabled byte, when its enabled state replicates
    int BufferIndex = -1;    // buffer: which of the blob's buffers
};

struct GhostTemplateLayout {
    std::vector<GhostLayoutEntry> Entries;
    int ChangeMaskBits = 0;
    int FixedSize = 0;
    int EnabledCount = 0;
    int BufferCount = 0;
    // Per template component: whether it exists on each kind of template.
    std::vector<uint8_t> OnServer, OnInterpolated, OnPredicted;
};

class GhostCollection {
public:
    // Returns the template's index, which is its id on the wire.
    int Register(GhostTemplate ghostTemplate);
    // Resolves every template against the world's serializers; call after registration.
    void Build(const GhostComponentSerializerCollection& serializers);

    int Count() const { return static_cast<int>(templates_.size()); }
    const GhostTemplate& Template(int index) const { return templates_[static_cast<size_t>(index)]; }
    const GhostTemplateLayout& Layout(int index) const { return layouts_[static_cast<size_t>(index)]; }
    // Templates and their resolved layouts; a client whose hash differs is refused at handshake.
    uint64_t Hash() const { return hash_; }

private:
    std::vector<GhostTemplate> templates_;
    std::vector<GhostTemplateLayout> layouts_;
    uint64_t hash_ = 0;
};

}  // namespace bm
