// What the local world's world management offers code below it: the client world it made, so
// presentation tools can reach that world without knowing who manages it.
#pragma once

namespace bm {
class World;
}

namespace game {

class ClientWorldProvider {
public:
    // The client world made by the system in `world` that provides one (the default world when
    // none is given); null until it exists.
    static bm::World* FindClientWorld(const bm::World* world = nullptr);

    virtual bm::World* ProvidedClientWorld() const = 0;

protected:
    ~ClientWorldProvider() = default;
};

}  // namespace game
