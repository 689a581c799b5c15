/*
 * Names every plug-in parameter by a string constant: the five host-visible IDs first, then the
 * tuning IDs that go into the internal tree. These strings are the keys the parameter layout
 * registers and that the processor uses to fetch raw values. Each constant must therefore match
 * exactly one row of the layout's table. Changing a string changes the key under which that
 * parameter is saved and looked up.
 */
#pragma once

// Every parameter ID, written once. The layout, the processor, the stages, the editor and the
// tests all name parameters through these constants, so a typo is a compile error rather than a
// parameter silently read as its default.
namespace ParameterIDs
{
// Host-visible, in the order the host lists them.
inline constexpr const char* nimbAmount = "nimbAmount";
// This parameter is registered in both trees. Users move the host copy, and before the stages run
// the processor copies its value into the internal copy on every wet-chain pass.
inline constexpr const char* microPitchMacro = "microPitchMacro";
// Read as a switch: at 0.5 or above, the dry signal is dropped from the mix.
inline constexpr const char* wetOnly = "wetOnly";
// Converted with decibelsToGain and ramped by the output smoother; its range is -12 to 12 dB,
// default 0.
inline constexpr const char* outputTrimDb = "outputTrimDb";
// Made non-automatable and returned by getBypassParameter; at 0.5 or above, the processor skips
// the wet chain and leaves the buffer as it came.
inline constexpr const char* bypass = "bypass";

// The internal tuning tree (which also holds a copy of microPitchMacro), in layout order.
inline constexpr const char* autoGainStrength = "autoGainStrength";
// The processor reads both auto-gain values each block and hands them to the compensator: strength
// as a percentage scaled by 0.01, and the maximum compensation in dB.
inline constexpr const char* autoGainMaxCompensationDb = "autoGainMaxCompensationDb";
// Input auto-gain settings; the processor reads none of them by name, because the input auto-gain
// stage is handed the whole internal tree.
inline constexpr const char* inputAutoGainEnabled = "inputAutoGainEnabled";
inline constexpr const char* inputAutoGainTargetDb = "inputAutoGainTargetDb";
inline constexpr const char* inputAutoGainWindowMs = "inputAutoGainWindowMs";
inline constexpr const char* inputAutoGainAttackMs = "inputAutoGainAttackMs";
inline constexpr const char* inputAutoGainReleaseMs = "inputAutoGainReleaseMs";
inline constexpr const char* inputAutoGainMaxBoostDb = "inputAutoGainMaxBoostDb";
inline constexpr const char* inputAutoGainMaxAttenuationDb = "inputAutoGainMaxAttenuationDb";
inline constexpr const char* inputAutoGainFreezeThresholdDb = "inputAutoGainFreezeThresholdDb";
// The processor clamps this to at least 20 Hz and at most its sample-rate limit before it rebuilds
// the wet high-pass.
inline constexpr const char* wetLowcutHz = "wetLowcutHz";
inline constexpr const char* lowShelfFreqHz = "lowShelfFreqHz";
inline constexpr const char* lowShelfEnabled = "lowShelfEnabled";
inline constexpr const char* lowShelfGainDb = "lowShelfGainDb";
inline constexpr const char* lowShelfQ = "lowShelfQ";
inline constexpr const char* eq1FreqHz = "eq1FreqHz";
inline constexpr const char* eq1Enabled = "eq1Enabled";
inline constexpr const char* eq1GainDb = "eq1GainDb";
inline constexpr const char* eq1Q = "eq1Q";
inline constexpr const char* eq2FreqHz = "eq2FreqHz";
inline constexpr const char* eq2Enabled = "eq2Enabled";
inline constexpr const char* eq2GainDb = "eq2GainDb";
inline constexpr const char* eq2Q = "eq2Q";
// Of the exciter's settings, the processor reads only axEnabled itself; the rest reach the exciter
// through the internal tree it is handed.
inline constexpr const char* axAmount = "axAmount";
inline constexpr const char* axEnabled = "axEnabled";
inline constexpr const char* axInputCalibrationDb = "axInputCalibrationDb";
inline constexpr const char* axPreHighpassHz = "axPreHighpassHz";
inline constexpr const char* axTone = "axTone";
inline constexpr const char* axGeneratorMode = "axGeneratorMode";
inline constexpr const char* axAirFreqHz = "axAirFreqHz";
inline constexpr const char* axAirGainDb = "axAirGainDb";
inline constexpr const char* axLimiterThresholdDb = "axLimiterThresholdDb";
inline constexpr const char* axSaturationDriveDb = "axSaturationDriveDb";
inline constexpr const char* axSaturationShape = "axSaturationShape";
inline constexpr const char* axPostLowcutHz = "axPostLowcutHz";
inline constexpr const char* axOutputDb = "axOutputDb";
// The six pre de-esser IDs and the six post de-esser IDs are bound in the same field order:
// enabled, frequency, range, Q, threshold, ratio.
inline constexpr const char* preDeEsserEnabled = "preDeEsserEnabled";
inline constexpr const char* preDeEsserFreqHz = "preDeEsserFreqHz";
inline constexpr const char* preDeEsserRangeDb = "preDeEsserRangeDb";
inline constexpr const char* preDeEsserQ = "preDeEsserQ";
inline constexpr const char* preDeEsserThresholdDb = "preDeEsserThresholdDb";
inline constexpr const char* preDeEsserRatio = "preDeEsserRatio";
inline constexpr const char* postDeEsserEnabled = "postDeEsserEnabled";
inline constexpr const char* postDeEsserFreqHz = "postDeEsserFreqHz";
inline constexpr const char* postDeEsserRangeDb = "postDeEsserRangeDb";
inline constexpr const char* postDeEsserQ = "postDeEsserQ";
inline constexpr const char* postDeEsserThresholdDb = "postDeEsserThresholdDb";
inline constexpr const char* postDeEsserRatio = "postDeEsserRatio";
// Read as a switch that decides whether the doubler runs at all in a block.
inline constexpr const char* chorusEnabled = "chorusEnabled";
// The plateau and chorus values are never read by name in the processor; they reach the doubler
// through the internal tree.
inline constexpr const char* microPitchMixPlateauStart = "microPitchMixPlateauStart";
inline constexpr const char* microPitchMixPlateauEnd = "microPitchMixPlateauEnd";
inline constexpr const char* microPitchMixPlateauHeight = "microPitchMixPlateauHeight";
inline constexpr const char* microPitchWidthPlateauStart = "microPitchWidthPlateauStart";
inline constexpr const char* microPitchWidthPlateauEnd = "microPitchWidthPlateauEnd";
inline constexpr const char* microPitchWidthPlateauHeight = "microPitchWidthPlateauHeight";
inline constexpr const char* chorusPitchLeftCents = "chorusPitchLeftCents";
inline constexpr const char* chorusPitchRightCents = "chorusPitchRightCents";
inline constexpr const char* chorusDelayLeftMs = "chorusDelayLeftMs";
inline constexpr const char* chorusDelayRightMs = "chorusDelayRightMs";
inline constexpr const char* chorusRampLeftMs = "chorusRampLeftMs";
inline constexpr const char* chorusRampRightMs = "chorusRampRightMs";
inline constexpr const char* chorusCorrelation = "chorusCorrelation";
inline constexpr const char* chorusGainDb = "chorusGainDb";
inline constexpr const char* chorusPan = "chorusPan";
} // namespace ParameterIDs
