#pragma once

// The tunable look of the particle field; the particle settings window edits it in place.
struct ParticleSettings
{
    float density = 22.5f;          // particles per second at full intensity
    float speed = 0.15f;
    float size = 5.0f;
    float opacity = 1.0f;
    float lifetimeSeconds = 2.75f;
    float ambientActivity = 0.4f;   // share of the spawn rate that ignores the intensity
    float audioResponse = 2.0f;
    float twinkle = 0.0f;
    float greenProportion = 0.1f;   // share of particles drawn with the accent sprite
    float stereoSpread = 0.33f;
    float spawnRadius = 200.0f;     // design units
    float spawnBand = 60.0f;        // design units
    float baseReach = 39.0f;
    float nimbExpansion = 342.0f;   // design units
    float waveAmplitude = 25.0f;    // design units
    float waveFrequencyHz = 0.15f;
};
