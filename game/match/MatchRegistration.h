// Registration of the match module's systems and bakers with the program; its presentation
// systems are game_match_client's (MatchClientRegistration.h).
#pragma once

namespace bm {
class BakerRegistry;
class SystemRegistry;
}  // namespace bm

namespace game {

void RegisterMatchSystems(bm::SystemRegistry& registry);
void RegisterMatchBakers(bm::BakerRegistry& registry);

}  // namespace game
