// A world's clock: the length of the current update and the time since the world started. The
// fixed-step group pushes its own step time while its systems run.
#pragma once

namespace bm {

struct TimeData {
    double ElapsedTime = 0.0;
    float DeltaTime = 0.0f;
};

}  // namespace bm
