// The update step of a system: requirements, start/stop-running transitions, the change version
// and completing the jobs it scheduled.
#include "engine/ecs/SystemBase.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace bm {

// Carries a system through one update: jobs kept from the last one are finished, the requirements
// are tested, the start or stop step runs on a transition, and OnUpdate runs under a fresh global
// version. One empty query is enough to hold the system back. Exceptions derived from
// std::exception are logged here and do not reach the caller.
bool SystemBase::ShouldRunSystem() const {
    if (!Enabled) return false;
    for (const TypeIndex type : requireSingletons_) {
        if (world_->SingletonQuery(type).IsEmpty()) return false;
    }
    for (const EntityQuery& query : requireQueries_) {
        if (query.IsEmpty()) return false;
    }
    return true;
}

void SystemBase::Update() {
    if (!world_ || !world_->IsCreated()) return;
    // Comes before the requirement test, so kept jobs are completed even when the system is
    // disabled or about to stop.
    for (const JobHandle& handle : kept_) handle.Complete();
    kept_.clear();

    if (!ShouldRunSystem()) {
        if (running_) {
            running_ = false;
            try {
                OnStopRunning();
            } catch (const std::exception& e) {
                Log::Error("[ECS] {0} failed in its stop-running step: {1}", Name(), e.what());
            }
        }
        return;
    }
    try {
        if (!running_) {
            running_ = true;
            OnStartRunning();
        }
        const uint32_t version = world_->BumpGlobalSystemVersion();
        // Jobs from this index on belong to this update: with 3 already tracked and 2 added,
        // indices 3 and 4 are handled below.
        const size_t mark = world_->ScheduledJobs().size();
        const bool timed = world_->SystemTimingEnabled();
        const auto startedAt = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        try {
            OnUpdate();
        } catch (...) {
            // The version moves on after a failed update too, just as after a finished one.
            lastVersion_ = version;
            throw;
        }
        // Disposing the world from inside the update has completed and dropped every job already.
        if (world_->IsCreated()) {
            const auto& jobs = world_->ScheduledJobs();
            for (size_t i = mark; i < jobs.size(); ++i) {
                if (std::find(kept_.begin(), kept_.end(), jobs[i]) == kept_.end()) jobs[i].Complete();
            }
            world_->ForgetScheduledJobsFrom(mark);
        }
        if (timed) {
            timedNanoseconds_ +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - startedAt).count();
            ++timedUpdates_;
        }
        lastVersion_ = version;
    } catch (const std::exception& e) {
        Log::Error("[ECS] {0} failed in its update in world {1}: {2}", Name(), world_->Name(), e.what());
    }
}

// The entry in kept_ exempts the job from the wait at the end of Update and has the next Update
// complete it.
void SystemBase::KeepJobRunning(const JobHandle& handle) {
    kept_.push_back(handle);
    world_->KeepJob(handle);
}

void SystemRegistry::Add(const SystemTypeInfo& type) {
    if (std::find(types_.begin(), types_.end(), &type) == types_.end()) types_.push_back(&type);
}

}  // namespace bm
