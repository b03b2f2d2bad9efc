// The previous and current event lists of one stateful-events system, and the merge that turns
// last step's sorted pairs and this step's pairs into Enter, Stay and Exit events.
#pragma once

#include "game/world/StatefulEventState.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace game {

template <typename T>
class StatefulSimulationEventBuffers {
public:
    std::vector<T> Previous;
    std::vector<T> Current;

    void AllocateBuffers() {
        Previous.clear();
        Current.clear();
    }
    void Dispose() {
        std::vector<T>().swap(Previous);
        std::vector<T>().swap(Current);
    }
    // Last step's events become Previous; Current starts empty but keeps its capacity.
    void SwapBuffers() {
        std::swap(Previous, Current);
        Current.clear();
    }

    // `previous` must be sorted (it was `current`, sorted, one step earlier). The output is in
    // ascending pair order; Exit elements carry the data of the last step their pair was seen.
    static void GetStatefulEvents(const std::vector<T>& previous, std::vector<T>& current, std::vector<T>& output,
                                  bool sortCurrent = true) {
        if (sortCurrent) {
            std::sort(current.begin(), current.end(), [](const T& a, const T& b) { return a.CompareTo(b) < 0; });
        }
        output.clear();
        size_t i = 0;
        size_t c = 0;
        const auto append = [&output](T event, StatefulEventState state) {
            event.State = state;
            output.push_back(event);
        };
        while (i < previous.size() && c < current.size()) {
            const int order = previous[i].CompareTo(current[c]);
            if (order == 0) {
                append(current[c++], StatefulEventState::Stay);
                ++i;
            } else if (order < 0) {
                append(previous[i++], StatefulEventState::Exit);
            } else {
                append(current[c++], StatefulEventState::Enter);
            }
        }
        for (; i < previous.size(); ++i) append(previous[i], StatefulEventState::Exit);
        for (; c < current.size(); ++c) append(current[c], StatefulEventState::Enter);
    }
};

}  // namespace game
