// Ticks the scroll sound and a light pulse each time a scroll view has moved more than a
// threshold (in normalized scroll units) past where it last ticked.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Behaviour.h"

#include <string>

namespace game {

class ScrollRectSoundManager : public bm::Behaviour {
public:
    // The scroll view's owner calls this when it installs the listener, with the view's current
    // normalized position; a manager never bound stays silent.
    void Bind(const bm::float2& normalizedPosition);
    // The scroll view's value-changed listener.
    void OnScrollValueChanged(const bm::float2& position);
    bool IsBound() const { return bound_; }

    std::string scrollSoundName = "Scroll";
    float scrollThreshold = 0.1f;
    bm::float2 lastScrollPosition{0.0f};

private:
    bool bound_ = false;
};

}  // namespace game
