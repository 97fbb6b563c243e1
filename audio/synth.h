#pragma once
// Sounds computed from fixed recipes and fixed seeds: enveloped, filtered
// noise and gliding tones, thuds, clanks, the cave-in substitutes, the
// seamless rumble and the animal calls. Every run and every machine hears
// the same samples.
#include <cstdint>
#include <random>
#include <vector>

#include "audio/sound.h"

namespace audio {

// amplitude·t/attack while t < attack, then amplitude·e^(−9.2·(t−attack)/decay).
float synthEnvelope(float t, float attack, float decay, float amplitude);
// The top 24 bits of one draw, times 2^-24: 0 inclusive to 1 exclusive.
float synthUniform(std::mt19937& generator);

// The work buffer of one effect: floats at 48000 Hz on a −1..1 scale and
// the effect's own generator; layers draw from it in the order they are added.
class SynthBuffer {
public:
  SynthBuffer(float seconds, std::uint32_t seed);

  void addNoise(float start, float f0, float f1, float decay, float amplitude, float q, bool lowPass, float attack);
  void addTone(float start, float f0, float f1, float decay, float amplitude, bool triangle, float attack);
  // Clamped, times 30000, cut to 16 bits, then normalised to the peak.
  Sound finish(float peak) const;
  // One uniform from the buffer's generator (the burst recipes' numbers).
  float uniform() { return synthUniform(generator_); }

  std::size_t size() const { return samples_.size(); }
  const std::vector<float>& samples() const { return samples_; }

private:
  std::vector<float> samples_;
  std::mt19937 generator_;
};

Sound synthThud(float frequency, float seconds, float noiseMix, std::uint32_t seed);
Sound synthClank(float noiseCentre, float noiseQ, float triangleF0, float triangleF1, float triangleDecay,
                 float sineF0, float sineF1, float sineDecay, float sineAmplitude, std::uint32_t seed);
Sound synthCreak(float seconds, std::uint32_t seed);
Sound synthGrit(float seconds, std::uint32_t seed);
Sound synthCrack(float seconds, std::uint32_t seed);
Sound synthCrash(float seconds, std::uint32_t seed);
Sound synthRumble(float seconds, std::uint32_t seed);
Sound synthAlpacaHum(float seconds, std::uint32_t harmonics, float rollOff, float noiseMix, std::uint32_t syllables,
                     float vibrato, std::uint32_t seed);
Sound synthGuanacoAlarm(float seconds, std::uint32_t harmonics, float rollOff, float noiseMix,
                        std::uint32_t syllables, float vibrato, std::uint32_t seed);
Sound synthAlpacaAlarm(float seconds, std::uint32_t harmonics, float rollOff, float noiseMix,
                       std::uint32_t syllables, float vibrato, std::uint32_t seed);
Sound synthGuanacoGrunt(float seconds, std::uint32_t harmonics, float rollOff, float noiseMix,
                        std::uint32_t syllables, float vibrato, std::uint32_t seed);

// The game's effects, each from its one recipe.
Sound makeKnock();
Sound makeClankHigh();
Sound makeClankBright();
Sound makeClankLow();
Sound makeTing();
Sound makeCrunch();
Sound makeSwish();
Sound makeCreakSubstitute();
Sound makeGritSubstitute();
Sound makeCrackSubstitute();
Sound makeCrashSubstitute();
Sound makeBoom();
Sound makeRumbleSubstitute();
Sound makeLiftBell();
Sound makeLiftClunk();
Sound makeWinchSqueal();
Sound makeCrankClick();
Sound makeSoftThud();
Sound makeGuardianThud();
Sound makeAlpacaHum();
Sound makeGuanacoAlarm();
Sound makeAlpacaAlarm();
Sound makeGuanacoGrunt();

}  // namespace audio
