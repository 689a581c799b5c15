#include "support/EditorWindow.h"

#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

#include <optional>
#include <vector>

namespace
{
using nimbtest::ScopedXErrorHandler;
using nimbtest::ScopedConfigHome;
using nimbtest::ShownEditor;
using Access = EditorTestAccess;

constexpr double period = 1.0 / 30.0;
constexpr double startTime = 100.0;

// A shown editor whose frame tick only the test drives, with a time base of its own.
class FrameTick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (errorHandler.getDisplay() == nullptr)
            GTEST_SKIP() << "No X display; run under xvfb-run.";

        editor.emplace (processor);
        ASSERT_TRUE ((*editor)->isShowing());
        Access::stopFrameCallback (**editor);
    }

    CompactAudioProcessorEditor& ed() { return **editor; }

    // True when the tick was processed (it became the time of the last processed update).
    bool tick (double t)
    {
        ed().handleVBlank (t);
        return Access::lastFrameTime (ed()) == t;
    }

    // One processed update: at the grid's next point (the first at startTime), or later.
    void update (double lateBy = 0.0)
    {
        const auto due = Access::nextFrameTime (ed());
        ASSERT_TRUE (tick ((due == 0.0 ? startTime : due) + lateBy));
    }

    void updates (int n)
    {
        for (int i = 0; i < n; ++i)
            update();
    }

    // A peak at startTime, then the level `thenDb` at a tick 1.5 periods late, which moves the
    // grid half a period off startTime + k/30: no later update lands on the 2 s boundary of the
    // hold, where rounding alone would decide between "held" and "falling".
    void peakThenOffsetGrid (float peakDb, float thenDb)
    {
        processor.outputLevelDb = peakDb;
        update();
        processor.outputLevelDb = thenDb;
        update (1.5 * period);
    }

    ScopedXErrorHandler errorHandler;
    ScopedConfigHome settings;
    AudioProcessor processor;
    std::optional<ShownEditor> editor;
};

// A field built like the editor's and fed by the test: what the editor's field must match.
struct ReferenceField
{
    explicit ReferenceField (const SparkleComponent& like) : field (Palette {})
    {
        field.setBounds (like.getBounds());
        field.setVisible (true);
    }

    SparkleComponent field;
};

void expectSameField (const SparkleComponent& actual, const SparkleComponent& expected)
{
    EXPECT_FLOAT_EQ (actual.getSmoothedIntensity(), expected.getSmoothedIntensity());
    EXPECT_FLOAT_EQ (actual.getSpawnAccumulator(), expected.getSpawnAccumulator());
    EXPECT_EQ (actual.getNumLiveParticles(), expected.getNumLiveParticles());

    for (size_t i = 0; i < actual.getParticles().size(); ++i)
    {
        EXPECT_FLOAT_EQ (actual.getParticles()[i].x, expected.getParticles()[i].x) << "particle " << i;
        EXPECT_FLOAT_EQ (actual.getParticles()[i].y, expected.getParticles()[i].y) << "particle " << i;
    }
}

//==============================================================================
TEST_F (FrameTick, DisplayRatesAreThrottledToThirtyUpdatesASecond)
{
    struct Case
    {
        double displayHz;
        int minGap, maxGap;   // display ticks from one processed tick to the next
    };

    const Case cases[] = {
        { 60.0, 2, 2 },     // every second tick
        { 144.0, 4, 5 },    // about one in five
    };

    auto base = startTime;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayHz);
        base += 100.0;   // each case starts well after the last
        const auto numTicks = (int) (2.0 * c.displayHz);       // two seconds
        std::vector<int> processed;

        for (int i = 0; i < numTicks; ++i)
            if (tick (base + i / c.displayHz))
                processed.push_back (i);

        ASSERT_FALSE (processed.empty());
        EXPECT_EQ (processed.front(), 0);
        EXPECT_NEAR ((double) processed.size(), 60.0, 1.0);

        for (size_t k = 1; k < processed.size(); ++k)
        {
            EXPECT_GE (processed[k] - processed[k - 1], c.minGap) << "at tick " << processed[k];
            EXPECT_LE (processed[k] - processed[k - 1], c.maxGap) << "at tick " << processed[k];
        }
    }
}

TEST_F (FrameTick, LateTickRestartsTheGridFromItself)
{
    for (int i = 0; i < 10; ++i)
        tick (startTime + i / 60.0);

    // The grid's next point was startTime + 10/60; this tick comes 100 ms after it.
    const auto late = startTime + 10.0 / 60.0 + 0.1;
    ASSERT_TRUE (tick (late));
    EXPECT_NEAR (Access::nextFrameTime (ed()), late + period, 1.0e-9);

    EXPECT_FALSE (tick (late + 1.0 / 60.0));
    EXPECT_TRUE (tick (late + 2.0 / 60.0));

    // A tick late by less than one period keeps the grid.
    const auto due = Access::nextFrameTime (ed());
    ASSERT_TRUE (tick (due + 0.5 * period));
    EXPECT_NEAR (Access::nextFrameTime (ed()), due + period, 1.0e-9);
}

TEST_F (FrameTick, FirstUpdateAfterShowingAgainStepsOnePeriod)
{
    auto& field = Access::sparkle (ed());
    ReferenceField reference (field);
    nimbtest::setRawValue (processor.parameters, ParameterIDs::nimbAmount, 1.0f);
    nimbtest::setRawValue (processor.parameters, ParameterIDs::microPitchMacro, 50.0f);
    processor.inputLevelDb = -12.0f;

    const auto stereo = nimbtest::rawValue (processor.parameters, ParameterIDs::microPitchMacro) * 0.01f;
    ASSERT_TRUE (tick (startTime));
    reference.field.advance ((float) period, -12.0f, 1.0f, stereo);

    ed().setVisible (false);
    EXPECT_FALSE (tick (startTime + 5.0));
    EXPECT_EQ (Access::lastFrameTime (ed()), 0.0);
    EXPECT_EQ (Access::nextFrameTime (ed()), 0.0);

    // Ten seconds later: not a step of ten seconds (nor the field's own 50 ms limit).
    ed().setVisible (true);
    ASSERT_TRUE (tick (startTime + 10.0));
    reference.field.advance ((float) period, -12.0f, 1.0f, stereo);

    expectSameField (field, reference.field);
}

TEST_F (FrameTick, FieldFollowsInputAmountAndStereoAndRestsWhileBypassed)
{
    auto& field = Access::sparkle (ed());
    ReferenceField reference (field);

    struct Step
    {
        float inputDb, amount, stereoPercent;
        bool bypassed;
    };

    const Step steps[] = {
        { -12.0f, 1.0f, 80.0f, false }, { -12.0f, 1.0f, 80.0f, false }, { -30.0f, 0.4f, 10.0f, false },
        { -6.0f, 1.0f, 100.0f, true },  { -6.0f, 1.0f, 100.0f, true },  { -6.0f, 0.7f, 0.0f, false },
    };

    for (const auto& step : steps)
    {
        processor.inputLevelDb = step.inputDb;
        processor.hostBypassed = step.bypassed;
        nimbtest::setRawValue (processor.parameters, ParameterIDs::nimbAmount, step.amount);
        nimbtest::setRawValue (processor.parameters, ParameterIDs::microPitchMacro, step.stereoPercent);

        for (int i = 0; i < 15; ++i)
        {
            update();
            // The raw values as stored, after their trip through the normalised range.
            const auto amount = nimbtest::rawValue (processor.parameters, ParameterIDs::nimbAmount);
            const auto stereo = nimbtest::rawValue (processor.parameters, ParameterIDs::microPitchMacro) * 0.01f;
            reference.field.advance ((float) period, step.bypassed ? -100.0f : step.inputDb,
                                     step.bypassed ? 0.0f : amount, stereo);
        }

        expectSameField (field, reference.field);
    }

    EXPECT_GT (field.getNumLiveParticles(), 0);
}

//==============================================================================
TEST_F (FrameTick, OutputPeakHoldsTwoSecondsThenFallsToTheLevel)
{
    peakThenOffsetGrid (-6.0f, -20.0f);
    updates (27);

    // Updates after the -6 dB peak (the nth at (n + 1.5) / 30 s), and the hold expected then:
    // the 59th is the first more than 2 s after the peak, and each update takes 0.5 dB.
    const std::pair<int, float> checkpoints[] = {
        { 28, -6.0f }, { 58, -6.0f }, { 59, -6.5f }, { 63, -8.5f }, { 73, -13.5f },
        { 85, -19.5f }, { 86, -20.0f }, { 120, -20.0f },
    };

    int done = 28;

    for (const auto& [after, expectedDb] : checkpoints)
    {
        updates (after - done);
        done = after;
        EXPECT_NEAR (Access::outputPeakHoldDb (ed()), expectedDb, 0.01f) << after << " updates after the peak";
        EXPECT_EQ (Access::outputMeter (ed()).channel.peakHoldDb, Access::outputPeakHoldDb (ed()));
        EXPECT_EQ (Access::outputMeter (ed()).channel.levelDb, -20.0f);
        EXPECT_EQ (Access::outputMeter (ed()).channel.secondaryDb, -100.0f);
    }

    EXPECT_FLOAT_EQ (Access::outputMeter (ed()).maxLevelDb, -6.0f);
}

TEST_F (FrameTick, EqualLevelRefreshesTheHold)
{
    peakThenOffsetGrid (-6.0f, -6.0f);
    updates (42);   // the level meets the hold exactly until 1.48 s
    processor.outputLevelDb = -20.0f;
    updates (55);   // 1.83 s after the last refresh (3.3 s after the peak)

    EXPECT_FLOAT_EQ (Access::outputPeakHoldDb (ed()), -6.0f);

    updates (12);
    EXPECT_LT (Access::outputPeakHoldDb (ed()), -6.0f);
}

TEST_F (FrameTick, PlayStartResetsTheHoldAndTheMetersPeaks)
{
    auto& meter = Access::outputMeter (ed());
    processor.outputLevelDb = -6.0f;
    updates (15);
    ASSERT_FLOAT_EQ (meter.maxLevelDb, -6.0f);

    processor.outputLevelDb = -30.0f;
    processor.hostPlaying = true;
    update();

    EXPECT_FLOAT_EQ (Access::outputPeakHoldDb (ed()), -30.0f);
    EXPECT_FLOAT_EQ (meter.maxLevelDb, -30.0f);
    EXPECT_FLOAT_EQ (meter.channel.peakHoldDb, -30.0f);

    // Still playing: no new start, so a lower level leaves the hold where it is.
    processor.outputLevelDb = -40.0f;
    updates (15);
    EXPECT_FLOAT_EQ (Access::outputPeakHoldDb (ed()), -30.0f);
    EXPECT_FLOAT_EQ (meter.maxLevelDb, -30.0f);

    // Stop, then start again.
    processor.hostPlaying = false;
    update();
    processor.hostPlaying = true;
    update();
    EXPECT_FLOAT_EQ (Access::outputPeakHoldDb (ed()), -40.0f);
    EXPECT_FLOAT_EQ (meter.maxLevelDb, -40.0f);
}

//==============================================================================
TEST_F (FrameTick, BypassVeilFollowsTheHostAndLetsClicksThrough)
{
    auto& overlay = Access::hostBypassOverlay (ed());
    auto& knob = Access::amountKnob (ed());
    ASSERT_FALSE (overlay.isVisible());

    processor.hostBypassed = true;
    ASSERT_TRUE (tick (startTime));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), ed().getLocalBounds());

    // Above every control, the open menu included.
    ed().setMenuVisible (true);
    const auto overlayIndex = ed().getIndexOfChildComponent (&overlay);
    EXPECT_GT (overlayIndex, ed().getIndexOfChildComponent (&Access::menu (ed())));
    EXPECT_GT (overlayIndex, ed().getIndexOfChildComponent (&knob));
    ed().setMenuVisible (false);

    // A press on the knob through the veil starts a gesture on the amount parameter.
    nimbtest::GestureCounter gestures (*processor.parameters.getParameter (ParameterIDs::nimbAmount));
    auto* peer = ed().getPeer();
    ASSERT_NE (peer, nullptr);
    const auto knobCentre = ed().getLocalPoint (&knob, knob.getCentre());
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, knobCentre,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    EXPECT_EQ (gestures.begins, 1);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, knobCentre, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);
    EXPECT_EQ (gestures.ends, 1);

    // Unchanged state, skipped ticks: nothing moves.
    EXPECT_FALSE (tick (startTime + 0.5 * period));
    EXPECT_TRUE (overlay.isVisible());

    processor.hostBypassed = false;
    EXPECT_FALSE (tick (startTime + 0.9 * period));
    EXPECT_TRUE (overlay.isVisible());
    ASSERT_TRUE (tick (startTime + period));
    EXPECT_FALSE (overlay.isVisible());
}
} // namespace
