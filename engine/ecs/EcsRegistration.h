// The engine's own systems, registered explicitly like every module's (no static initialisers).
#pragma once

namespace bm {

class SystemRegistry;

// The transform group and systems. The top-level groups, the fixed-step group and the named
// command-buffer systems are part of every world already.
void RegisterEcsSystems(SystemRegistry& registry);

// The engine's component types, in a fixed order (they also register lazily on first use).
void RegisterEcsComponents();

}  // namespace bm
