// The behaviour types that scene files may name, registered explicitly by each module's
// registration function (no static initialisers), so a scene is built from type names.
#pragma once

#include "engine/scene/Behaviour.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace bm {

class BehaviourRegistry {
public:
    using Factory = std::function<std::unique_ptr<Behaviour>()>;

    // Registering a name twice keeps the first and logs the second as an error.
    template <typename T>
    bool Register(std::string name) {
        static_assert(std::is_base_of_v<Behaviour, T> && std::is_default_constructible_v<T>);
        return Register(std::move(name), [] { return std::unique_ptr<Behaviour>(std::make_unique<T>()); });
    }
    bool Register(std::string name, Factory factory);

    bool Contains(std::string_view name) const;
    // nullptr for an unknown name.
    std::unique_ptr<Behaviour> Create(std::string_view name) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace bm
