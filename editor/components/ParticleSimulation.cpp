/*
 * Steps a fixed pool of particles and turns them into sprite placements. advance smooths the
 * level, intensity and stereo readings, adds a fractional birth count and calls spawnParticle once
 * per whole unit, then moves each live particle outward. place reads the same smoothed state to
 * map each live particle to a position in design units with an alpha, colour and size index.
 * Births reuse the first dead record and are lost when none is free. The settings are held by
 * reference and read on every call, so edits show on the next step.
 */
#include "editor/components/ParticleSimulation.h"

#include <algorithm>
#include <cmath>

namespace
{
// The amount knob's centre in design units.
constexpr float fieldCentreX = 746.5f;
constexpr float fieldCentreY = 510.0f;

constexpr float twoPi = 6.2831855f;
constexpr double goldenAngle = 2.3999632297286535;
constexpr double fullTurn = 6.283185307179586;

// Limits a reading to its range. Not-a-number counts as the low end: it would otherwise stay
// in the smoothed state for good, stopping births or hiding every particle.
constexpr float limitReading (float low, float high, float value) noexcept
{
    // Written as value >= low so that NaN fails the test and takes the low branch: limitReading
    // (0, 1, NaN) gives 0, limitReading (0, 1, 1.7) gives 1.
    return value >= low ? std::min (value, high) : low;
}
} // namespace

ParticleSimulation::ParticleSimulation (const ParticleSettings& settingsToUse)
    : settings (settingsToUse)
{
}

bool ParticleSimulation::advance (float dt, float levelDb, float intensity, float stereo)
{
    constexpr float maxStep = 0.05f;
    constexpr float levelRiseRate = 7.0f;
    constexpr float levelFallRate = 2.0f;
    constexpr float intensityRate = 6.0f;
    constexpr float stereoRate = 4.0f;
    constexpr float intensityFloor = 0.001f;

    // Caps one step at 50 ms so smoothing and motion cannot jump far; a negative or NaN dt becomes
    // 0 and the step changes nothing.
    dt = limitReading (0.0f, maxStep, dt);

    // -62 dB and below map to 0, -18 dB and above to 1.
    const auto level = limitReading (0.0f, 1.0f, levelDb * 0.022727273f + 1.409091f);
    // The level rises at 7 per second and falls at 2, so peaks register fast and decay slowly; the
    // min keeps the factor at most 1 so the value never overshoots its reading.
    const auto levelRate = level > smoothedLevel ? levelRiseRate : levelFallRate;
    smoothedLevel += (level - smoothedLevel) * std::min (levelRate * dt, 1.0f);

    // Births take the unsmoothed intensity, so a bad one must not reach them either.
    if (std::isnan (intensity))
        intensity = 0.0f;

    const auto targetIntensity = juce::jlimit (0.0f, 1.0f, intensity);
    smoothedIntensity += (targetIntensity - smoothedIntensity) * std::min (intensityRate * dt, 1.0f);

    // Snaps the exponential decay to exactly zero once the target is zero, so sqrt (i) below
    // becomes zero and births stop entirely.
    if (targetIntensity == 0.0f && smoothedIntensity < intensityFloor)
        smoothedIntensity = 0.0f;

    smoothedStereo += (limitReading (0.0f, 1.0f, stereo) - smoothedStereo) * std::min (stereoRate * dt, 1.0f);

    const auto& s = settings;
    const auto i = smoothedIntensity;
    const auto a = s.ambientActivity;
    // Births per second are ((1 - a) i + a) sqrt (i) density; with a = 0.4, i = 0.25 and density
    // 22.5 that is 0.55 * 0.5 * 22.5 = 6.19 per second, or 0.31 added in a 50 ms step.
    spawnAccumulator += ((1.0f - a) * i + a) * std::sqrt (i) * (dt * s.density);

    // Fractions carry over between steps and several births can fall in one step; a birth that
    // finds the pool full still uses up its unit.
    while (spawnAccumulator >= 1.0f)
    {
        // The raw reading, NaN replaced but not clamped, feeds the new particle's brightness.
        spawnParticle (intensity);
        spawnAccumulator -= 1.0f;
    }

    // With the defaults w runs from 0 to 2, so the speed factor runs from 0.8 * 0.15 = 0.12 to 2.8
    // * 0.15 = 0.42.
    const auto w = s.audioResponse * smoothedLevel;
    const auto speedFactor = (w + 0.8f) * s.speed;
    bool anyAlive = false;

    for (auto& p : particles)
    {
        if (! p.isAlive())
            continue;

        anyAlive = true;
        p.age += dt;
        p.wavePhase += dt * twoPi * s.waveFrequencyHz;
        p.twinklePhase += dt * p.twinkleRate * (w + 0.65f);
        p.x += dt * p.vx * speedFactor;
        p.y += dt * p.vy * speedFactor;
    }

    // Reporting a change one step after the last particle dies lets the caller redraw an empty
    // field once.
    const auto pictureChanges = anyAlive || hadLiveParticles;
    hadLiveParticles = anyAlive;
    return pictureChanges;
}

void ParticleSimulation::spawnParticle (float intensity)
{
    // A zeroed record counts as free because 0 < 0 is false.
    auto free = std::find_if (particles.begin(), particles.end(), [] (const Particle& p) { return ! p.isAlive(); });

    if (free == particles.end())
        return;

    // Turning by the golden angle spreads successive births evenly around the ring; fmod keeps the
    // angle within one turn so precision does not drift.
    const auto theta = spawnAngle;
    spawnAngle = std::fmod (spawnAngle + goldenAngle, fullTurn);

    const auto& s = settings;
    auto& p = *free;

    // The draws stay in this order so that a seed gives the same field everywhere.
    const auto r1 = random.nextFloat();
    // 200 to 260 design units from the centre with the defaults.
    p.spawnDistance = r1 * s.spawnBand + s.spawnRadius;

    const auto r2 = random.nextFloat();
    const auto speed = r2 * 22.0f + 19.0f;

    const auto r3 = random.nextFloat();
    // 0.73 to 1.27 times lifetimeSeconds: about 2.0 to 3.49 s with the defaults.
    p.lifetime = (r3 * 0.54f + 0.73f) * s.lifetimeSeconds;
    p.age = 0.0f;

    p.directionCos = (float) std::cos (theta);
    p.directionSin = (float) std::sin (theta);
    // Particles start on the ring and move straight out along their direction; place relies on
    // that radial motion to rescale the distance travelled.
    p.x = p.spawnDistance * p.directionCos;
    p.y = p.spawnDistance * p.directionSin;
    p.vx = speed * p.directionCos;
    p.vy = speed * p.directionSin;

    p.wavePhase = random.nextFloat() * twoPi;
    // 22 to 38, which place rounds to one of the 17 size indices.
    p.spriteSize = random.nextFloat() * 16.0f + smallestSpriteSize;

    // (0.65 + 0.35 r6) * (0.7 + 0.3 intensity), expanded.
    constexpr float k1 = 0.35f * 0.3f;
    constexpr float k2 = 0.35f * 0.7f;
    constexpr float k3 = 0.65f * 0.3f;
    constexpr float k4 = 0.65f * 0.7f;
    const auto r6 = random.nextFloat();
    // r6 = 1 at intensity 1 gives 0.105 + 0.245 + 0.195 + 0.455 = 1.0; r6 = 0 at intensity 0 gives
    // 0.455.
    p.brightness = r6 * intensity * k1 + r6 * k2 + (intensity * k3 + k4);

    p.twinklePhase = random.nextFloat() * twoPi;
    p.twinkleRate = random.nextFloat() * 2.2f + 1.6f;
    p.usesAccent = s.greenProportion > random.nextFloat() ? 1 : 0;
}

int ParticleSimulation::getNumLiveParticles() const noexcept
{
    return (int) std::count_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.isAlive(); });
}

int ParticleSimulation::place (Placements& placements) const
{
    constexpr float fadeOutRate = 3.5f;
    constexpr float fadeInRate = 5.0f;
    constexpr float edgeFadeRate = 0.041666668f;   // over the last 24 design units of reach
    constexpr float topFadeStart = 135.0f;
    constexpr float bottomFadeEnd = 975.0f;
    constexpr float verticalFadeRate = 0.01f;

    const auto& s = settings;
    const auto expansion = smoothedIntensity * s.nimbExpansion;
    // The max avoids dividing by zero; at full intensity with the defaults 342 / 39 + 1 = 9.77.
    const auto reachScale = expansion / std::max (s.baseReach, 1.0f) + 1.0f;
    const auto stereoScale = smoothedStereo * s.stereoSpread + 1.0f;
    const auto reachLimit = s.spawnBand + s.spawnRadius + (expansion + s.baseReach);
    const auto twinkleDepth = juce::jlimit (0.0f, 0.5f, (s.audioResponse * 0.5f * smoothedLevel + 1.0f) * s.twinkle);
    int count = 0;

    for (const auto& p : particles)
    {
        // The lifetime test keeps t = age / lifetime finite.
        if (! p.isAlive() || p.lifetime <= 0.0f)
            continue;

        // Fades in over the first 20% of life and out over the last 1 / 3.5, about 29%.
        const auto t = p.age / p.lifetime;
        const auto fadeOut = juce::jlimit (0.0f, 1.0f, (1.0f - t) * fadeOutRate);
        const auto fadeIn = juce::jlimit (0.0f, 1.0f, t * fadeInRate);

        // Only the distance travelled past the spawn ring is stretched: at reachScale 9.77, a
        // particle 10 units past 200 shows at 297.7.
        const auto reach = (std::sqrt (p.x * p.x + p.y * p.y) - p.spawnDistance) * reachScale + p.spawnDistance;
        const auto wave = std::sin (p.wavePhase) * s.waveAmplitude * fadeIn;

        // The wave offsets along the perpendicular (-sin, cos) and fades in with the particle;
        // stereoScale widens only x.
        const auto py = p.directionSin * reach + fieldCentreY + p.directionCos * wave;
        const auto px = (p.directionCos * reach - p.directionSin * wave) * stereoScale + fieldCentreX;

        // Swings between 1 - 2 depth and 1; capping depth at 0.5 keeps the factor from going
        // negative.
        const auto twinkleFactor = std::sin (p.twinklePhase) * twinkleDepth + (1.0f - twinkleDepth);
        // Reaches zero at reachLimit: 12 units short of it gives 0.5.
        const auto edgeFade = juce::jlimit (0.0f, 1.0f, (reachLimit - reach) * edgeFadeRate);
        // Zero at y = 135 and y = 975, full 100 units inside each.
        const auto verticalFade = juce::jlimit (0.0f, 1.0f, (py - topFadeStart) * verticalFadeRate)
                                * juce::jlimit (0.0f, 1.0f, (bottomFadeEnd - py) * verticalFadeRate);

        // One placement per pool record at most, so count stays within poolSize.
        auto& placement = placements[(size_t) count++];
        placement.x = px;
        placement.y = py;
        placement.alpha = juce::jlimit (0.0f, 1.0f, p.brightness * s.opacity * (fadeOut * fadeIn)
                                                        * (twinkleFactor * edgeFade * verticalFade));
        placement.colour = p.usesAccent != 0 ? 1 : 0;
        // A size of 37.6 rounds to 38 and gives index 16.
        placement.sizeIndex = juce::jlimit (0, numSpriteSizes - 1, juce::roundToInt (p.spriteSize - smallestSpriteSize));
    }

    return count;
}
