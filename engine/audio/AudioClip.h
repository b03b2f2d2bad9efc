// A sound clip held in memory: mono float samples in [-1, 1] at their own sample rate.
#pragma once

#include <string>
#include <vector>

namespace bm {

struct AudioClip {
    std::string Name;
    int SampleRate = 0;
    std::vector<float> Samples;

    float Duration() const { return SampleRate > 0 ? static_cast<float>(Samples.size()) / static_cast<float>(SampleRate) : 0.0f; }
};

}  // namespace bm
