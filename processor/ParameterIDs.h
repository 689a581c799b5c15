#pragma once

// Every parameter ID, written once. The layout, the processor, the stages, the editor and the
// tests all name parameters through these constants, so a typo is a compile error rather than a
// parameter silently read as its default.
namespace ParameterIDs
{
// Host-visible, in the order the host lists them.
inline constexpr const char* nimbAmount = "nimbAmount";
inline constexpr const char* microPitchMacro = "microPitchMacro";
inline constexpr const char* wetOnly = "wetOnly";
inline constexpr const char* outputTrimDb = "outputTrimDb";
inline constexpr const char* bypass = "bypass";
} // namespace ParameterIDs
