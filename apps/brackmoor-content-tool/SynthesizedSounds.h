// The game's sound clips, synthesised from noise, tones and envelopes with a fixed seed, so the
// same tool always writes the same WAVE files.
#pragma once

#include "apps/brackmoor-content-tool/GeneratedFiles.h"

namespace bm::contenttool {

inline constexpr int kSoundSampleRate = 22050;

GeneratedFiles GenerateSounds();

}  // namespace bm::contenttool
