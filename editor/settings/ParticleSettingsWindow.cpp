/*
 * Shows every particle setting as a labelled slider and writes each slider move straight into the
 * particle field's live settings, then invalidates its frames so the next frame uses the new
 * value. Each row comes from rowSpecs and keeps a pointer-to-member to its float, so one loop
 * serves the sliders, refreshSliders and both JSON directions. The JSON file holds a format
 * marker, a version and a "settings" object keyed by the row labels. Import checks every named
 * value against its slider's range in a scratch copy, and only commits when all of them pass.
 */
#include "editor/settings/ParticleSettingsWindow.h"

#include "editor/settings/JsonFiles.h"

#include <cmath>

namespace
{
struct RowSpec
{
    const char* label;   // also the setting's key in the particle file
    // The float this row's slider reads and writes; addRow copies it into the row so later code
    // reaches the value without knowing which setting it is.
    float ParticleSettings::* field;
    // The slider's range and interval; particlesFromJson rejects imported values outside
    // minimum..maximum (Size 0.2 fails because its minimum is 0.25) but does not check them
    // against the step.
    double minimum;
    double maximum;
    double step;
};

// Panel and file order.
const RowSpec rowSpecs[] = {
    { "Density",             &ParticleSettings::density,         0.0,  50.0,  0.5 },
    { "Speed",               &ParticleSettings::speed,           0.0,  3.0,   0.05 },
    { "Size",                &ParticleSettings::size,            0.25, 10.0,  0.05 },
    { "Opacity",             &ParticleSettings::opacity,         0.0,  3.0,   0.05 },
    { "Lifetime (s)",        &ParticleSettings::lifetimeSeconds, 1.0,  12.0,  0.25 },
    { "Ambient activity",    &ParticleSettings::ambientActivity, 0.0,  1.0,   0.01 },
    { "Audio response",      &ParticleSettings::audioResponse,   0.0,  2.0,   0.01 },
    { "Twinkle",             &ParticleSettings::twinkle,         0.0,  0.5,   0.01 },
    { "Green proportion",    &ParticleSettings::greenProportion, 0.0,  1.0,   0.01 },
    { "Stereo spread",       &ParticleSettings::stereoSpread,    0.0,  1.0,   0.01 },
    { "Spawn radius",        &ParticleSettings::spawnRadius,     0.0,  500.0, 1.0 },
    { "Spawn band",          &ParticleSettings::spawnBand,       0.0,  120.0, 1.0 },
    { "Base reach",          &ParticleSettings::baseReach,       1.0,  400.0, 1.0 },
    { "Nimb expansion",      &ParticleSettings::nimbExpansion,   0.0,  600.0, 1.0 },
    { "Wave amplitude",      &ParticleSettings::waveAmplitude,   0.0,  200.0, 1.0 },
    { "Wave frequency (Hz)", &ParticleSettings::waveFrequencyHz, 0.0,  5.0,   0.05 },
};

// Written into every export; an import whose "format" differs is refused, and a file without the
// key is still accepted.
constexpr auto particleFormat = "quorvant-nimb-particles";
// Checked the same way as the format: it must equal the integer 1 when present.
constexpr int particleVersion = 1;

// The copy button shows copiedText after a copy; any slider move or successful import puts
// copyText back.
constexpr auto copyText = "Copy settings";
constexpr auto copiedText = "Copied!";

// Title and messages for the warning box that fileChosen shows.
constexpr auto warningTitle = "Particle JSON";
constexpr auto tooLargeText = "Particle files must be smaller than 64 KB.";
constexpr auto saveFailedText = "Could not save the particle file.";

// Layout, in pixels.
constexpr int margin = 16;
// At the nominal 480x760 size the area inside the margin is 448x728: sixteen rows take 640, then 8
// of gap and 32 for reset and copy, then 8 more, which leaves 40 for export and import; 218 + 12 +
// 218 fills the 448 width.
constexpr int rowHeight = 40;
constexpr int labelWidth = 172;
constexpr int buttonGap = 8;
constexpr int buttonRowHeight = 32;
constexpr int buttonWidth = 218;
constexpr int buttonSpacing = 12;
} // namespace

ParticleSettingsPanel::ParticleSettingsPanel (SparkleComponent& field) : particleField (field)
{
    for (const auto& spec : rowSpecs)
        addRow (spec.label, spec.field, spec.minimum, spec.maximum, spec.step);

    resetButton.onClick = [this]
    {
        // Replaces the whole struct with its defaults, then updates the sliders without
        // notification so onValueChange does not fire once per row; the frames are invalidated
        // once.
        particleField.particleSettings = ParticleSettings {};
        refreshSliders();
        particleField.invalidateFrames();
    };

    copyButton.onClick = [this]
    {
        juce::SystemClipboard::copyTextToClipboard (particlesToJson());
        // Marks the copy as done; addRow's slider callback and particlesFromJson restore the
        // label.
        copyButton.setButtonText (copiedText);
    };

    // false selects export (save mode), true selects import.
    exportButton.onClick = [this] { chooseFile (false); };
    importButton.onClick = [this] { chooseFile (true); };

    for (auto* button : { &resetButton, &copyButton, &exportButton, &importButton })
        addAndMakeVisible (*button);

    // Runs after the rows exist so they are coloured too. setSize comes last, and the layout
    // depends on the rows and buttons it places.
    applyPaletteColours();
    setSize (nominalWidth, nominalHeight);
}

ParticleSettingsPanel::~ParticleSettingsPanel()
{
    setLookAndFeel (nullptr);
}

void ParticleSettingsPanel::addRow (const juce::String& labelText, float ParticleSettings::* field,
                                    double minimum, double maximum, double step)
{
    const auto& palette = currentPalette();
    auto row = std::make_unique<ParticleSettingRow>();
    row->settingField = field;

    row->label.setText (labelText, juce::dontSendNotification);
    row->label.setColour (juce::Label::textColourId, palette.brandDarker);

    auto& slider = row->slider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 24);
    slider.setRange (minimum, maximum, step);
    // Starts from the live value; no notification, so the field is not written back or
    // invalidated.
    slider.setValue (particleField.particleSettings.*field, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, palette.brand);
    slider.setColour (juce::Slider::trackColourId, palette.accent);
    slider.setColour (juce::Slider::textBoxTextColourId, palette.brandDarker);

    // Capturing the slider by reference is only sound because each row lives on the heap behind a
    // unique_ptr, so the slider's address stays fixed when rows reallocates.
    slider.onValueChange = [this, &slider, field]
    {
        // Writes the value in place, puts the copy button's text back and invalidates the field's
        // frames so the change is drawn.
        particleField.particleSettings.*field = (float) slider.getValue();
        copyButton.setButtonText (copyText);
        particleField.invalidateFrames();
    };

    addAndMakeVisible (row->label);
    addAndMakeVisible (slider);
    rows.push_back (std::move (row));
}

void ParticleSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);

    for (auto& row : rows)
    {
        auto strip = area.removeFromTop (rowHeight);
        row->label.setBounds (strip.removeFromLeft (labelWidth));
        row->slider.setBounds (strip);
    }

    area.removeFromTop (buttonGap);
    auto firstButtons = area.removeFromTop (buttonRowHeight);
    resetButton.setBounds (firstButtons.removeFromLeft (buttonWidth));
    firstButtons.removeFromLeft (buttonSpacing);
    copyButton.setBounds (firstButtons);

    area.removeFromTop (buttonGap);
    // The export and import row takes whatever height remains, 40 at the nominal size.
    exportButton.setBounds (area.removeFromLeft (buttonWidth));
    area.removeFromLeft (buttonSpacing);
    importButton.setBounds (area);
}

void ParticleSettingsPanel::refreshSliders()
{
    for (auto& row : rows)
        row->slider.setValue (particleField.particleSettings.*(row->settingField), juce::dontSendNotification);
}

// Sets more colour ids than addRow does (background and text-box colours), so it has to run after
// the rows are built and again whenever the palette changes.
void ParticleSettingsPanel::applyPaletteColours()
{
    applyLookAndFeelColours();

    const auto& palette = currentPalette();

    for (auto& row : rows)
    {
        row->label.setColour (juce::Label::textColourId, palette.brandDarker);

        auto& slider = row->slider;
        slider.setColour (juce::Slider::thumbColourId, palette.brand);
        slider.setColour (juce::Slider::trackColourId, palette.accent);
        slider.setColour (juce::Slider::backgroundColourId, palette.base300);
        slider.setColour (juce::Slider::textBoxTextColourId, palette.brandDarker);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, palette.base100);
        slider.setColour (juce::Slider::textBoxOutlineColourId, palette.base400);
    }

    for (auto* button : { &resetButton, &copyButton, &exportButton, &importButton })
    {
        button->setColour (juce::TextButton::buttonColourId, palette.base300);
        button->setColour (juce::TextButton::textColourOffId, palette.brandDarker);
    }

    repaint();
}

juce::String ParticleSettingsPanel::particlesToJson() const
{
    // Each new DynamicObject goes into a var at once, and that reference-counted var owns it.
    auto* values = new juce::DynamicObject();
    const juce::var settings (values);

    for (const auto& row : rows)
        values->setProperty (row->label.getText(), (double) (particleField.particleSettings.*(row->settingField)));

    auto* file = new juce::DynamicObject();
    const juce::var document (file);
    file->setProperty ("format", particleFormat);
    file->setProperty ("version", particleVersion);
    file->setProperty ("settings", settings);

    // The framework's writer already ends its lines with CR LF.
    return juce::JSON::toString (document);
}

// Validates into a default-constructed candidate and returns the first error text; the live
// settings, the sliders and the button change only after every check has passed.
juce::String ParticleSettingsPanel::particlesFromJson (const juce::String& text)
{
    juce::var parsed;

    if (auto error = qvui::parseJsonDocument (text, parsed); error.isNotEmpty())
        return error;

    auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return "Expected a JSON object.";

    if (object->hasProperty ("format") && object->getProperty ("format").toString() != particleFormat)
        return "Unsupported particle format.";

    if (object->hasProperty ("version") && object->getProperty ("version") != juce::var (particleVersion))
        return "Unsupported particle version.";

    // Without a "settings" key the top-level object is read directly, so a bare {"Speed": 1.5}
    // imports too.
    auto* source = object;

    if (object->hasProperty ("settings"))
    {
        source = object->getProperty ("settings").getDynamicObject();

        if (source == nullptr)
            return "Settings must be a JSON object.";
    }

    // Settings the text does not name return to their defaults.
    ParticleSettings candidate;
    bool foundAny = false;

    for (const auto& row : rows)
    {
        const juce::Identifier key (row->label.getText());

        if (! source->hasProperty (key))
            continue;

        const auto& value = source->getProperty (key);
        // Only JSON numbers count; the string "1.5" or a boolean is reported as invalid rather
        // than converted.
        const auto isNumber = value.isInt() || value.isInt64() || value.isDouble();
        const auto number = isNumber ? (double) value : 0.0;
        const auto range = row->slider.getRange();

        // For example "Twinkle": 0.6 is above its 0.5 maximum and returns "Invalid or out-of-range
        // value: Twinkle"; nothing is applied.
        if (! isNumber || ! std::isfinite (number) || number < range.getStart() || number > range.getEnd())
            return "Invalid or out-of-range value: " + row->label.getText();

        candidate.*(row->settingField) = (float) number;
        foundAny = true;
    }

    // An object with no known key is refused, so unrelated JSON cannot reset every setting to its
    // default.
    if (! foundAny)
        return "No recognised particle settings found.";

    // Commit point: the validated candidate replaces the live settings and the sliders follow it
    // silently.
    particleField.particleSettings = candidate;
    refreshSliders();
    particleField.resized();
    copyButton.setButtonText (copyText);
    return {};
}

void ParticleSettingsPanel::chooseFile (bool import)
{
    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile ("nimb-particles.json");

    qvui::launchJsonFileChooser (fileChooser, import, import ? "Import Nimb particles" : "Export Nimb particles",
                                 initialFile,
                                 [panel = juce::Component::SafePointer<ParticleSettingsPanel> (this), import] (const juce::File& file)
                                 {
                                     fileChosen (panel, import, file);
                                 });
}

juce::String ParticleSettingsPanel::fileChosen (juce::Component::SafePointer<ParticleSettingsPanel> panel, bool import,
                                                const juce::File& file)
{
    // A cancelled dialog delivers the empty File.
    if (panel == nullptr || file == juce::File())
        return {};

    const auto error = import
        ? qvui::importJsonFile (file, tooLargeText, [&panel] (const juce::String& text) { return panel->particlesFromJson (text); })
        : qvui::exportJsonFile (file, panel->particlesToJson(), saveFailedText);

    if (error.isNotEmpty())
        qvui::showWarning (warningTitle, error);

    return error;
}

ParticleSettingsWindow::ParticleSettingsWindow (SparkleComponent& particleField)
    : qvui::SettingsWindow ("Nimb particle settings", std::make_unique<ParticleSettingsPanel> (particleField))
{
    // Shows itself as soon as it is built; the base window does not.
    setVisible (true);
}

ParticleSettingsPanel& ParticleSettingsWindow::getPanel()
{
    // The cast holds because the constructor gave the base a ParticleSettingsPanel as its owned
    // content.
    return *static_cast<ParticleSettingsPanel*> (getContentComponent());
}
