// Name-tag ranks, the local player's counters and the recent-kills feed on the client.
#include "game/match/UpdateScoreRankingSystem.h"

#include "engine/core/Log.h"
#include "engine/net/GhostComponents.h"
#include "game/player/ThirdPersonCharacterComponent.h"
#include "game/player/ThirdPersonPlayer.h"
#include "game/ui/PlayerInputHandler.h"
#include "game/world/NameTagProxy.h"

#include <fmt/format.h>

namespace game {

// Each update copies ranks from the scores to the name tags, then compares kill counts with
// remembered ones: m_CurrentKills for the local character, the parallel lists for every character
// seen. A difference drives the HUD and replaces the remembered value, so one change is reported
// once. Known characters are compared before new ones are added, so a newcomer's current score
// becomes its baseline.
void UpdateScoreRankingSystem::OnCreate() {
    bm::World& world = GetWorld();
    m_PlayersQuery = world.CreateQuery(bm::QueryDesc().WithAll<PlayerScore, ThirdPersonCharacterComponent>());
    m_LocalPlayerQuery = world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonPlayer, bm::GhostOwnerIsLocal>());
    localCharacterQuery_ =
        world.CreateQuery(bm::QueryDesc().WithAll<ThirdPersonCharacterComponent, PlayerScore, bm::GhostOwnerIsLocal>());
    RequireForUpdate(m_PlayersQuery);
    RequireForUpdate(m_LocalPlayerQuery);
    m_CurrentKills = 0;
    // A new client world starts the HUD counters and the score record from zero.
    if (PlayerInputHandler::Instance != nullptr) {
        bm::Log::Info("Update player kill to zero");
        PlayerInputHandler::Instance->UpdateKillCount(0, 0, 0);
    }
}

void UpdateScoreRankingSystem::OnUpdate() {
    bm::World& world = GetWorld();
    if (m_LocalPlayerQuery.IsEmpty()) return;
    PlayerInputHandler* hud = PlayerInputHandler::Instance;

    m_PlayersQuery.ForEach([&](const PlayerScore& score, const ThirdPersonCharacterComponent& character) {
        if (world.HasComponent<NameTagProxy>(character.NameTagSocketEntity))
            world.GetComponentRW<NameTagProxy>(character.NameTagSocketEntity).PlayerRank = score.playerRank;
    });

    localCharacterQuery_.ForEach([&](const PlayerScore& score) {
        if (score.Kills == m_CurrentKills) return;
        // Stored before the HUD check, so a kill made while there is no HUD is not announced
        // later.
        m_CurrentKills = score.Kills;
        if (hud == nullptr) return;
        hud->UpdateKillCount(score.Kills, score.Finishers, score.GrenadeKills);
        if (score.KilledPlayer != score.KilledBy) hud->AddKilledText(score.KilledPlayer.ToString());
    });

    for (size_t i = 0; i < m_PreviousEntities.size(); ++i) {
        const bm::Entity entity = m_PreviousEntities[i];
        // Entities that are gone keep their slot, which leaves the two lists aligned by index.
        if (!world.HasComponent<PlayerScore>(entity)) continue;
        const PlayerScore current = world.GetComponent<PlayerScore>(entity);
        // Several kills between two updates, say 3 to 5, make one row, naming the victim the score
        // holds now.
        if (current.Kills != m_PreviousScores[i].Kills) {
            const std::string message = fmt::format("<color=#00FF00> {0} </color> DESTROYED <color=#DF3D06>{1}</color>",
                                                    current.KilledBy.View(), current.KilledPlayer.View());
            bm::Log::Info("message : {0} | {1} Kill Count : {2}", message, current.KilledBy.View(), current.Kills);
            // A kill where victim and killer match is logged but gets no feed row.
            if (current.KilledPlayer != current.KilledBy && hud != nullptr)
                hud->AddRecentKillEntry(current.KilledPlayer.ToString(), current.KilledBy.ToString());
        }
        m_PreviousScores[i] = current;
    }

    // Kills a character already had when this client first saw it make no feed rows.
    m_PlayersQuery.ForEach([&](bm::Entity entity, const PlayerScore& score) {
        // The insert fails for a known entity, so each has one slot. A character first seen with 4
        // kills makes no row until that count changes.
        if (!seen_.insert(entity).second) return;
        m_PreviousEntities.push_back(entity);
        m_PreviousScores.push_back(score);
    });
}

}  // namespace game
