// WAVE reading and writing, the SDL device on the dummy driver, and controller haptics without
// controllers.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/ControllerHaptics.h"
#include "engine/audio/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bm {
namespace {

// Encoding halves no precision beyond 16 bits: each sample takes two bytes after a 44-byte header,
// so these 501 samples give 44 + 1002 = 1046 bytes.
TEST(WavFile, EncodedClipsDecodeToTheSameSamples) {
    AudioClip clip;
    clip.Name = "tone";
    clip.SampleRate = 22050;
    for (int i = 0; i < 500; ++i) clip.Samples.push_back(static_cast<float>(i % 50) / 25.0f - 1.0f);
    clip.Samples.push_back(3.0f);  // out of range: clipped
    const std::vector<std::byte> bytes = WavFile::Encode(clip);
    EXPECT_EQ(bytes.size(), 44u + 2u * clip.Samples.size());
    const auto decoded = WavFile::Decode(bytes, "tone");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->SampleRate, 22050);
    ASSERT_EQ(decoded->Samples.size(), clip.Samples.size());
    // The loop stops before the last sample, since that one was clipped and can't match its
    // source. The tolerance of 1/16000 is about two steps of a 16-bit sample (1/32768 each), which
    // leaves room for rounding both ways.
    for (size_t i = 0; i + 1 < clip.Samples.size(); ++i) EXPECT_NEAR(decoded->Samples[i], clip.Samples[i], 1.0f / 16000.0f);
    EXPECT_NEAR(decoded->Samples.back(), 1.0f, 1e-4f);
}

TEST(WavFile, MalformedFilesAreRefusedWithAReason) {
    AudioClip clip;
    clip.SampleRate = 8000;
    clip.Samples.assign(16, 0.5f);
    const std::vector<std::byte> good = WavFile::Encode(clip);
    // Patches a copy, so each case differs from the valid file in a single byte and the refusal
    // can be put down to that byte.
    const auto withByte = [&good](size_t at, uint8_t value) {
        std::vector<std::byte> b = good;
        b[at] = static_cast<std::byte>(value);
        return b;
    };
    struct Case {
        std::vector<std::byte> bytes;
        const char* reason;
    };
    // The offsets follow the usual WAVE header: the WAVE tag at 8, format chunk size at 16, format
    // tag at 20, channels at 22 and bits per sample at 34. Cutting at 36 keeps the whole format
    // chunk but ends just before the data chunk's header.
    const std::vector<Case> cases = {
        {std::vector<std::byte>(good.begin(), good.begin() + 10), "not a RIFF WAVE file"},
        {withByte(8, 'X'), "not a RIFF WAVE file"},
        {withByte(20, 2), "unsupported sample format"},     // ADPCM
        {withByte(34, 12), "unsupported sample format"},    // 12-bit
        {withByte(22, 0), "only mono and stereo"},
        {withByte(22, 6), "only mono and stereo"},
        {withByte(16, 0xF0), "bad format chunk"},           // format chunk longer than the file
        {std::vector<std::byte>(good.begin(), good.begin() + 36), "no data chunk"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(WavFile::Decode(c.bytes, "x", &why).has_value()) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // A data chunk cut short keeps the frames that are there.
    const auto truncated = WavFile::Decode(std::vector<std::byte>(good.begin(), good.end() - 5), "x");
    ASSERT_TRUE(truncated.has_value());
    // The file has 44 + 32 = 76 bytes. Without the last 5, 27 bytes of data remain: 13 whole
    // samples and one odd byte, which is dropped.
    EXPECT_EQ(truncated->Samples.size(), 13u);
}

TEST(WavFile, StereoIsMixedDown) {
    AudioClip mono;
    mono.SampleRate = 8000;
    mono.Samples = {0.5f, -0.5f};
    std::vector<std::byte> b = WavFile::Encode(mono);
    b[22] = std::byte{2};  // now one stereo frame: left 0.5, right -0.5
    // Bytes per frame must agree with the channel count: two channels of two bytes each.
    b[32] = std::byte{4};
    const auto decoded = WavFile::Decode(b, "s");
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->Samples.size(), 1u);
    EXPECT_NEAR(decoded->Samples[0], 0.0f, 1e-4f);
}

TEST(AudioDevice, DummyDriverTakesTheMixInItsQueue) {
    auto device = AudioDevice::Open("dummy");
    // An assertion that ends the test, because the lines below dereference the device.
    ASSERT_NE(device, nullptr);
    AudioMixer mixer(device->SampleRate());
    device->Pump(mixer);
    // The product is truncated to whole frames; the first pump into an empty queue must render
    // exactly this many.
    const auto target = static_cast<uint64_t>(static_cast<float>(device->SampleRate()) * AudioDevice::kQueueSeconds);
    EXPECT_EQ(mixer.RenderedFrames(), target);
    device->Pump(mixer);  // the queue is full or nearly so: at most what was played meanwhile
    // An upper bound, not an equality, because how much was played between the two pumps depends
    // on timing.
    EXPECT_LE(mixer.RenderedFrames(), 2 * target);
}

TEST(ControllerHaptics, StrengthsRiseAndPulsesWithoutControllersDoNothing) {
    const RumbleSettings light = ControllerHaptics::RumbleOf(HapticPulse::Light);
    const RumbleSettings medium = ControllerHaptics::RumbleOf(HapticPulse::Medium);
    const RumbleSettings heavy = ControllerHaptics::RumbleOf(HapticPulse::Heavy);
    EXPECT_LT(light.LowFrequency, medium.LowFrequency);
    EXPECT_LT(medium.LowFrequency, heavy.LowFrequency);
    EXPECT_LT(light.DurationMs, medium.DurationMs);
    EXPECT_LT(medium.DurationMs, heavy.DurationMs);
    ControllerHaptics haptics;
    haptics.RefreshControllers();
    EXPECT_EQ(haptics.ControllerCount(), 0u);
    // Nothing is checked afterwards: the test passes if the call returns normally with no
    // controller to drive.
    haptics.Pulse(HapticPulse::Heavy);
}

}  // namespace
}  // namespace bm
