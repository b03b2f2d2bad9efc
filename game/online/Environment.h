// The online-services environment a build talks to; its name is what the services are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

// The enumerators are the services' environment names, letter for letter.
enum class Environment : int32_t {
    qa = 0,
    production = 1,
};

// "qa" or "production"; "Unknown" for a value outside the enumeration.
std::string_view EnvironmentName(Environment environment);
std::optional<Environment> ParseEnvironment(std::string_view name);

}  // namespace game
