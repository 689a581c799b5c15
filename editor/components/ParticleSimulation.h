#pragma once

#include "editor/components/ParticleSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// One pool record. Positions are design units relative to the amount knob's centre; a record
// of zeros is free.
struct Particle
{
    float age = 0.0f;
    float lifetime = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float spriteSize = 0.0f;
    float brightness = 0.0f;
    float twinklePhase = 0.0f;
    float twinkleRate = 0.0f;
    float spawnDistance = 0.0f;
    float directionCos = 0.0f;
    float directionSin = 0.0f;
    float wavePhase = 0.0f;
    int usesAccent = 0;

    bool isAlive() const noexcept { return age < lifetime; }
};

// Where one particle shows: its centre in design units, its opacity, which of the two sprite
// colours and which of the sprite sizes.
struct SpritePlacement
{
    float x = 0.0f;
    float y = 0.0f;
    float alpha = 0.0f;
    int colour = 0;
    int sizeIndex = 0;
};

// The particles of the field: births, motion and the smoothing of the audio readings that
// drive them, and where each one shows. Knows nothing about drawing.
class ParticleSimulation
{
public:
    static constexpr int poolSize = 80;
    static constexpr int numSpriteSizes = 17;          // particle sizes 22 to 38
    static constexpr float smallestSpriteSize = 22.0f;

    // The editor's design space, in which positions are given.
    static constexpr float designScaleX = 0.00066979235f;   // 1 / 1493
    static constexpr float designScaleY = 0.0009363296f;    // 1 / 1068

    using Placements = std::array<SpritePlacement, poolSize>;

    // The settings are read at every step, so edits apply at once.
    explicit ParticleSimulation (const ParticleSettings& settingsToUse);

    // One animation step. True when the picture changes: while any particle lives, and once
    // more after the last one died, which clears the field.
    bool advance (float dt, float levelDb, float intensity, float stereo);
    void spawnParticle (float intensity);

    // Fills placements with the live particles that can show; returns how many.
    int place (Placements& placements) const;

    const std::array<Particle, poolSize>& getParticles() const noexcept { return particles; }
    Particle& getParticle (size_t index) noexcept { return particles[index]; }
    int getNumLiveParticles() const noexcept;
    bool hasLiveParticles() const noexcept { return hadLiveParticles; }

    float getSpawnAccumulator() const noexcept { return spawnAccumulator; }
    float getSmoothedLevel() const noexcept { return smoothedLevel; }
    float getSmoothedIntensity() const noexcept { return smoothedIntensity; }
    float getSmoothedStereo() const noexcept { return smoothedStereo; }

private:
    const ParticleSettings& settings;
    std::array<Particle, poolSize> particles {};

    static constexpr juce::int64 randomSeed = 0x4E494D42;   // "NIMB"
    juce::Random random { randomSeed };
    float spawnAccumulator = 0.0f;
    float smoothedLevel = 0.0f;
    float smoothedIntensity = 0.0f;
    float smoothedStereo = 0.5f;
    double spawnAngle = 0.0;

    // Read by the OpenGL render thread too.
    std::atomic<bool> hadLiveParticles { false };
};
