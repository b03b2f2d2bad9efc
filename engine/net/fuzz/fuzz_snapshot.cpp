// Feeds arbitrary bytes to the client's snapshot decoder, after a valid snapshot has set up a
// ghost with baselines, so that both full and delta paths are reached. Nothing may crash or leak.
#include "engine/net/GhostComponentSerializer.h"
#include "engine/net/GhostSnapshotClient.h"
#include "engine/net/GhostSnapshotServer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// One field of each kind: quantized float, vector, bool, string and entity reference.
struct FuzzHealth {
    float CurrentHealth = 0;
    glm::vec3 HitDirection{};
    bool IsHealing = false;
    bm::FixedString64Bytes Name;
    bm::Entity Target;
};
BM_COMPONENT(FuzzHealth, BM_FIELD(CurrentHealth, bm::Quantize(100)), BM_FIELD(HitDirection), BM_FIELD(IsHealing),
             BM_FIELD(Name), BM_FIELD(Target));
struct FuzzShot {
    uint32_t Tick = 0;
    glm::vec3 EndPoint{};
};
BM_BUFFER(FuzzShot, BM_FIELD(Tick), BM_FIELD(EndPoint));

// Built once and shared by every input. The server lives only inside the constructor; what
// outlasts it is the ghost collection and the bytes of its first snapshot.
struct Setup {
    bm::GhostComponentSerializerCollection serializers;
    bm::GhostCollection ghosts;
    std::vector<uint8_t> first;

    template <typename S>
    void Add() {
        serializers.AddDefaultSerializer(S::GetState(bm::GhostSerializerSystemState{}));
    }

    // The order matters: serializers are added before Build resolves the ghost type against them,
    // and the server is made from the built collection.
    Setup() {
        Add<bm::GhostComponentSerializer<FuzzHealth>>();
        Add<bm::GhostComponentSerializer<FuzzShot>>();
        // The names hashed here must be those of the structs above, since the hash is what ties an
        // entry to its serializer.
        ghosts.Register({"A",
                         {{{"FuzzHealth", bm::GhostHashBytes("FuzzHealth"), true, false, false}, 0},
                          {{"FuzzShot", bm::GhostHashBytes("FuzzShot"), true, true, false}, 0}}});
        ghosts.Build(serializers);
        bm::GhostSnapshotServer server(ghosts);
        server.AddConnection(1);
        const auto g = server.Spawn(0, 1, bm::NetworkTick(1));
        FuzzHealth h;
        h.CurrentHealth = 10;
        h.Name = "fuzz";
        FuzzShot shots[2] = {{1, {1, 2, 3}}, {2, {3, 2, 1}}};
        // Components stand in the order they were registered in. lengths has an entry for the
        // buffer alone: 2, the number of shots.
        const void* components[] = {&h, shots};
        const uint32_t lengths[] = {2};
        server.Capture(g.GhostId, bm::NetworkTick(1), {components, lengths, {}}, bm::GhostSerializerState{});
        std::array<uint8_t, 1200> buffer{};
        bm::DataStreamWriter writer(buffer);
        server.BuildSnapshot(1, bm::NetworkTick(1), {}, buffer.size(), writer);
        // Copied out because the writer fills a buffer on the stack that ends with this
        // constructor.
        first.assign(writer.AsSpan().begin(), writer.AsSpan().end());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the server's work is done on the first call only. The client below is new for
    // each input, which makes a run depend on its own bytes alone.
    static Setup setup;
    bm::GhostSnapshotClient client(setup.ghosts, 1);
    // Must come first: it gives the client the ghost that a delta in the input can refer to.
    client.Receive(setup.first);
    client.Receive({data, size});
    return 0;
}
