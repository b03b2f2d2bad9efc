// The mixer measured on rendered samples: a voice's summed output against the gain distance,
// volume and pitch should give it, delayed starts, restarts and the voice limit.
#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace bm {
namespace {

// Plays clips of known content through a real mixer and checks the rendered numbers, with no audio
// device involved. Most tests use a constant clip, whose summed output is simply frames played
// times value times gain, so one sum shows errors in both length and loudness. Each test declares
// its mixer before its sources, so that the sources, whose destructors call into the mixer, are
// destroyed first.
constexpr int kRate = 48000;

std::shared_ptr<const AudioClip> ConstantClip(size_t samples, float value, int rate = kRate) {
    auto clip = std::make_shared<AudioClip>();
    clip->Name = "constant";
    clip->SampleRate = rate;
    clip->Samples.assign(samples, value);
    return clip;
}

// Renders `frames` frames and returns the left channel (both channels carry the same mix).
std::vector<float> RenderLeft(AudioMixer& mixer, size_t frames) {
    std::vector<float> interleaved(frames * AudioMixer::kChannels);
    mixer.Render(interleaved);
    std::vector<float> left(frames);
    for (size_t f = 0; f < frames; ++f) {
        left[f] = interleaved[f * 2];
        // Checked in every render, so each test using this helper also proves that both channels
        // match.
        EXPECT_EQ(interleaved[f * 2], interleaved[f * 2 + 1]);
    }
    return left;
}

float Sum(const std::vector<float>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0f);
}

// Each case gets a fresh mixer, so no voice or frame count carries over.
TEST(AudioMixer, DistanceAttenuatesLinearlyFromMinToMaxDistance) {
    struct Case {
        float distance, volume, expectedGain;
    };
    // Min distance 1, max 11: full up to 1, half at 6, silent from 11.
    for (const Case c : {Case{0.0f, 1.0f, 1.0f}, Case{1.0f, 1.0f, 1.0f}, Case{6.0f, 1.0f, 0.5f}, Case{8.5f, 1.0f, 0.25f},
                         Case{11.0f, 1.0f, 0.0f}, Case{50.0f, 1.0f, 0.0f}, Case{6.0f, 0.5f, 0.25f}}) {
        AudioMixer mixer(kRate);
        mixer.SetListenerPosition(float3(10.0f, 0.0f, 0.0f));
        auto source = mixer.CreateSource();
        source->clip = ConstantClip(1000, 0.5f);
        source->volume = c.volume;
        source->SetSpatial(true);
        source->SetMinDistance(1.0f);
        source->SetMaxDistance(11.0f);
        // Shares the listener's x of 10, so the distance is just the z offset.
        source->SetPosition(float3(10.0f, 0.0f, c.distance));
        source->Play();
        // 2000 frames outlast the 1000-sample clip, so the sum covers all of it. At 8.5 the gain
        // is 1 - 7.5 / 10 = 0.25 and the sum 125.
        EXPECT_NEAR(Sum(RenderLeft(mixer, 2000)), 1000 * 0.5f * c.expectedGain, 0.05f) << c.distance << " " << c.volume;
    }
}

// The source lies far beyond its maximum distance, but spatial is off by default, so the full 100
// * 0.5 = 50 must arrive.
TEST(AudioMixer, NonSpatialSourcesIgnoreDistance) {
    AudioMixer mixer(kRate);
    mixer.SetListenerPosition(float3(1000.0f, 0.0f, 0.0f));
    auto source = mixer.CreateSource();
    source->clip = ConstantClip(100, 0.5f);
    source->SetMaxDistance(10.0f);
    source->Play();
    EXPECT_NEAR(Sum(RenderLeft(mixer, 200)), 50.0f, 1e-3f);
}

TEST(AudioMixer, PitchAndClipRateSetHowLongAVoicePlays) {
    struct Case {
        int clipRate;
        float pitch;
        size_t frames;
    };
    // The length is 1000 samples divided by the step. The half-rate clip at pitch 1 steps 0.5 and
    // lasts 2000 frames; at pitch 2 the factors cancel and it lasts 1000.
    for (const Case c : {Case{kRate, 1.0f, 1000}, Case{kRate, 2.0f, 500}, Case{kRate, 0.5f, 2000},
                         Case{kRate / 2, 1.0f, 2000}, Case{kRate / 2, 2.0f, 1000}}) {
        AudioMixer mixer(kRate);
        auto source = mixer.CreateSource();
        source->clip = ConstantClip(1000, 0.5f, c.clipRate);
        source->pitch = c.pitch;
        source->Play();
        const std::vector<float> left = RenderLeft(mixer, 4000);
        const auto played = static_cast<size_t>(std::count_if(left.begin(), left.end(), [](float s) { return s != 0.0f; }));
        // An exact count works because steps of 0.5, 1 and 2 add up without rounding error, and
        // the held last sample keeps the final frame from fading.
        EXPECT_EQ(played, c.frames) << c.clipRate << " " << c.pitch;
        EXPECT_NEAR(Sum(left), 0.5f * static_cast<float>(c.frames), 1e-2f);
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST(AudioMixer, PitchReadsTheClipFasterWithInterpolation) {
    auto ramp = std::make_shared<AudioClip>();
    ramp->SampleRate = kRate;
    for (int i = 0; i < 100; ++i) ramp->Samples.push_back(static_cast<float>(i) / 100.0f);
    AudioMixer mixer(kRate);
    auto source = mixer.CreateSource();
    source->clip = ramp;
    source->pitch = 1.5f;
    source->Play();
    const std::vector<float> left = RenderLeft(mixer, 10);
    // On a straight ramp interpolation is exact: frame 3 reads position 4.5, between 0.04 and
    // 0.05, which gives 0.045.
    for (size_t k = 0; k < left.size(); ++k) EXPECT_NEAR(left[k], 1.5f * static_cast<float>(k) / 100.0f, 1e-5f) << k;
}

TEST(AudioMixer, PlayDelayedStartsLaterAndLeavesThePlayingSoundAlone) {
    AudioMixer mixer(kRate);
    auto source = mixer.CreateSource();
    source->clip = ConstantClip(480, 0.25f);
    source->Play();
    // The first voice holds its own reference to the old clip, so swapping the source's clip here
    // affects only the delayed start.
    source->clip = ConstantClip(480, 0.5f);
    source->PlayDelayed(0.02f);  // 960 frames
    EXPECT_TRUE(source->IsPlaying());
    // Expected: 0.25 for frames 0 to 479, silence to 959, then 0.5 from 960 to 1439. The asserts
    // check both sides of these edges.
    const std::vector<float> left = RenderLeft(mixer, 2000);
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(left[479], 0.25f);
    EXPECT_FLOAT_EQ(left[480], 0.0f);
    EXPECT_FLOAT_EQ(left[959], 0.0f);
    EXPECT_FLOAT_EQ(left[960], 0.5f);
    EXPECT_FLOAT_EQ(left[1439], 0.5f);
    EXPECT_FLOAT_EQ(left[1440], 0.0f);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(AudioMixer, PendingDelayedStartCountsAsPlayingAndPlayCancelsIt) {
    AudioMixer mixer(kRate);
    auto source = mixer.CreateSource();
    source->clip = ConstantClip(100, 0.5f);
    source->PlayDelayed(1.0f);
    // Only 1000 of the 48000 frames of delay pass, so the voice is still waiting.
    RenderLeft(mixer, 1000);
    EXPECT_TRUE(source->IsPlaying());
    source->PlayDelayed(0.5f);  // replaces the pending start
    EXPECT_EQ(mixer.VoiceCount(), 1u);
    source->Play();  // replaces everything
    EXPECT_EQ(mixer.VoiceCount(), 1u);
    // Long enough to reach both cancelled starts, at frames 48000 and 25000; either one surviving
    // would add another 50 to the sum.
    EXPECT_NEAR(Sum(RenderLeft(mixer, 48000)), 50.0f, 1e-3f);
}

TEST(AudioMixer, PlayingVoicesKeepTheSettingsTheyStartedWith) {
    AudioMixer mixer(kRate);
    auto source = mixer.CreateSource();
    source->clip = ConstantClip(100, 0.5f);
    source->volume = 1.0f;
    source->Play();
    source->volume = 0.0f;
    // The source lets go of the clip, but the voice's shared pointer keeps it alive until it has
    // finished.
    source->clip = nullptr;
    EXPECT_NEAR(Sum(RenderLeft(mixer, 200)), 50.0f, 1e-3f);
    source->Play();  // no clip: stops and plays nothing
    EXPECT_FALSE(source->IsPlaying());
}

TEST(AudioMixer, LoopsUntilStoppedAndADestroyedSourceFallsSilent) {
    AudioMixer mixer(kRate);
    auto source = mixer.CreateSource();
    source->clip = ConstantClip(10, 0.5f);
    source->loop = true;
    source->Play();
    // 1000 frames are 100 passes of the 10-sample clip; a gap or dip at the wrap would lower the
    // sum from 500.
    EXPECT_NEAR(Sum(RenderLeft(mixer, 1000)), 500.0f, 1e-2f);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    // Destroying the source must remove its looping voice, which would otherwise never end.
    source.reset();
    EXPECT_EQ(mixer.VoiceCount(), 0u);
    EXPECT_EQ(Sum(RenderLeft(mixer, 100)), 0.0f);
}

TEST(AudioMixer, TheOldestVoiceMakesWayPastTheLimit) {
    AudioMixer mixer(kRate);
    std::vector<std::unique_ptr<AudioSource>> sources;
    // The <= makes one source more than the limit. They stay in the vector because destroying one
    // would stop its voice, and nothing is rendered, so no voice can end by itself.
    for (size_t i = 0; i <= AudioMixer::kMaxVoices; ++i) {
        sources.push_back(mixer.CreateSource());
        sources.back()->clip = ConstantClip(100, 0.01f);
        sources.back()->Play();
    }
    EXPECT_EQ(mixer.VoiceCount(), AudioMixer::kMaxVoices);
    // Only the first source's voice was cut; the source itself still exists and reports that it is
    // not playing.
    EXPECT_FALSE(sources.front()->IsPlaying());
    EXPECT_TRUE(sources.back()->IsPlaying());
}

}  // namespace
}  // namespace bm
