// Small components shared by the ECS tests.
#pragma once

#include "engine/ecs/Ecs.h"

namespace ecstest {

struct Position {
    float X = 0, Y = 0, Z = 0;
};
BM_COMPONENT(Position, BM_FIELD(X), BM_FIELD(Y), BM_FIELD(Z));

struct Velocity {
    float X = 0, Y = 0, Z = 0;
};
BM_COMPONENT(Velocity, BM_FIELD(X), BM_FIELD(Y), BM_FIELD(Z));

struct Health {
    float MaxHealth = 100;
    float CurrentHealth = 100;
};
BM_COMPONENT(Health, BM_FIELD(MaxHealth), BM_FIELD(CurrentHealth, bm::Quantize(100)));

// Has no data, so only its presence on an entity tells anything, which suits tests that add it and
// look for it.
struct Tagged {};
BM_COMPONENT(Tagged);

struct Simulate {};
BM_COMPONENT_EX(Simulate, bm::Enableable());

struct Despawn {
    float Timer = 0;
};
// Can be switched on and off like Simulate, but also carries a value.
BM_ENABLEABLE_COMPONENT(Despawn, BM_FIELD(Timer));

// References to other entities, for remapping.
struct Link {
    int32_t Id = 0;
    bm::Entity Target;
};
BM_COMPONENT(Link, BM_FIELD(Id), BM_FIELD(Target));

struct LinkElement {
    bm::Entity Value;
    int32_t Weight = 0;
};
BM_COMPONENT_EX(LinkElement, bm::Buffer(2), BM_FIELD(Value), BM_FIELD(Weight));

struct Score {
    int32_t Value = 0;
};
BM_BUFFER(Score, BM_FIELD(Value));

struct ConnectionState {
    int32_t Value = 0;
};
BM_CLEANUP_COMPONENT(ConnectionState, BM_FIELD(Value));

// SystemTests.cpp uses it as an update requirement, where its existence matters and the value does
// not.
struct Resources {
    int32_t TickRate = 60;
};
BM_COMPONENT(Resources, BM_FIELD(TickRate));

// The string and the vector own heap memory, so a plain byte copy would not do; hence the managed
// registration.
struct NameTag {
    std::string Text;
    std::vector<int> Pool;
};
BM_MANAGED_COMPONENT(NameTag);

}  // namespace ecstest
