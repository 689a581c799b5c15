#include "processor/PluginProcessor.h"

namespace
{
// Tuning parameters live in a tree no host ever sees; they also tell the framework they are
// not automatable, so a wrapper that did find them would keep them off its automation lists.
class InternalFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    ~InternalFloatParameter() override = default;
    bool isAutomatable() const override { return false; }
};

class InternalBoolParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    ~InternalBoolParameter() override = default;
    bool isAutomatable() const override { return false; }
};

class InternalChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
    ~InternalChoiceParameter() override = default;
    bool isAutomatable() const override { return false; }
};

enum class Kind { hostFloat, hostBool, internalFloat, internalBool, internalChoice };

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, interval, skew;
    float defaultValue; // bools: 0 or 1; the choice: its index
};

constexpr int parameterVersionHint = 1;

// Every parameter of the plug-in in its order of creation; both layouts are cut from this list.
constexpr ParameterRow parameterRows[] = {
    { "nimbAmount",                     "Mix",                                Kind::hostFloat,     0.0f,    1.0f,     0.001f, 1.0f,  0.0f },
    { "microPitchMacro",                "Stereo",                             Kind::hostFloat,     0.0f,    100.0f,   0.01f,  1.0f,  20.0f },
    { "wetOnly",                        "Wet Only",                           Kind::hostBool,      0, 0, 0, 0,                         0.0f },
    { "autoGainStrength",               "Auto Gain Strength",                 Kind::internalFloat, 0.0f,    100.0f,   1.0f,   1.0f,  100.0f },
    { "autoGainMaxCompensationDb",      "Auto Gain Maximum Compensation",     Kind::internalFloat, 0.0f,    24.0f,    0.1f,   1.0f,  12.0f },
    { "outputTrimDb",                   "Output Gain",                        Kind::hostFloat,     -12.0f,  12.0f,    0.1f,   1.0f,  0.0f },
    { "inputAutoGainEnabled",           "Input AutoGain Enabled",             Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "inputAutoGainTargetDb",          "Input AutoGain Target",              Kind::internalFloat, -60.0f,  -3.0f,    0.1f,   1.0f,  -36.0f },
    { "inputAutoGainWindowMs",          "Input AutoGain Detection Window",    Kind::internalFloat, 1.0f,    200.0f,   0.1f,   0.5f,  10.0f },
    { "inputAutoGainAttackMs",          "Input AutoGain Attack",              Kind::internalFloat, 0.1f,    200.0f,   0.1f,   0.5f,  5.0f },
    { "inputAutoGainReleaseMs",         "Input AutoGain Release",             Kind::internalFloat, 1.0f,    2000.0f,  1.0f,   0.5f,  100.0f },
    { "inputAutoGainMaxBoostDb",        "Input AutoGain Maximum Boost",       Kind::internalFloat, 0.0f,    36.0f,    0.1f,   1.0f,  18.0f },
    { "inputAutoGainMaxAttenuationDb",  "Input AutoGain Maximum Attenuation", Kind::internalFloat, 0.0f,    36.0f,    0.1f,   1.0f,  18.0f },
    { "inputAutoGainFreezeThresholdDb", "Input AutoGain Freeze Threshold",    Kind::internalFloat, -100.0f, -30.0f,   0.1f,   1.0f,  -60.0f },
    { "wetLowcutHz",                    "Wet Lowcut",                         Kind::internalFloat, 20.0f,   8000.0f,  1.0f,   0.35f, 20.0f },
    { "lowShelfFreqHz",                 "Low Shelf Frequency",                Kind::internalFloat, 20.0f,   1000.0f,  1.0f,   0.35f, 1000.0f },
    { "lowShelfEnabled",                "Low Shelf Enabled",                  Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "lowShelfGainDb",                 "Low Shelf Gain",                     Kind::internalFloat, -18.0f,  18.0f,    0.1f,   1.0f,  -18.0f },
    { "lowShelfQ",                      "Low Shelf Q",                        Kind::internalFloat, 0.1f,    4.0f,     0.001f, 0.35f, 0.584f },
    { "eq1FreqHz",                      "EQ 1 Frequency",                     Kind::internalFloat, 20.0f,   20000.0f, 1.0f,   0.35f, 20000.0f },
    { "eq1Enabled",                     "EQ 1 Enabled",                       Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "eq1GainDb",                      "EQ 1 Gain",                          Kind::internalFloat, -18.0f,  18.0f,    0.1f,   1.0f,  -1.0f },
    { "eq1Q",                           "EQ 1 Q",                             Kind::internalFloat, 0.1f,    10.0f,    0.001f, 0.35f, 0.5f },
    { "eq2FreqHz",                      "EQ 2 Frequency",                     Kind::internalFloat, 20.0f,   20000.0f, 1.0f,   0.35f, 5216.0f },
    { "eq2Enabled",                     "EQ 2 Enabled",                       Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "eq2GainDb",                      "EQ 2 Gain",                          Kind::internalFloat, -18.0f,  18.0f,    0.1f,   1.0f,  1.4f },
    { "eq2Q",                           "EQ 2 Q",                             Kind::internalFloat, 0.1f,    10.0f,    0.001f, 0.35f, 0.472f },
    { "axAmount",                       "AX Mix",                             Kind::internalFloat, 0.0f,    1.0f,     0.001f, 1.0f,  1.0f },
    { "axEnabled",                      "AX Enabled",                         Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "axInputCalibrationDb",           "AX Input Calibration",               Kind::internalFloat, -18.0f,  18.0f,    0.1f,   1.0f,  2.5f },
    { "axPreHighpassHz",                "AX Pre Highpass",                    Kind::internalFloat, 0.0f,    8000.0f,  1.0f,   0.35f, 690.0f },
    { "axTone",                         "AX Tone",                            Kind::internalFloat, 0.0f,    1.0f,     0.001f, 1.0f,  0.5f },
    { "axGeneratorMode",                "AX Generator",                       Kind::internalChoice, 0, 0, 0, 0,                        1.0f },
    { "axAirFreqHz",                    "AX Air Frequency",                   Kind::internalFloat, 6000.0f, 18000.0f, 1.0f,   0.45f, 10000.0f },
    { "axAirGainDb",                    "AX Air Gain",                        Kind::internalFloat, -12.0f,  12.0f,    0.1f,   1.0f,  0.5f },
    { "axLimiterThresholdDb",           "AX Limiter Threshold",               Kind::internalFloat, -36.0f,  0.0f,     0.1f,   1.0f,  -12.0f },
    { "axSaturationDriveDb",            "AX Saturation Drive",                Kind::internalFloat, 0.0f,    30.0f,    0.1f,   1.0f,  12.0f },
    { "axSaturationShape",              "AX Saturation Shape",                Kind::internalFloat, 0.0f,    1.0f,     0.001f, 1.0f,  1.0f },
    { "axPostLowcutHz",                 "AX Post Lowcut",                     Kind::internalFloat, 0.0f,    8000.0f,  1.0f,   0.35f, 826.0f },
    { "axOutputDb",                     "AX Output",                          Kind::internalFloat, -24.0f,  12.0f,    0.1f,   1.0f,  0.0f },
    { "preDeEsserEnabled",              "Pre DeEsser Enabled",                Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "preDeEsserFreqHz",               "Pre DeEsser Frequency",              Kind::internalFloat, 1000.0f, 16000.0f, 1.0f,   0.35f, 8000.0f },
    { "preDeEsserRangeDb",              "Pre DeEsser Range",                  Kind::internalFloat, -24.0f,  0.0f,     0.1f,   1.0f,  -8.0f },
    { "preDeEsserQ",                    "Pre DeEsser Q",                      Kind::internalFloat, 0.1f,    10.0f,    0.001f, 0.35f, 0.5f },
    { "preDeEsserThresholdDb",          "Pre DeEsser Threshold",              Kind::internalFloat, -40.0f,  20.0f,    0.1f,   1.0f,  -10.0f },
    { "preDeEsserRatio",                "Pre DeEsser Ratio",                  Kind::internalFloat, 1.0f,    20.0f,    0.1f,   0.35f, 6.0f },
    { "postDeEsserEnabled",             "Post DeEsser Enabled",               Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "postDeEsserFreqHz",              "Post DeEsser Frequency",             Kind::internalFloat, 1000.0f, 16000.0f, 1.0f,   0.35f, 8000.0f },
    { "postDeEsserRangeDb",             "Post DeEsser Range",                 Kind::internalFloat, -24.0f,  0.0f,     0.1f,   1.0f,  -8.0f },
    { "postDeEsserQ",                   "Post DeEsser Q",                     Kind::internalFloat, 0.1f,    10.0f,    0.001f, 0.35f, 0.35f },
    { "postDeEsserThresholdDb",         "Post DeEsser Threshold",             Kind::internalFloat, -40.0f,  20.0f,    0.1f,   1.0f,  -3.0f },
    { "postDeEsserRatio",               "Post DeEsser Ratio",                 Kind::internalFloat, 1.0f,    20.0f,    0.1f,   0.35f, 4.0f },
    { "chorusEnabled",                  "Chorus Enabled",                     Kind::internalBool,  0, 0, 0, 0,                         1.0f },
    { "microPitchMixPlateauStart",      "MicroPitch Mix Plateau Start",       Kind::internalFloat, 1.0f,    99.0f,    0.01f,  1.0f,  50.0f },
    { "microPitchMixPlateauEnd",        "MicroPitch Mix Plateau End",         Kind::internalFloat, 1.0f,    99.0f,    0.01f,  1.0f,  50.0f },
    { "microPitchMixPlateauHeight",     "MicroPitch Mix Plateau Height",      Kind::internalFloat, 0.0f,    1.0f,     0.001f, 1.0f,  0.3f },
    { "microPitchWidthPlateauStart",    "MicroPitch Width Plateau Start",     Kind::internalFloat, 1.0f,    99.0f,    0.01f,  1.0f,  20.0f },
    { "microPitchWidthPlateauEnd",      "MicroPitch Width Plateau End",       Kind::internalFloat, 1.0f,    99.0f,    0.01f,  1.0f,  80.0f },
    { "microPitchWidthPlateauHeight",   "MicroPitch Width Plateau Height",    Kind::internalFloat, 0.0f,    1.5f,     0.001f, 1.0f,  1.0f },
    { "chorusPitchLeftCents",           "MicroPitch Left Pitch",              Kind::internalFloat, -50.0f,  50.0f,    0.01f,  1.0f,  -10.0f },
    { "chorusPitchRightCents",          "MicroPitch Right Pitch",             Kind::internalFloat, -50.0f,  50.0f,    0.01f,  1.0f,  10.0f },
    { "chorusDelayLeftMs",              "MicroPitch Left Delay",              Kind::internalFloat, 1.0f,    50.0f,    0.1f,   0.5f,  10.0f },
    { "chorusDelayRightMs",             "MicroPitch Right Delay",             Kind::internalFloat, 1.0f,    50.0f,    0.1f,   0.5f,  20.0f },
    { "chorusRampLeftMs",               "MicroPitch Left Ramp Excursion",     Kind::internalFloat, 1.0f,    80.0f,    0.1f,   0.5f,  15.0f },
    { "chorusRampRightMs",              "MicroPitch Right Ramp Excursion",    Kind::internalFloat, 1.0f,    80.0f,    0.1f,   0.5f,  30.0f },
    { "chorusCorrelation",              "MicroPitch Source Correlation",      Kind::internalFloat, -1.0f,   1.0f,     0.001f, 1.0f,  0.0f },
    { "chorusGainDb",                   "MicroPitch Gain",                    Kind::internalFloat, -18.0f,  12.0f,    0.1f,   1.0f,  0.6f },
    { "chorusPan",                      "MicroPitch Stereo Placement",        Kind::internalFloat, -1.0f,   1.0f,     0.001f, 1.0f,  0.0f },
    { "bypass",                         "Bypass",                             Kind::internalBool,  0, 0, 0, 0,                         0.0f },
};

static_assert (std::size (parameterRows) == 69);

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row)
{
    const juce::ParameterID id { row.id, parameterVersionHint };
    // Only the float rows have a range of their own: switches and the choice bring theirs.
    const auto range = [&] { return juce::NormalisableRange<float> { row.minimum, row.maximum, row.interval, row.skew }; };
    const bool defaultOn = row.defaultValue >= 0.5f;

    switch (row.kind)
    {
        case Kind::hostFloat:     return std::make_unique<juce::AudioParameterFloat> (id, row.name, range(), row.defaultValue);
        case Kind::internalFloat: return std::make_unique<InternalFloatParameter> (id, row.name, range(), row.defaultValue);
        case Kind::hostBool:      return std::make_unique<juce::AudioParameterBool> (id, row.name, defaultOn);
        case Kind::internalBool:  return std::make_unique<InternalBoolParameter> (id, row.name, defaultOn);
        case Kind::internalChoice:
            return std::make_unique<InternalChoiceParameter> (id, row.name,
                                                              juce::StringArray { "Soft Rectifier", "Biased Tube", "Diode Pair",
                                                                                  "Triode Bend", "Legacy Asym" },
                                                              (int) row.defaultValue);
    }

    jassertfalse;
    return {};
}

bool isHostVisible (const juce::String& id)
{
    return id == "nimbAmount" || id == "microPitchMacro" || id == "wetOnly" || id == "outputTrimDb" || id == "bypass";
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout AudioProcessor::createParameterLayout (bool internalTree)
{
    // The whole list is built for either layout, then cut: both trees see identical objects
    // for microPitchMacro, made twice.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> all;
    all.reserve (std::size (parameterRows));
    for (const auto& row : parameterRows)
        all.push_back (makeParameter (row));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& parameter : all)
    {
        const auto& id = parameter->getParameterID();
        const bool keep = internalTree ? (! isHostVisible (id) || id == "microPitchMacro")
                                       : isHostVisible (id);
        if (keep)
            layout.add (std::move (parameter));
    }
    return layout;
}
