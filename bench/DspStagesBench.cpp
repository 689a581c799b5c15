#include "BenchSupport.h"

#include "dsp/AxExciter.h"
#include "dsp/DeEsser.h"
#include "dsp/EqSection.h"
#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

// The de-esser, the equaliser and the AX exciter on their own, at 48 kHz stereo with the
// parameter defaults, as the wet chain runs them. ns_per_frame is nanoseconds per stereo
// frame, the copy of each noise block into the work buffer included.
namespace
{
juce::dsp::ProcessSpec specFor (const benchmark::State& state)
{
    return { bench::sampleRate, (juce::uint32) state.range (0), (juce::uint32) bench::channels };
}

/** A stage that reads its settings from the processor's parameter tree. */
template <typename Stage>
void timeTreeStage (benchmark::State& state)
{
    AudioProcessor processor;
    Stage stage;
    stage.prepare (specFor (state));
    const juce::ScopedNoDenormals noDenormals;
    bench::timeBlocks (state, bench::makeNoiseSource(),
                       [&] (auto& block) { stage.process (block, processor.internalParameters); });
}

void DeEsser_ProcessBlock (benchmark::State& state)
{
    DeEsser deEsser;
    deEsser.prepare (specFor (state));
    const juce::ScopedNoDenormals noDenormals;

    bench::timeBlocks (state, bench::makeNoiseSource(), [&] (auto& block)
    {
        // What applyDeEsserParameters writes before every block (the pre de-esser's defaults).
        deEsser.enabled = true;
        deEsser.frequencyHz = 8000.0f;
        deEsser.rangeDb = -8.0f;
        deEsser.q = 0.5f;
        deEsser.thresholdDb = -10.0f;
        deEsser.ratio = 6.0f;
        deEsser.setAttackMs (1.0f);
        deEsser.setReleaseMs (10.0f);
        deEsser.relativeToFullBand = true;

        deEsser.process (block);
    });
}

void EqSection_ProcessBlock (benchmark::State& state) { timeTreeStage<EqSection> (state); }
void AxExciter_ProcessBlock (benchmark::State& state) { timeTreeStage<AxExciter> (state); }

// The AX exciter while its drive keeps moving: every block starts a new ramp, so the shaping
// steps all five smoothers per sample and the generator curve runs on the per-sample path.
void AxExciter_ProcessBlockRamping (benchmark::State& state)
{
    AudioProcessor processor;
    auto* drive = processor.internalParameters.getRawParameterValue (ParameterIDs::axSaturationDriveDb);
    AxExciter ax;
    ax.prepare (specFor (state));
    const juce::ScopedNoDenormals noDenormals;
    bool high = false;

    bench::timeBlocks (state, bench::makeNoiseSource(), [&] (auto& block)
    {
        drive->store ((high = ! high) ? 18.0f : 12.0f);
        ax.process (block, processor.internalParameters);
    });
}
} // namespace

BENCHMARK (DeEsser_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (EqSection_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (AxExciter_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (AxExciter_ProcessBlockRamping)->Arg (64)->Arg (512);
