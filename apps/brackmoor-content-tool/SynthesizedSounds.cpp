// Sound synthesis: seeded noise, sine tones and sweeps shaped by exponential envelopes and a
// one-pole low-pass. Every clip is short, mono and 16-bit to keep the content folder small.
#include "apps/brackmoor-content-tool/SynthesizedSounds.h"

#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace bm::contenttool {
namespace {

// Renders each clip from a function of time and returns it as WAVE bytes keyed by a path under
// audio/. Render calls that function once per sample in rising time order, and the signals depend
// on it: Noise, LowPass and the running phases in Laser and Rocket move on one sample per call.
// Render then scales the loudest sample to the requested peak, so the weights inside a signal set
// the mix of its parts, not the loudness. Each clip has its own generators, so changing one leaves
// the others' bytes alone.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundSampleRate;

// xorshift32: the same sequence on every machine, unlike the standard library's distributions.
class Noise {
public:
    // Shifts and xors of zero give zero for ever, so a zero seed becomes 1.
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
    // The state runs from 1 to 2^32 - 1; dividing by 2^31 and subtracting 1 gives values between
    // -1 and 1.
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

class LowPass {
public:
    // The share of the gap to the input closed per sample: about 0.13 at a 500 Hz cutoff, 0.63 at
    // 3500 Hz.
    explicit LowPass(double cutoffHz) : a_(1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate)) {}
    double operator()(double x) { return y_ += a_ * (x - y_); }

private:
    double a_;
    double y_ = 0.0;
};

double Decay(double t, double tau) {
    return std::exp(-t / tau);
}

// A clip from a function of time in seconds; a 2 ms fade in and out avoids clicks.
AudioClip Render(const std::string& name, double seconds, const std::function<double(double)>& signal, double peak = 0.9) {
    AudioClip clip;
    clip.Name = name;
    clip.SampleRate = kSoundSampleRate;
    // The fraction of a sample is dropped: 0.35 s gives 7717 samples, not 7717.5.
    const auto count = static_cast<size_t>(seconds * kRate);
    clip.Samples.resize(count);
    // A tiny floor instead of zero, so that a silent signal is not divided by zero below.
    double max = 1e-9;
    std::vector<double> raw(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double edge = std::min({1.0, t / 0.002, (seconds - t) / 0.002});
        raw[i] = signal(t) * edge;
        max = std::max(max, std::abs(raw[i]));
    }
    // Needs a second pass, as the loudest sample is known only once the whole clip is rendered.
    for (size_t i = 0; i < count; ++i) clip.Samples[i] = static_cast<float>(raw[i] / max * peak);
    return clip;
}

AudioClip Gunshot(const std::string& name, uint32_t seed, double seconds, double tau, double thumpHz, double cutoff) {
    Noise noise(seed);
    LowPass lp(cutoff);
    // The generators are captured by reference and live in this function, which outlasts the
    // Render call that uses them.
    return Render(name, seconds, [=, &noise, &lp](double t) mutable {
        const double crack = lp(noise.Next()) * Decay(t, tau);
        const double thump = std::sin(2 * kPi * thumpHz * t) * Decay(t, tau * 1.5);
        return crack + 0.6 * thump;
    });
}

AudioClip Laser(const std::string& name) {
    double phase = 0.0;
    return Render(name, 0.3, [&phase](double t) {
        // Sweeps from 2050 Hz down to about 548 Hz at the end of the 0.3 s.
        const double f = 1800.0 * std::exp(-t * 6.0) + 250.0;
        // Adds up the phase sample by sample, because sin(2 * pi * f * t) with a changing f would
        // not sound at f.
        phase += 2 * kPi * f / kRate;
        return std::sin(phase) * Decay(t, 0.12);
    }, 0.7);
}

AudioClip Whoosh(const std::string& name, uint32_t seed, double seconds, double cutoff) {
    Noise noise(seed);
    LowPass lp(cutoff);
    return Render(name, seconds, [=, &noise, &lp](double t) mutable {
        // Half a sine over the clip, squared below: silent at both ends and loudest halfway, at
        // 0.15 s of a 0.3 s clip.
        const double envelope = std::sin(kPi * t / seconds);
        return lp(noise.Next()) * envelope * envelope;
    }, 0.6);
}

AudioClip Rocket(const std::string& name) {
    Noise noise(77);
    LowPass lp(900.0);
    double phase = 0.0;
    return Render(name, 0.7, [&](double t) {
        phase += 2 * kPi * (90.0 + 60.0 * t) / kRate;
        return lp(noise.Next()) * Decay(t, 0.35) + 0.4 * std::sin(phase) * Decay(t, 0.2);
    });
}

AudioClip Explosion(const std::string& name) {
    Noise noise(99);
    LowPass lp(500.0);
    return Render(name, 1.0, [&](double t) {
        return lp(noise.Next()) * Decay(t, 0.3) + 0.8 * std::sin(2 * kPi * 48.0 * t) * Decay(t, 0.25);
    });
}

AudioClip Thud(const std::string& name, uint32_t seed, double seconds, double toneHz, double tau, double peak) {
    Noise noise(seed);
    LowPass lp(1200.0);
    return Render(name, seconds, [=, &noise, &lp](double t) mutable {
        // The noise dies 2.5 times faster than the tone: a footstep's 0.03 s decay leaves the
        // noise 0.012 s.
        return 0.7 * std::sin(2 * kPi * toneHz * t) * Decay(t, tau) + 0.5 * lp(noise.Next()) * Decay(t, tau * 0.4);
    }, peak);
}

// Metallic clicks: short decaying partials at the given start times.
AudioClip Clicks(const std::string& name, double seconds, std::initializer_list<double> starts, double toneHz) {
    const std::vector<double> at(starts);
    return Render(name, seconds, [at, toneHz](double t) {
        double s = 0.0;
        for (const double start : at) {
            if (t < start) continue;
            const double u = t - start;
            // The second partial at 1.47 times the tone is not a harmonic, which gives the
            // metallic ring. With a 12 ms decay, a click has died away before one that starts 90
            // ms later.
            s += (std::sin(2 * kPi * toneHz * u) + 0.5 * std::sin(2 * kPi * toneHz * 1.47 * u)) * Decay(u, 0.012);
        }
        return s;
    }, 0.7);
}

AudioClip Blip(const std::string& name, double seconds, double toneHz, double peak) {
    return Render(name, seconds, [=](double t) { return std::sin(2 * kPi * toneHz * t) * Decay(t, seconds / 3.0); }, peak);
}

std::string Bytes(const AudioClip& clip) {
    // The string only carries bytes; passing the size keeps the zero bytes inside the WAVE data.
    const std::vector<std::byte> wav = WavFile::Encode(clip);
    return std::string(reinterpret_cast<const char*>(wav.data()), wav.size());
}

}  // namespace

GeneratedFiles GenerateSounds() {
    const std::vector<std::pair<std::string, AudioClip>> clips = {
        // Weapon shot clips, in weapon-index order (index 4 is the grenade throw).
        {"weapons/RifleShot", Gunshot("RifleShot", 11, 0.35, 0.05, 120.0, 3500.0)},
        {"weapons/MachineGunShot", Gunshot("MachineGunShot", 12, 0.18, 0.03, 150.0, 5000.0)},
        {"weapons/SniperShot", Gunshot("SniperShot", 13, 0.6, 0.09, 80.0, 2500.0)},
        {"weapons/LaserShot", Laser("LaserShot")},
        {"weapons/GrenadeThrow", Whoosh("GrenadeThrow", 14, 0.3, 1500.0)},
        {"weapons/RocketLaunch", Rocket("RocketLaunch")},
        {"weapons/Explosion", Explosion("Explosion")},
        {"weapons/ReloadStart", Clicks("ReloadStart", 0.25, {0.0, 0.09}, 2500.0)},
        {"weapons/ReloadEnd", Clicks("ReloadEnd", 0.2, {0.0}, 3200.0)},
        {"player/Footstep1", Thud("Footstep1", 21, 0.12, 90.0, 0.03, 0.6)},
        {"player/Footstep2", Thud("Footstep2", 22, 0.12, 105.0, 0.03, 0.6)},
        {"player/Land", Thud("Land", 23, 0.25, 70.0, 0.06, 0.8)},
        {"ui/Click", Blip("Click", 0.05, 1200.0, 0.5)},
        {"ui/Scroll", Blip("Scroll", 0.03, 2400.0, 0.35)},
    };
    GeneratedFiles files;
    for (const auto& [path, clip] : clips) files["audio/" + path + ".wav"] = Bytes(clip);
    return files;
}

}  // namespace bm::contenttool
