/*
 * Describes all 69 parameters once in a constant table and turns each row into a framework
 * parameter object. makeParameter picks the object's class from the row's kind and automatable
 * flag. createParameterLayout builds one object per row, then keeps only the rows whose tree
 * matches the layout asked for. The processor calls it twice, once for the host tree and once for
 * the internal tree, so table order is creation order in each. With the current rows, the host
 * layout gets 5 parameters and the internal one 65.
 */
#include "processor/PluginProcessor.h"
#include "processor/ParameterIDs.h"

namespace
{
// Parameters a host may list but must not automate (bypass, and every tuning parameter should a
// wrapper ever find the internal tree) say so to the framework.
class UnautomatedFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    ~UnautomatedFloatParameter() override = default;
    // Only this query is overridden, so the value range, default and text conversion come from the
    // base class, whose constructors are inherited whole.
    bool isAutomatable() const override { return false; }
};

// Same as the float wrapper, for on/off rows whose automatable flag is false; in the current table
// every switch except wetOnly takes this class.
class UnautomatedBoolParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    ~UnautomatedBoolParameter() override = default;
    bool isAutomatable() const override { return false; }
};

// Only the choice row uses this class; makeParameter asserts that the row is not automatable,
// since no automatable choice path exists.
class UnautomatedChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
    ~UnautomatedChoiceParameter() override = default;
    bool isAutomatable() const override { return false; }
};

// Decides which parameter class a row becomes and which of its numeric fields are used.
enum class Kind { floatValue, switchValue, choiceValue };

/** Which tree holds a parameter. `both`: a host parameter of which the internal tree keeps a
    copy for the stages (the processor writes it once per block). */
enum class Tree { host, internal, both };

// One table row; for switch and choice rows, the four range fields are written as zeros and never
// read.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    Tree tree;
    // True picks the plain framework class and false the unautomated wrapper; the table sets it
    // true only for the Mix, Stereo, Wet Only and Output Gain rows.
    bool automatable;
    // These become a NormalisableRange in this order. A skew below 1 spreads the low end of the
    // range over more of the control's travel, as with the 0.35 used on frequencies.
    float minimum, maximum, interval, skew;
    float defaultValue; // switches: 0 or 1; the choice: its index
};

// Passed as the version hint of every parameter ID, so all parameters share one version.
constexpr int parameterVersionHint = 1;

// Every parameter of the plug-in in its order of creation; both layouts are cut from this list.
constexpr ParameterRow parameterRows[] = {
    { ParameterIDs::nimbAmount,                      "Mix",                                Kind::floatValue,   Tree::host,      true,  0.0f,    1.0f,     0.001f, 1.0f,  0.0f },
    { ParameterIDs::microPitchMacro,                 "Stereo",                             Kind::floatValue,   Tree::both,      true,  0.0f,    100.0f,   0.01f,  1.0f,  20.0f },
    { ParameterIDs::wetOnly,                         "Wet Only",                           Kind::switchValue,  Tree::host,      true,  0, 0, 0, 0,                               0.0f },
    { ParameterIDs::autoGainStrength,                "Auto Gain Strength",                 Kind::floatValue,   Tree::internal,  false, 0.0f,    100.0f,   1.0f,   1.0f,  100.0f },
    { ParameterIDs::autoGainMaxCompensationDb,       "Auto Gain Maximum Compensation",     Kind::floatValue,   Tree::internal,  false, 0.0f,    24.0f,    0.1f,   1.0f,  12.0f },
    { ParameterIDs::outputTrimDb,                    "Output Gain",                        Kind::floatValue,   Tree::host,      true,  -12.0f,  12.0f,    0.1f,   1.0f,  0.0f },
    { ParameterIDs::inputAutoGainEnabled,            "Input AutoGain Enabled",             Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::inputAutoGainTargetDb,           "Input AutoGain Target",              Kind::floatValue,   Tree::internal,  false, -60.0f,  -3.0f,    0.1f,   1.0f,  -36.0f },
    { ParameterIDs::inputAutoGainWindowMs,           "Input AutoGain Detection Window",    Kind::floatValue,   Tree::internal,  false, 1.0f,    200.0f,   0.1f,   0.5f,  10.0f },
    { ParameterIDs::inputAutoGainAttackMs,           "Input AutoGain Attack",              Kind::floatValue,   Tree::internal,  false, 0.1f,    200.0f,   0.1f,   0.5f,  5.0f },
    { ParameterIDs::inputAutoGainReleaseMs,          "Input AutoGain Release",             Kind::floatValue,   Tree::internal,  false, 1.0f,    2000.0f,  1.0f,   0.5f,  100.0f },
    { ParameterIDs::inputAutoGainMaxBoostDb,         "Input AutoGain Maximum Boost",       Kind::floatValue,   Tree::internal,  false, 0.0f,    36.0f,    0.1f,   1.0f,  18.0f },
    { ParameterIDs::inputAutoGainMaxAttenuationDb,   "Input AutoGain Maximum Attenuation", Kind::floatValue,   Tree::internal,  false, 0.0f,    36.0f,    0.1f,   1.0f,  18.0f },
    { ParameterIDs::inputAutoGainFreezeThresholdDb,  "Input AutoGain Freeze Threshold",    Kind::floatValue,   Tree::internal,  false, -100.0f, -30.0f,   0.1f,   1.0f,  -60.0f },
    { ParameterIDs::wetLowcutHz,                     "Wet Lowcut",                         Kind::floatValue,   Tree::internal,  false, 20.0f,   8000.0f,  1.0f,   0.35f, 20.0f },
    { ParameterIDs::lowShelfFreqHz,                  "Low Shelf Frequency",                Kind::floatValue,   Tree::internal,  false, 20.0f,   1000.0f,  1.0f,   0.35f, 1000.0f },
    { ParameterIDs::lowShelfEnabled,                 "Low Shelf Enabled",                  Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::lowShelfGainDb,                  "Low Shelf Gain",                     Kind::floatValue,   Tree::internal,  false, -18.0f,  18.0f,    0.1f,   1.0f,  -18.0f },
    { ParameterIDs::lowShelfQ,                       "Low Shelf Q",                        Kind::floatValue,   Tree::internal,  false, 0.1f,    4.0f,     0.001f, 0.35f, 0.584f },
    { ParameterIDs::eq1FreqHz,                       "EQ 1 Frequency",                     Kind::floatValue,   Tree::internal,  false, 20.0f,   20000.0f, 1.0f,   0.35f, 20000.0f },
    { ParameterIDs::eq1Enabled,                      "EQ 1 Enabled",                       Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::eq1GainDb,                       "EQ 1 Gain",                          Kind::floatValue,   Tree::internal,  false, -18.0f,  18.0f,    0.1f,   1.0f,  -1.0f },
    { ParameterIDs::eq1Q,                            "EQ 1 Q",                             Kind::floatValue,   Tree::internal,  false, 0.1f,    10.0f,    0.001f, 0.35f, 0.5f },
    { ParameterIDs::eq2FreqHz,                       "EQ 2 Frequency",                     Kind::floatValue,   Tree::internal,  false, 20.0f,   20000.0f, 1.0f,   0.35f, 5216.0f },
    { ParameterIDs::eq2Enabled,                      "EQ 2 Enabled",                       Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::eq2GainDb,                       "EQ 2 Gain",                          Kind::floatValue,   Tree::internal,  false, -18.0f,  18.0f,    0.1f,   1.0f,  1.4f },
    { ParameterIDs::eq2Q,                            "EQ 2 Q",                             Kind::floatValue,   Tree::internal,  false, 0.1f,    10.0f,    0.001f, 0.35f, 0.472f },
    { ParameterIDs::axAmount,                        "AX Mix",                             Kind::floatValue,   Tree::internal,  false, 0.0f,    1.0f,     0.001f, 1.0f,  1.0f },
    { ParameterIDs::axEnabled,                       "AX Enabled",                         Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::axInputCalibrationDb,            "AX Input Calibration",               Kind::floatValue,   Tree::internal,  false, -18.0f,  18.0f,    0.1f,   1.0f,  2.5f },
    { ParameterIDs::axPreHighpassHz,                 "AX Pre Highpass",                    Kind::floatValue,   Tree::internal,  false, 0.0f,    8000.0f,  1.0f,   0.35f, 690.0f },
    { ParameterIDs::axTone,                          "AX Tone",                            Kind::floatValue,   Tree::internal,  false, 0.0f,    1.0f,     0.001f, 1.0f,  0.5f },
    { ParameterIDs::axGeneratorMode,                 "AX Generator",                       Kind::choiceValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::axAirFreqHz,                     "AX Air Frequency",                   Kind::floatValue,   Tree::internal,  false, 6000.0f, 18000.0f, 1.0f,   0.45f, 10000.0f },
    { ParameterIDs::axAirGainDb,                     "AX Air Gain",                        Kind::floatValue,   Tree::internal,  false, -12.0f,  12.0f,    0.1f,   1.0f,  0.5f },
    { ParameterIDs::axLimiterThresholdDb,            "AX Limiter Threshold",               Kind::floatValue,   Tree::internal,  false, -36.0f,  0.0f,     0.1f,   1.0f,  -12.0f },
    { ParameterIDs::axSaturationDriveDb,             "AX Saturation Drive",                Kind::floatValue,   Tree::internal,  false, 0.0f,    30.0f,    0.1f,   1.0f,  12.0f },
    { ParameterIDs::axSaturationShape,               "AX Saturation Shape",                Kind::floatValue,   Tree::internal,  false, 0.0f,    1.0f,     0.001f, 1.0f,  1.0f },
    { ParameterIDs::axPostLowcutHz,                  "AX Post Lowcut",                     Kind::floatValue,   Tree::internal,  false, 0.0f,    8000.0f,  1.0f,   0.35f, 826.0f },
    { ParameterIDs::axOutputDb,                      "AX Output",                          Kind::floatValue,   Tree::internal,  false, -24.0f,  12.0f,    0.1f,   1.0f,  0.0f },
    { ParameterIDs::preDeEsserEnabled,               "Pre DeEsser Enabled",                Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::preDeEsserFreqHz,                "Pre DeEsser Frequency",              Kind::floatValue,   Tree::internal,  false, 1000.0f, 16000.0f, 1.0f,   0.35f, 8000.0f },
    { ParameterIDs::preDeEsserRangeDb,               "Pre DeEsser Range",                  Kind::floatValue,   Tree::internal,  false, -24.0f,  0.0f,     0.1f,   1.0f,  -8.0f },
    { ParameterIDs::preDeEsserQ,                     "Pre DeEsser Q",                      Kind::floatValue,   Tree::internal,  false, 0.1f,    10.0f,    0.001f, 0.35f, 0.5f },
    { ParameterIDs::preDeEsserThresholdDb,           "Pre DeEsser Threshold",              Kind::floatValue,   Tree::internal,  false, -40.0f,  20.0f,    0.1f,   1.0f,  -10.0f },
    { ParameterIDs::preDeEsserRatio,                 "Pre DeEsser Ratio",                  Kind::floatValue,   Tree::internal,  false, 1.0f,    20.0f,    0.1f,   0.35f, 6.0f },
    { ParameterIDs::postDeEsserEnabled,              "Post DeEsser Enabled",               Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::postDeEsserFreqHz,               "Post DeEsser Frequency",             Kind::floatValue,   Tree::internal,  false, 1000.0f, 16000.0f, 1.0f,   0.35f, 8000.0f },
    { ParameterIDs::postDeEsserRangeDb,              "Post DeEsser Range",                 Kind::floatValue,   Tree::internal,  false, -24.0f,  0.0f,     0.1f,   1.0f,  -8.0f },
    { ParameterIDs::postDeEsserQ,                    "Post DeEsser Q",                     Kind::floatValue,   Tree::internal,  false, 0.1f,    10.0f,    0.001f, 0.35f, 0.35f },
    { ParameterIDs::postDeEsserThresholdDb,          "Post DeEsser Threshold",             Kind::floatValue,   Tree::internal,  false, -40.0f,  20.0f,    0.1f,   1.0f,  -3.0f },
    { ParameterIDs::postDeEsserRatio,                "Post DeEsser Ratio",                 Kind::floatValue,   Tree::internal,  false, 1.0f,    20.0f,    0.1f,   0.35f, 4.0f },
    { ParameterIDs::chorusEnabled,                   "Chorus Enabled",                     Kind::switchValue,  Tree::internal,  false, 0, 0, 0, 0,                               1.0f },
    { ParameterIDs::microPitchMixPlateauStart,       "MicroPitch Mix Plateau Start",       Kind::floatValue,   Tree::internal,  false, 1.0f,    99.0f,    0.01f,  1.0f,  50.0f },
    { ParameterIDs::microPitchMixPlateauEnd,         "MicroPitch Mix Plateau End",         Kind::floatValue,   Tree::internal,  false, 1.0f,    99.0f,    0.01f,  1.0f,  50.0f },
    { ParameterIDs::microPitchMixPlateauHeight,      "MicroPitch Mix Plateau Height",      Kind::floatValue,   Tree::internal,  false, 0.0f,    1.0f,     0.001f, 1.0f,  0.3f },
    { ParameterIDs::microPitchWidthPlateauStart,     "MicroPitch Width Plateau Start",     Kind::floatValue,   Tree::internal,  false, 1.0f,    99.0f,    0.01f,  1.0f,  20.0f },
    { ParameterIDs::microPitchWidthPlateauEnd,       "MicroPitch Width Plateau End",       Kind::floatValue,   Tree::internal,  false, 1.0f,    99.0f,    0.01f,  1.0f,  80.0f },
    { ParameterIDs::microPitchWidthPlateauHeight,    "MicroPitch Width Plateau Height",    Kind::floatValue,   Tree::internal,  false, 0.0f,    1.5f,     0.001f, 1.0f,  1.0f },
    { ParameterIDs::chorusPitchLeftCents,            "MicroPitch Left Pitch",              Kind::floatValue,   Tree::internal,  false, -50.0f,  50.0f,    0.01f,  1.0f,  -10.0f },
    { ParameterIDs::chorusPitchRightCents,           "MicroPitch Right Pitch",             Kind::floatValue,   Tree::internal,  false, -50.0f,  50.0f,    0.01f,  1.0f,  10.0f },
    { ParameterIDs::chorusDelayLeftMs,               "MicroPitch Left Delay",              Kind::floatValue,   Tree::internal,  false, 1.0f,    50.0f,    0.1f,   0.5f,  10.0f },
    { ParameterIDs::chorusDelayRightMs,              "MicroPitch Right Delay",             Kind::floatValue,   Tree::internal,  false, 1.0f,    50.0f,    0.1f,   0.5f,  20.0f },
    { ParameterIDs::chorusRampLeftMs,                "MicroPitch Left Ramp Excursion",     Kind::floatValue,   Tree::internal,  false, 1.0f,    80.0f,    0.1f,   0.5f,  15.0f },
    { ParameterIDs::chorusRampRightMs,               "MicroPitch Right Ramp Excursion",    Kind::floatValue,   Tree::internal,  false, 1.0f,    80.0f,    0.1f,   0.5f,  30.0f },
    { ParameterIDs::chorusCorrelation,               "MicroPitch Source Correlation",      Kind::floatValue,   Tree::internal,  false, -1.0f,   1.0f,     0.001f, 1.0f,  0.0f },
    { ParameterIDs::chorusGainDb,                    "MicroPitch Gain",                    Kind::floatValue,   Tree::internal,  false, -18.0f,  12.0f,    0.1f,   1.0f,  0.6f },
    { ParameterIDs::chorusPan,                       "MicroPitch Stereo Placement",        Kind::floatValue,   Tree::internal,  false, -1.0f,   1.0f,     0.001f, 1.0f,  0.0f },
    { ParameterIDs::bypass,                          "Bypass",                             Kind::switchValue,  Tree::host,      false, 0, 0, 0, 0,                               0.0f },
};

// 69 = 4 host-only rows + 1 shared row + 64 internal rows; adding or removing a row without
// updating this count stops the build.
static_assert (std::size (parameterRows) == 69);

// Builds one parameter from a row and hands ownership to the caller. Each call makes a new object,
// so the shared row gives separate objects in the two layouts.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row)
{
    // The same ID string serves in both trees, so the shared row is saved under one key in each.
    const juce::ParameterID id { row.id, parameterVersionHint };
    // Only the float rows have a range of their own: switches and the choice bring theirs.
    const auto range = [&] { return juce::NormalisableRange<float> { row.minimum, row.maximum, row.interval, row.skew }; };
    // Switch defaults are stored as floats, and anything at 0.5 or above counts as on: 1.0 gives
    // true and 0.0 gives false.
    const bool defaultOn = row.defaultValue >= 0.5f;

    // Every Kind value returns inside this switch; the code after it runs only for a value outside
    // the enum.
    switch (row.kind)
    {
        case Kind::floatValue:
            // Host-visible float rows keep the framework's default automation behaviour.
            if (row.automatable)
                return std::make_unique<juce::AudioParameterFloat> (id, row.name, range(), row.defaultValue);
            // Example: Auto Gain Strength becomes an unautomated float over 0 to 100 in steps of
            // 1, with default 100.
            return std::make_unique<UnautomatedFloatParameter> (id, row.name, range(), row.defaultValue);

        case Kind::switchValue:
            // Only the Wet Only row takes this branch in the current table.
            if (row.automatable)
                return std::make_unique<juce::AudioParameterBool> (id, row.name, defaultOn);
            // Bypass and the stage on/off switches land here; inputAutoGainEnabled, for instance,
            // starts on because its stored default is 1.0.
            return std::make_unique<UnautomatedBoolParameter> (id, row.name, defaultOn);

        case Kind::choiceValue:
            // A choice row marked automatable would stop debug builds here and would still get the
            // unautomated class.
            jassert (! row.automatable);
            // The five generator names are the choice's items in index order. The row's float
            // default is truncated to an index, so 1.0 selects the second name.
            return std::make_unique<UnautomatedChoiceParameter> (id, row.name,
                                                                 juce::StringArray { "Soft Rectifier", "Biased Tube", "Diode Pair",
                                                                                     "Triode Bend", "Legacy Asym" },
                                                                 (int) row.defaultValue);
    }

    // Reached only if row.kind holds a value outside the three enumerators: debug builds stop here
    // and release builds return an empty pointer.
    jassertfalse;
    return {};
}
} // namespace

// internalTree false gives the host layout and true gives the internal one. Each call builds fresh
// objects, so the two layouts never share a parameter object.
juce::AudioProcessorValueTreeState::ParameterLayout AudioProcessor::createParameterLayout (bool internalTree)
{
    // The whole list is built for either layout, then cut: both trees see identical objects
    // for microPitchMacro, made twice.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> all;
    // Reserved to the full row count, because every row is built before the filter below runs.
    all.reserve (std::size (parameterRows));
    // makeParameter is called in table order, so all[i] always matches parameterRows[i]; the
    // filter below depends on this.
    for (const auto& row : parameterRows)
        all.push_back (makeParameter (row));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // An index loop rather than a range-for, because each row's tree is looked up by the same
    // index.
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto tree = parameterRows[i].tree;
        // For the host layout, rows marked host or both are kept; for the internal layout, rows
        // marked internal or both are kept.
        const bool keep = tree == Tree::both || tree == (internalTree ? Tree::internal : Tree::host);
        // Kept parameters move into the layout in table order. The others stay in all and are
        // destroyed when the function returns.
        if (keep)
            layout.add (std::move (all[i]));
    }
    return layout;
}
