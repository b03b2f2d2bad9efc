// Loopback fixture for the wire-format tests: server and client worlds built from the engine's,
// the netcode's and the wire format's systems only.
#pragma once

#include "engine/ecs/EcsRegistration.h"
#include "engine/net/ClientServerBootstrap.h"
#include "engine/net/NetSystems.h"
#include "engine/net/tests/LoopbackFixture.h"
#include "game/wire/WireFormatSystems.h"

namespace game {

class WireLoopbackTest : public bm::testing_net::LoopbackTest {
protected:
    static bm::SystemRegistry& Registry() {
        static bm::SystemRegistry registry = [] {
            bm::SystemRegistry r;
            bm::RegisterEcsSystems(r);
            bm::RegisterNetSystems(r);
            RegisterWireFormatSystems(r);
            return r;
        }();
        return registry;
    }
    void SetUp() override {
        LoopbackTest::SetUp();
        bootstrap.SetSystemRegistry(&Registry());
    }
};

}  // namespace game
