/*
 * An about panel the size of the front panel. Show fills its label with credits, web site, version
 * and build date, brings the panel to the front and fades it in over fadeMs. A click on the panel
 * or on its label fades it out again; a click in the cornerSize square at the bottom right first
 * calls onCornerClick, if one is set. paint draws the embedded background image, when it decodes,
 * and a dark, nearly opaque box behind the label.
 */
#include "OrqAboutScreen.h"

#include "BinaryData.h"
#include "PanelLayout.h"

namespace
{
    constexpr int fadeMs = 500;
    constexpr int cornerSize = 40;

    // The framework's plain sans-serif font with JUCE 7's metrics, through the calls each version takes.
    juce::Font plainFont (float height)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain)
            .withMetricsKind (juce::TypefaceMetricsKind::legacy);
#else
        return juce::Font (height, juce::Font::plain);
#endif
    }

    juce::String composeText()
    {
        juce::String text;
        text << "\n"
             << "Orq Spoolwarp\n"
             << "For everyone who ever spliced a tape loop by hand\n"
             << "\n"
             << "Code: the Spoolwarp developers\n"
             << "GUI design: the Spoolwarp developers\n"
             << "Special thanks to: the Spoolwarp developers\n"
             << "\n"
             << OrqAboutScreen::webSite << "\n"
             << "Version: " << JucePlugin_VersionString << " - build date: " << juce::Time::getCompilationDate().toString (true, false)
             << " ";
        return text;
    }
}

OrqAboutScreen::OrqAboutScreen()
{
    setBounds (0, 0, PanelLayout::width, PanelLayout::height);
    // paint fills this same rectangle, so the dark box sits exactly behind the label's text.
    textBoxBounds = { 220, 215, 439, 215 };

    versionLabel = std::make_unique<juce::Label> ("lblVersionInfo", "label text");
    addAndMakeVisible (*versionLabel);
    versionLabel->setBounds (textBoxBounds);
    versionLabel->setFont (plainFont (18.0f).withTypefaceStyle ("Regular"));
    versionLabel->setJustificationType (juce::Justification::centred);
    versionLabel->setEditable (false, false, false);
    versionLabel->setColour (juce::Label::textColourId, juce::Colour (0xffe0e0e0));
    // The label's clicks also reach mouseDown, so clicking the text closes the panel too.
    versionLabel->addMouseListener (this, false);
}

OrqAboutScreen::~OrqAboutScreen() = default;

void OrqAboutScreen::Show()
{
    versionLabel->setText (composeText(), juce::dontSendNotification);
    toFront (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMs);
}

void OrqAboutScreen::mouseDown (const juce::MouseEvent& e)
{
    // A click on the label arrives in the label's coordinates, so it is converted before the
    // corner test.
    const auto position = e.getEventRelativeTo (this).getPosition();
    // For a panel of width W and height H, the corner spans x from W - 40 to W and y from H - 40
    // to H.
    const auto corner = getLocalBounds().removeFromRight (cornerSize).removeFromBottom (cornerSize);

    if (corner.contains (position) && onCornerClick != nullptr)
        onCornerClick();

    // Any click fades the panel out, after the corner callback has run.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
}

void OrqAboutScreen::paint (juce::Graphics& g)
{
    const auto background = juce::ImageCache::getFromMemory (BinaryData::about_png, BinaryData::about_pngSize);

    if (background.isValid())
        g.drawImageAt (background, 0, 0);

    // The alpha of 0xf0 lets a little of the background show through the box.
    g.setColour (juce::Colour (0xf0101010));
    g.fillRect (textBoxBounds);
}
