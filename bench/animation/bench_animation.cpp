// Animator evaluation per character (state machines, two-layer blend, IK, model transforms) with
// the generated character controller, and mixing cost per voice.
#include "engine/animation/AnimationLibrary.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioMixer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void AnimatorUpdate(benchmark::State& state) {
    bm::AnimationLibrary library(std::filesystem::path(BM_SOURCE_DIR) / "content");
    const auto controller = library.LoadController("Character");
    // Marking the run as failed does not leave the function, so the return is needed to keep the
    // null controller from being used.
    if (!controller) {
        state.SkipWithError("no Character controller");
        return;
    }
    std::vector<bm::Animator> animators;
    const auto count = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < count; ++i) {
        // The reference is used only within this pass, since adding the next animator may move the
        // earlier ones in memory.
        bm::Animator& a = animators.emplace_back(controller);
        a.SetFloat("Speed", 1.35f);
        a.SetFloat("InputX", 0.3f);
        a.SetFloat("InputY", 0.9f);
        // Full weights on both solvers, so their work is part of the measured cost.
        a.TwoBoneIK(0).PositionWeight = 1.0f;
        a.TwoBoneIK(0).Target = bm::float3(0.3f, 1.3f, 0.4f);
        a.AimIK(0).Weight = 1.0f;
        a.AimIK(0).Target = bm::float3(0.0f, 1.5f, 10.0f);
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (bm::Animator& a : animators) a.Update(frame, 1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
    // The inverted rate gives seconds per character: 1000 iterations over 64 characters in 0.64 s
    // are 100,000 updates a second, or 10 microseconds each.
    state.counters["s_per_character"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AnimatorUpdate)->Arg(1)->Arg(64);

void MixerRender(benchmark::State& state) {
    bm::AudioMixer mixer(48000);
    auto clip = std::make_shared<bm::AudioClip>();
    clip->SampleRate = 22050;
    // One second of a constant sample, at a rate other than the mixer's.
    clip->Samples.assign(22050, 0.1f);
    std::vector<std::unique_ptr<bm::AudioSource>> sources;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto& s = sources.emplace_back(mixer.CreateSource());
        s->clip = clip;
        // Without looping, the clip at pitch 1.1 would last about 0.91 s, or some 43 buffers of
        // 1024 frames at 48 kHz, and later iterations would mix silence.
        s->loop = true;
        s->pitch = 1.1f;
        s->SetSpatial(true);
        s->SetPosition(bm::float3(static_cast<float>(i), 0.0f, 0.0f));
        s->Play();
    }
    // Holds 1024 frames of two channels each.
    std::vector<float> buffer(1024 * 2);
    for (auto _ : state) {
        mixer.Render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts output frames, not voices: with 32 sources, a frame stands for all 32 mixed together.
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * 1024), benchmark::Counter::kIsRate);
}
BENCHMARK(MixerRender)->Arg(1)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
