// Name-to-factory table of behaviour types.
#include "engine/scene/BehaviourRegistry.h"

#include "engine/core/Log.h"

namespace bm {

// Keeps behaviour factories in a map keyed by type name: Register rejects blank or repeated names,
// and Create looks a name up and runs its factory on each call.
bool BehaviourRegistry::Register(std::string name, Factory factory) {
    if (name.empty() || !factory) {
        Log::Error("[Scene] A behaviour type needs a name and a factory");
        return false;
    }
    if (factories_.contains(name)) {
        Log::Error("[Scene] Behaviour type '{0}' is registered twice; the first registration stays", name);
        return false;
    }
    // Moved only after the checks, because the duplicate message still reads the name.
    factories_.emplace(std::move(name), std::move(factory));
    return true;
}

bool BehaviourRegistry::Contains(std::string_view name) const { return factories_.find(name) != factories_.end(); }

std::unique_ptr<Behaviour> BehaviourRegistry::Create(std::string_view name) const {
    const auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    return it->second();
}

}  // namespace bm
