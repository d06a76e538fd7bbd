// Film-strip widgets: which frame each widget draws, checked on rendered pixels, and how the
// switch reacts to real mouse input.

#include "panel_support.h"

namespace
{
    // A strip whose frames are each filled with their own opaque colour.
    juce::Image numberedStrip (int width, int height, int numFrames)
    {
        // The strip starts fully transparent. Frame k gets the opaque colour (2k, 255 − k, 40 +
        // k), so frame 3 is (6, 252, 43). The green channel differs for every k below 256, so no
        // two frames share a colour. Frame height uses integer division, so 348 rows over 49
        // frames gives 7-row frames.
        juce::Image strip (juce::Image::ARGB, width, height, true);
        juce::Graphics g (strip);
        const auto frameHeight = height / numFrames;

        for (int k = 0; k < numFrames; ++k)
        {
            g.setColour (juce::Colour ((juce::uint8) (2 * k), (juce::uint8) (255 - k), (juce::uint8) (40 + k), (juce::uint8) 255));
            g.fillRect (0, k * frameHeight, width, frameHeight);
        }

        // Rows below the last whole frame turn red, so a widget that draws them matches no frame.
        // When the height divides evenly, this rectangle has zero height and paints nothing.
        g.setColour (juce::Colours::red);
        g.fillRect (0, numFrames * frameHeight, width, height - numFrames * frameHeight);
        return strip;
    }

    // Returns the one frame whose pixels equal the rendering. It returns −1 when no frame matches,
    // and also when several match, which distinct frame colours rule out here.
    int shownFrame (juce::Component& widget, const juce::Image& strip, int numFrames)
    {
        const auto frames = panel::matchingFrames (panel::render (widget), strip, numFrames);
        return frames.size() == 1 ? frames.front() : -1;
    }

    // Compares each pixel exactly, including alpha. An image with no pixels passes.
    bool allPixelsAre (const juce::Image& image, juce::Colour colour)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != colour)
                    return false;

        return true;
    }

    struct ValueAndFrame
    {
        double value;
        int frame;
    };

    // Google Test finds this printer by argument-dependent lookup and uses it to name the
    // parameter in failure output. Nothing calls it directly, hence the attribute.
    [[maybe_unused]] void PrintTo (const ValueAndFrame& v, std::ostream* out)
    {
        *out << "value " << v.value << " -> frame " << v.frame;
    }
}

//==============================================================================
class KnobFrames : public ::testing::TestWithParam<ValueAndFrame>
{
};

// The strip is 97 frames of 85 × 85 (8245 = 97 × 85). The expected frames follow value × 96
// truncated: 0.5 gives 48, 0.999 gives 95.9 and so frame 95, and 1.0 gives 96.
TEST_P (KnobFrames, ValueSelectsFrameOfTheNinetySevenFrameStrip)
{
    const auto strip = numberedStrip (85, 8245, 97);
    ImgRotaryKnob knob (strip, 5);   // the frame count argument is not used
    knob.setBounds (0, 0, 85, 85);
    knob.setValue (GetParam().value, juce::dontSendNotification);

    EXPECT_EQ (shownFrame (knob, strip, 97), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P (Panel, KnobFrames,
                          ::testing::Values (ValueAndFrame { 0.0, 0 }, ValueAndFrame { 0.5, 48 }, ValueAndFrame { 0.999, 95 },
                                             ValueAndFrame { 1.0, 96 }));

// Pins the slider setup the widget is expected to make for itself: drag in either direction, no
// text box, an unstepped 0–1 range and a drag sensitivity of 128.
TEST (Knob, IsAContinuousZeroToOneDragKnobWithoutTextBox)
{
    ImgRotaryKnob knob (numberedStrip (10, 970, 97), 97);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 128);
    EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
    EXPECT_FALSE (knob.getVelocityBasedMode());
}

// The value plays no part in the text: both 0.7 and 0 give the suffix unchanged.
TEST (Knob, ValueTextIsTheSuffixAlone)
{
    ImgRotaryKnob knob (numberedStrip (10, 970, 97), 97);
    knob.setTextValueSuffix ("42%");

    EXPECT_EQ (knob.getTextFromValue (0.7), "42%");
    EXPECT_EQ (knob.getTextFromValue (0.0), "42%");
}

// A null image leaves the rendering transparent, unlike StaticImage, which paints black.
TEST (Knob, InvalidImageDrawsNothing)
{
    ImgRotaryKnob knob (juce::Image(), 97);
    knob.setBounds (0, 0, 12, 12);
    knob.setValue (0.5, juce::dontSendNotification);

    EXPECT_TRUE (allPixelsAre (panel::render (knob), juce::Colours::transparentBlack));
}

//==============================================================================
class StaticImageFrames : public ::testing::TestWithParam<std::tuple<int, float, int>>
{
};

// Each frame is 7 rows and the widget is 20 × 7, so one frame fills it exactly. Expected frames
// follow value × (frames − 1) truncated. For 25 frames, 0.9999959 × 24 ≈ 23.9999 gives 23, so the
// cases also check truncation rather than rounding.
TEST_P (StaticImageFrames, ValueSelectsFrame)
{
    const auto [numFrames, value, frame] = GetParam();
    const auto strip = numberedStrip (20, numFrames * 7, numFrames);
    StaticImage image (strip, numFrames);
    image.setBounds (0, 0, 20, 7);
    image.setValue (value);

    EXPECT_EQ (shownFrame (image, strip, numFrames), frame);
}

INSTANTIATE_TEST_SUITE_P (Panel, StaticImageFrames,
                          ::testing::Values (std::make_tuple (49, 0.0f, 0), std::make_tuple (49, 0.5f, 24),
                                             std::make_tuple (49, 0.99999f, 47), std::make_tuple (49, 1.0f, 48),
                                             std::make_tuple (25, 0.9999959f, 23), std::make_tuple (2, 0.0f, 0),
                                             std::make_tuple (2, 1.0f, 1)));

TEST (StaticImage, ShowsFrameZeroUntilItsFirstValue)
{
    const auto strip = numberedStrip (20, 49 * 7, 49);
    StaticImage image (strip, 49);
    image.setBounds (0, 0, 20, 7);

    EXPECT_EQ (shownFrame (image, strip, 49), 0);
}

TEST (StaticImage, HeightNotAMultipleOfFramesLeavesTheRemainderUnused)
{
    // 49 frames in 348 rows: frames are 7 rows high, the last 5 rows (red) never show.
    const auto strip = numberedStrip (20, 348, 49);
    StaticImage image (strip, 49);
    // The widget is 5 rows taller than a frame. The test expects the frame drawn at natural size
    // in the top 7 rows and the remaining rows left transparent, not stretched and not filled from
    // the red remainder.
    image.setBounds (0, 0, 20, 12);
    image.setValue (1.0f);

    const auto rendered = panel::render (image);
    const auto expected = panel::frameOf (strip, 49, 48);

    EXPECT_EQ (expected.getHeight(), 7);
    EXPECT_TRUE (panel::samePixels (rendered.getClippedImage ({ 0, 0, 20, 7 }), expected));
    EXPECT_TRUE (allPixelsAre (rendered.getClippedImage ({ 0, 7, 20, 5 }), juce::Colours::transparentBlack));
}

// With a null image, the whole bounds come out opaque black.
TEST (StaticImage, InvalidImagePaintsSolidBlack)
{
    StaticImage image (juce::Image(), 3);
    image.setBounds (0, 0, 9, 5);
    image.setValue (0.5f);

    EXPECT_TRUE (allPixelsAre (panel::render (image), juce::Colours::black));
}

//==============================================================================
namespace
{
    // The bounds of the pixels in which two frames of a strip differ.
    juce::Rectangle<int> differingPixels (const juce::Image& strip, int numFrames, int a, int b)
    {
        // Grows the result by a 1 × 1 rectangle for each differing pixel. Identical frames leave
        // it empty. Both frames come from one strip, so they have the same size.
        const auto frameA = panel::frameOf (strip, numFrames, a);
        const auto frameB = panel::frameOf (strip, numFrames, b);
        juce::Rectangle<int> area;

        for (int y = 0; y < frameA.getHeight(); ++y)
            for (int x = 0; x < frameA.getWidth(); ++x)
                if (frameA.getPixelAt (x, y) != frameB.getPixelAt (x, y))
                    area = area.getUnion ({ x, y, 1, 1 });

        return area;
    }

    // Picks the midpoint between a frame's value and the next one, keeping truncation away from
    // frame boundaries. Frame 2 of 4 gives 2.5 / 3 ≈ 0.83, and 0.83 × 3 = 2.5 truncates to 2. For
    // the last frame the value lies above 1: frame 3 of 4 gives 3.5 / 3 ≈ 1.17.
    float valueOfFrame (int frame, int numFrames)
    {
        return ((float) frame + 0.5f) / ((float) numFrames - 1.0f);
    }
}

// The area a frame change repaints: within the picture, holding every pixel that changes, and, for
// a strip whose frames differ in one corner only, no more than the changing pixels' bounds.
TEST (StaticImage, FrameChangeRepaintsWhatChangesWhenDrawnOneToOne)
{
    // The strip has four frames of 40 × 30.
    auto corner = numberedStrip (40, 30 * 4, 4);

    // Every frame becomes the same dark grey. After this, frames differ only in the patch drawn
    // next.
    for (int k = 0; k < 4; ++k)
        corner.clear ({ 0, k * 30, 40, 30 }, juce::Colours::darkgrey);

    // Each frame gets a patch at x 30, y 20 within the frame, 6 rows high and 5 + k columns wide,
    // in a colour of its own.
    for (int k = 0; k < 4; ++k)
        corner.clear ({ 30, k * 30 + 20, 5 + k, 6 }, juce::Colour ((juce::uint8) (60 * k), 10, 200));

    // Each case holds a label, a strip, its frame count, and the frames to change from and to.
    const std::tuple<const char*, juce::Image, int, int, int> cases[] {
        { "corner", corner, 4, 0, 3 },
        { "corner", corner, 4, 2, 1 },
        { "tape", panel::embedded ("tape_png"), 49, 0, 1 },
        { "tape", panel::embedded ("tape_png"), 49, 47, 0 },
        { "roller", panel::embedded ("roller_png"), 25, 23, 0 },
        { "lamp", panel::embedded ("lamp_png"), 2, 0, 1 },
    };

    for (const auto& [name, strip, numFrames, from, to] : cases)
    {
        SCOPED_TRACE (juce::String (name) + " " + juce::String (from) + " -> " + juce::String (to));
        StaticImage image (strip, numFrames);
        // The bounds are one frame at natural size, so the picture is drawn one to one.
        image.setBounds (0, 0, strip.getWidth(), strip.getHeight() / numFrames);
        // Selects the starting frame first, so the next call asks for a frame that is already
        // shown.
        image.selectFrame (valueOfFrame (from, numFrames));

        // Reselecting the shown frame must report an empty area, meaning nothing is repainted.
        EXPECT_TRUE (image.selectFrame (valueOfFrame (from, numFrames)).isEmpty());

        // The returned area must lie inside the widget, cover every pixel that differs between the
        // two frames, and the widget must then render the target frame alone.
        const auto area = image.selectFrame (valueOfFrame (to, numFrames));
        EXPECT_TRUE (image.getLocalBounds().contains (area));
        EXPECT_TRUE (area.contains (differingPixels (strip, numFrames, from, to)));
        EXPECT_TRUE (panel::showsFrame (image, strip, numFrames, to));
    }

    // A fresh widget shows frame 0. The test expects one exact rectangle from moving to frame 2: 6
    // rows high at the corner patch's origin.
    StaticImage image (corner, 4);
    image.setBounds (0, 0, 40, 30);
    EXPECT_EQ (image.selectFrame (valueOfFrame (2, 4)), juce::Rectangle<int> (30, 20, 8, 6));
}

// The parent's scale of 1142 / 879 ≈ 1.30 is not a whole number. At that scale, a frame change is
// expected to report the widget's full local bounds.
TEST (StaticImage, FrameChangeRepaintsTheWholePictureWhenScaled)
{
    const auto strip = panel::embedded ("tape_png");
    juce::Component parent;
    StaticImage image (strip, 49);
    parent.addAndMakeVisible (image);
    image.setBounds (0, 0, 590, 222);
    parent.setTransform (juce::AffineTransform::scale (1142.0f / 879.0f));

    EXPECT_EQ (image.selectFrame (valueOfFrame (3, 49)), image.getLocalBounds());
}

// Sparse pictures are drawn through the part of them that is not transparent; every pixel of the
// frame must still come out.
TEST (StaticImage, SparsePicturesAreDrawnWhole)
{
    // Each case holds a resource name, its frame count and the frame to show. With one frame, the
    // divisor in valueOfFrame is zero, so the value is positive infinity, and frame 0 is the only
    // frame there is.
    const std::tuple<const char*, int, int> cases[] { { "tape_png", 49, 30 }, { "pad_png", 1, 0 }, { "help_png", 1, 0 } };

    for (const auto& [name, numFrames, frame] : cases)
    {
        SCOPED_TRACE (name);
        const auto strip = panel::embedded (name);
        const auto expected = panel::frameOf (strip, numFrames, frame);
        StaticImage image (strip, numFrames);
        // An image's bounds are (0, 0, width, height), so the widget is exactly one frame in size.
        image.setBounds (expected.getBounds());
        image.setValue (valueOfFrame (frame, numFrames));

        // Compares the whole rendering, so transparent pixels must also come out as in the frame.
        EXPECT_TRUE (panel::samePixels (panel::render (image), expected));
    }
}

//==============================================================================
namespace
{
    // Counts each buttonClicked call, which the tests use as the switch's click notifications.
    struct ClickCounter : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    };

    // A switch in a window of its own, clicked through the window's peer.
    struct SwitchFixture : public ::testing::Test
    {
        // The host is 120 × 120 with the switch at (10, 10), sized 41 × 56. That is one frame of
        // the 112-row, two-frame strip.
        SwitchFixture()
        {
            host.setSize (120, 120);
            host.addAndMakeVisible (toggle);
            toggle.setBounds (10, 10, 41, 56);
            toggle.addListener (&counter);
            onDesktop = std::make_unique<panel::OnDesktop> (host);
            mouse = std::make_unique<panel::Mouse> (host);
        }

        // Resets the mouse and then takes the host off the desktop, while the host and switch
        // still exist.
        ~SwitchFixture() override
        {
            mouse.reset();
            onDesktop.reset();
        }

        // Returns −1 when the rendering matches neither frame.
        int frame() { return shownFrame (toggle, strip, 2); }

        // The strip is declared before the switch so that it is initialised first, since the
        // switch's initialiser reads it.
        const juce::Image strip = numberedStrip (41, 112, 2);
        juce::Component host;
        ImgToggleButton toggle { strip, 2 };
        ClickCounter counter;
        std::unique_ptr<panel::OnDesktop> onDesktop;
        std::unique_ptr<panel::Mouse> mouse;
    };
}

TEST_F (SwitchFixture, StartsOffOnFrameZero)
{
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (frame(), 0);
    EXPECT_TRUE (toggle.getClickingTogglesState());
}

// Pressing changes neither state, frame nor click count. Releasing toggles and notifies once. The
// centre click then toggles back and notifies again.
TEST_F (SwitchFixture, ToggleHappensOnReleaseNotOnPress)
{
    const auto centre = toggle.getLocalBounds().toFloat().getCentre();

    mouse->press (toggle, centre);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (frame(), 0);
    EXPECT_EQ (counter.clicks, 0);

    mouse->release (toggle, centre);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (frame(), 1);
    EXPECT_EQ (counter.clicks, 1);

    mouse->click (toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (frame(), 0);
    EXPECT_EQ (counter.clicks, 2);
}

// A right click and a ctrl-left click leave the state alone. Once onRightClick is set, each of
// them calls it once and still neither toggles nor notifies.
TEST_F (SwitchFixture, PopupClicksChangeNothing)
{
    int rightClicks = 0;

    for (auto buttons : { panel::Mouse::right(), panel::Mouse::ctrlLeft() })
    {
        mouse->click (toggle, buttons);
        EXPECT_FALSE (toggle.getToggleState());
        EXPECT_EQ (counter.clicks, 0);
        EXPECT_EQ (frame(), 0);
    }

    toggle.onRightClick = [&rightClicks] { ++rightClicks; };
    mouse->click (toggle, panel::Mouse::right());
    mouse->click (toggle, panel::Mouse::ctrlLeft());

    EXPECT_EQ (rightClicks, 2);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (counter.clicks, 0);
}

// The press is inside the switch, but the drag target and release point are outside its bounds
// (10–51 by 10–66). The test still expects exactly one toggle.
TEST_F (SwitchFixture, PressDraggedOffAndReleasedOutsideTogglesOnce)
{
    mouse->press (toggle, { 20.0f, 28.0f });
    mouse->dragTo (host, { 100.0f, 110.0f });
    mouse->release (host, { 110.0f, 115.0f });

    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_EQ (frame(), 1);
}

// While the button is held, a state set from outside does not change the drawn frame. The release
// then toggles from that new true state to false and counts one click.
TEST_F (SwitchFixture, StateSetWithoutNotificationShowsAtOnceUnlessHeld)
{
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frame(), 1);

    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (frame(), 0);

    const auto centre = toggle.getLocalBounds().toFloat().getCentre();
    mouse->press (toggle, centre);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frame(), 0);

    mouse->release (toggle, centre);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (frame(), 0);
    EXPECT_EQ (counter.clicks, 1);
}

// After each kind of click, every state set from outside shows at once. The raw modifier flags
// label any failure.
TEST_F (SwitchFixture, AfterAnyClickTheFrameFollowsAStateSetFromOutside)
{
    for (auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), panel::Mouse::right(), panel::Mouse::ctrlLeft() })
    {
        mouse->click (toggle, buttons);

        for (const bool on : { true, false, true, false })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            EXPECT_EQ (frame(), on ? 1 : 0) << buttons.getRawFlags();
        }
    }
}

// Keys enter through the host's peer like real key events. Posted messages are delivered before
// checking, since a button may post its click for a key. The state stays on from the single click.
TEST_F (SwitchFixture, TakesNoKeyboardFocusSoNoKeyTogglesIt)
{
    mouse->click (toggle);
    EXPECT_FALSE (toggle.hasKeyboardFocus (false));

    for (const auto& key : { juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') })
        host.getPeer()->handleKeyPress (key);

    panel::deliverPostedMessages();
    EXPECT_FALSE (toggle.hasKeyboardFocus (false));
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (counter.clicks, 1);
}

// A null image draws nothing even with the state on.
TEST (Switch, InvalidImageDrawsNothing)
{
    ImgToggleButton toggle (juce::Image(), 2);
    toggle.setBounds (0, 0, 12, 12);
    toggle.setToggleState (true, juce::dontSendNotification);

    EXPECT_TRUE (allPixelsAre (panel::render (toggle), juce::Colours::transparentBlack));
}
