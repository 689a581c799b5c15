/*
 * Loads the built VST3 bundle at NIMB_VST3_BUNDLE through JUCE's VST3 hosting and checks it only
 * through what a host sees. HostTest gives each case a fresh instance at 48 kHz with 512-sample
 * blocks and releases its resources afterwards. Those cases check the description, the program
 * list, the published parameters, the accepted layouts, a state round trip, bit-exact bypass and
 * finite output. The HostEditor cases need an X display and run inside a ScopedSettingsFolder and
 * a ScopedXErrorHandler. An AudioThread keeps calling processBlock while openWindow opens and
 * closes editors and pumps the message loop.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/MessagePump.h"
#include "../support/ScopedSettingsFolder.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

// The SDK's interface headers are not written for this project's warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <thread>

// Everything here goes through the built .vst3 bundle and JUCE's VST3 hosting, the way a DAW
// sees the plug-in: no project header is included.
namespace
{
// The rate and maximum block size used both to create each instance and for prepareToPlay.
constexpr double sampleRateHz = 48000.0;
constexpr int blockSizeSamples = 512;

// Records a non-fatal failure and returns null when the bundle holds zero or several descriptions,
// or when instantiation fails. Callers must ASSERT_NE before use.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, NIMB_VST3_BUNDLE);
    if (found.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << NIMB_VST3_BUNDLE << ", found " << found.size();
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRateHz, blockSizeSamples, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate: " << error;
    return instance;
}

// Compares names truncated to 100 characters. The null result for no match lets tests assert that
// a parameter is absent.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Seeded, so each block can be reproduced. nextFloat lies in [0, 1), so samples lie in [-0.8,
// 0.8); for example, 0.5 maps to 0.0.
juce::AudioBuffer<float> makeNoise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
    return buffer;
}

// Compares raw bytes, so 0.0 and -0.0 count as different. Only the shape of a is read, so callers
// pass equal-shaped buffers.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override
    {
        // Guards the case where SetUp's assertion failed and left plugin null.
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // Stays empty; the plug-in reports that it accepts no MIDI.
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (HostTest, DescribesItselfAsAnEffect)
{
    // Scans the bundle again so the description fields themselves can be checked.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, NIMB_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Quorvant Nimb");
    EXPECT_EQ (found[0]->manufacturerName, "Quorvant");
    EXPECT_FALSE (found[0]->isInstrument);
    EXPECT_EQ (plugin->getName(), "Quorvant Nimb");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

// The framework's hosting lists no programs for a single one, so this asks the plug-in's own
// unit information, where a host or validator reads the program list.
TEST_F (HostTest, PublishesOneProgramNamedAfterThePlugIn)
{
    // The visitor stores the IComponent only when the instance is a VST3 client; otherwise
    // component stays null and the assertion fails.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    plugin->getExtensions (finder);
    auto* component = finder.component;
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // On success queryInterface hands back a counted reference, given up by the release at the
    // end.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    // String128 holds UTF-16 code units, reinterpreted as JUCE's UTF-16 character type to build
    // the string.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Quorvant Nimb");
    units->release();
}

TEST_F (HostTest, PublishesOnlyTheFiveHostParameters)
{
    const juce::StringArray expectedNames { "Mix", "Stereo", "Wet Only", "Output Gain", "Bypass" };
    const auto& parameters = plugin->getParameters();
    // Order matters: names are compared index by index.
    ASSERT_EQ (parameters.size(), expectedNames.size());

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), expectedNames[i]);

    // Internal tuning parameters must not be visible to the host.
    for (const auto* tuning : { "Wet Lowcut", "AX Generator", "EQ 1 Gain", "MicroPitch Gain" })
        EXPECT_EQ (parameterNamed (*plugin, tuning), nullptr) << tuning;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, parameterNamed (*plugin, "Bypass"));
    // The host bypass parameter is published but not automatable, while Mix is automatable.
    EXPECT_FALSE (bypass->isAutomatable());
    EXPECT_TRUE (parameterNamed (*plugin, "Mix")->isAutomatable());
}

TEST_F (HostTest, AcceptsTheMonoAndStereoLayoutsOnly)
{
    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    };
    // Mono to mono, mono to stereo and stereo to stereo are accepted. Narrowing stereo to mono,
    // surround, and widening to four channels are rejected.
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " to " << c.output.getDescription();
    }
}

TEST_F (HostTest, StateSavedFromOneInstanceRestoresIntoAnother)
{
    // Normalised values chosen to differ from a fresh instance's values, which the loop over
    // second checks before restoring.
    const std::pair<const char*, float> settings[] = { { "Mix", 0.625f }, { "Stereo", 0.8f }, { "Wet Only", 1.0f },
                                                       { "Output Gain", 0.25f }, { "Bypass", 1.0f } };
    for (const auto& [name, value] : settings)
        parameterNamed (*plugin, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    for (const auto& [name, value] : settings)
        ASSERT_NE (parameterNamed (*second, name)->getValue(), value) << name;

    second->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [name, value] : settings)
        EXPECT_NEAR (parameterNamed (*second, name)->getValue(), value, 1.0e-3f) << name;

    // The internal tree travels inside the same blob: saving again gives the same bytes.
    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    // MemoryBlock equality compares contents byte for byte.
    EXPECT_EQ (resaved, state);
}

TEST_F (HostTest, BypassPassesTheBlockThroughBitForBit)
{
    // Bypass is set before prepareToPlay, so even the first block is processed bypassed.
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (sampleRateHz, blockSizeSamples);

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = makeNoise (2, blockSizeSamples, block);
        const auto original = buffer;
        plugin->processBlock (buffer, midi);
        EXPECT_TRUE (bitIdentical (buffer, original)) << "block " << block;
    }
}

TEST_F (HostTest, ProcessedNoiseStaysFinite)
{
    parameterNamed (*plugin, "Mix")->setValueNotifyingHost (1.0f);
    parameterNamed (*plugin, "Stereo")->setValueNotifyingHost (1.0f);
    parameterNamed (*plugin, "Output Gain")->setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (sampleRateHz, blockSizeSamples);

    // 200 blocks of 512 samples is about 2.1 s of audio at 48 kHz. The ASSERT stops at the first
    // non-finite sample instead of reporting thousands.
    for (int block = 0; block < 200; ++block)
    {
        auto buffer = makeNoise (2, blockSizeSamples, 100 + block);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;
    }
}

namespace
{
// Without a window manager the X server refuses some window properties the framework sets, and
// Xlib's default handler ends the process on the first error. A host installs its own handler;
// so does this test, for the library the framework loads, while its windows exist.
class ScopedXErrorHandler
{
public:
    using Handler = int (*) (void*, void*);

    // Xlib is loaded at run time instead of linked. If the library or symbol is missing, nothing
    // is installed and the destructor does nothing. void* stands in for the Xlib parameter types.
    ScopedXErrorHandler()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY);
        if (library != nullptr)
            setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (library, "XSetErrorHandler"));
        if (setHandler != nullptr)
            previous = setHandler (&ignore);
    }

    ~ScopedXErrorHandler()
    {
        // The previous handler is put back before dlclose, because setHandler points into the
        // library being closed.
        if (setHandler != nullptr)
            setHandler (previous);
        if (library != nullptr)
            dlclose (library);
    }

private:
    // Returning instead of exiting lets the process continue after an X error.
    static int ignore (void*, void*) { return 0; }

    void* library = nullptr;
    Handler (*setHandler) (Handler) = nullptr;
    Handler previous = nullptr;
};

// Processes noise on a thread of its own, as a host's audio thread does, until destroyed.
class AudioThread
{
public:
    // prepareToPlay runs on the constructing thread before the audio thread starts, so
    // processBlock never runs unprepared.
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.prepareToPlay (sampleRateHz, blockSizeSamples);
        thread = std::thread ([this]
        {
            juce::MidiBuffer midi;
            // One buffer is processed in place over and over; after the first pass its input is
            // the plug-in's own previous output.
            auto buffer = makeNoise (2, blockSizeSamples, 7);
            while (! stop.load())
            {
                plugin.processBlock (buffer, midi);
                // Atomic because the test thread reads it to show that audio actually ran.
                ++blocks;
                // A 512-sample block lasts about 10.7 ms at 48 kHz, so this pace runs several
                // times faster than real time.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    ~AudioThread()
    {
        // The loop sees stop after its current block, and join waits for it. The tests declare
        // this object after the plug-in, so it is joined before the plug-in is destroyed.
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::thread thread;
};

std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& plugin)
{
    // createEditor may return null; callers assert on the result.
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditor());
    if (window == nullptr)
        return {};

    window->setTopLeftPosition (0, 0);
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    // Waits up to 2000 ms for the window to show, then pumps a further 100 ms so messages queued
    // by showing are handled before sizes are read.
    nimbtest::pumpUntil ([&] { return window->isShowing(); }, 2000);
    nimbtest::pumpFor (100);
    return window;
}
} // namespace

// The window the host gets is the plug-in's own: it opens at its default size, follows a host
// resize, remembers it for the next window, and closes cleanly while audio runs.
TEST (HostEditor, OpensResizesAndClosesWhileAudioRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    nimbtest::ScopedSettingsFolder settings;
    // Installed before the plug-in loads. Locals are destroyed in reverse order, so the handler
    // outlives every window, the audio thread and the plug-in.
    ScopedXErrorHandler xErrors;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin);

    {
        auto window = openWindow (*plugin);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getWidth(), 800);
        EXPECT_EQ (window->getHeight(), 572);

        // Stands in for a host resize; the 200 ms pump lets it take effect before the size is
        // read.
        window->setSize (1000, 715);
        nimbtest::pumpFor (200);
        EXPECT_EQ (window->getWidth(), 1000);
        EXPECT_EQ (window->getHeight(), 715);
    }
    // The first window was destroyed at the end of the scope; pumping lets its close messages run
    // before reopening.
    nimbtest::pumpFor (50);

    // A generic editor would neither open at 800 x 572 nor reopen at the size left behind.
    auto reopened = openWindow (*plugin);
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getWidth(), 1000);
    EXPECT_EQ (reopened->getHeight(), 715);
    reopened.reset();
    nimbtest::pumpFor (50);

    // Shows that audio kept being processed during all the window work.
    EXPECT_GT (audio.blocks.load(), 0);
}

// Many windows in a row while the audio thread processes and the host automates every
// automatable parameter: no crash, no window left behind.
TEST (HostEditor, ManyWindowsOpenAndCloseWhileTheHostAutomates)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    nimbtest::ScopedSettingsFolder settings;
    ScopedXErrorHandler xErrors;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    AudioThread audio (*plugin);

    // A separate flag from the audio thread's, stopped and joined before the final checks and
    // before the plug-in is destroyed.
    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        juce::Random random (3);
        const auto parameters = plugin->getParameters();

        while (! stop)
        {
            // Picks from all parameters and skips any that are not automatable, such as Bypass.
            auto* parameter = parameters[random.nextInt (parameters.size())];

            if (parameter->isAutomatable())
                parameter->setValueNotifyingHost (random.nextFloat());

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Counted before any window opens, so a window left behind shows as a difference at the end.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    constexpr int numCycles = 12;

    for (int cycle = 0; cycle < numCycles; ++cycle)
    {
        auto window = openWindow (*plugin);
        ASSERT_NE (window, nullptr);
        // Keeps each window open for 0, 100 or 200 ms in turn; for example, cycle 4 gives 4 % 3 *
        // 100 = 100.
        nimbtest::pumpFor (cycle % 3 * 100);
        window.reset();
        nimbtest::pumpFor (20);
    }

    stop = true;
    automation.join();

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    // More blocks than cycles shows audio was not stalled for the whole run.
    EXPECT_GT (audio.blocks.load(), numCycles);
}
