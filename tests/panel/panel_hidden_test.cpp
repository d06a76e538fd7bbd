// The panel while its window cannot be seen: nothing is drawn, the refresh of the controls goes on,
// and the first frame once the window shows again is current.

#include "panel_support.h"
#include "window_system.h"
#include "x_display.h"

#include "PanelLayout.h"

#include <atomic>
#include <thread>

namespace
{
    // A transparent layer over the whole panel: it is painted in every frame that paints any part of
    // the panel, on whichever thread renders it.
    struct PaintCounter : public juce::Component
    {
        PaintCounter() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }

        std::atomic<int> paints { 0 };
    };

    enum class OutOfSight
    {
        minimised,
        hidden
    };

    constexpr int swellRow = 2;

    struct Hidden : public panel::PanelFixture, public ::testing::WithParamInterface<OutOfSight>
    {
        Hidden()
        {
            mainWindow->addAndMakeVisible (counter);
            counter.setBounds (mainWindow->getLocalBounds());
        }

        ~Hidden() override { mainWindow->removeChildComponent (&counter); }

        void putOutOfSight (bool outOfSight)
        {
            if (GetParam() == OutOfSight::minimised)
                windowSystem.setMinimised (editor->getWindowHandle(), outOfSight);
            else
                editor->setVisible (! outOfSight);
        }

        // The Swell knob as the panel draws it at a value: its frame over the panel's picture.
        static juce::Image swellKnobAt (int frame)
        {
            const auto area = PanelLayout::knobs[swellRow];
            auto expected = panel::embedded ("panel_png").getClippedImage (area).createCopy().convertedToFormat (juce::Image::RGB);
            juce::Graphics g (expected);
            g.drawImageAt (panel::frameOf (panel::embedded ("knob_png"), PanelLayout::knobFrames, frame), 0, 0);
            return expected;
        }

        bool screenShowsSwellKnob (int frame)
        {
            const auto area = child (FxParams[swellRow].textId).getScreenBounds();
            return closeTo (windowSystem.grab (area), swellKnobAt (frame));
        }

        // The renderers may round a blended pixel differently; a knob at another value differs by far more.
        static bool closeTo (const juce::Image& shown, const juce::Image& expected)
        {
            if (shown.getBounds() != expected.getBounds())
                return false;

            for (int y = 0; y < shown.getHeight(); ++y)
            {
                for (int x = 0; x < shown.getWidth(); ++x)
                {
                    const auto a = shown.getPixelAt (x, y);
                    const auto b = expected.getPixelAt (x, y);

                    if (std::abs (a.getRed() - b.getRed()) > 3 || std::abs (a.getGreen() - b.getGreen()) > 3
                        || std::abs (a.getBlue() - b.getBlue()) > 3)
                        return false;
                }
            }

            return true;
        }

        PaintCounter counter;
        panel::WindowSystem windowSystem;
    };
}

TEST_P (Hidden, NothingIsDrawnWhileOutOfSightAndTheFirstFrameBackIsCurrent)
{
    auto& swell = dynamic_cast<juce::Slider&> (child (FxParams[swellRow].textId));
    auto& tape = image (panel::tapeIndex);
    const auto tapeStrip = panel::embedded ("tape_png");
    auto& dsp = *processor->engine->dsp;

    parameter (swellRow).setValue (0.0f);
    ASSERT_TRUE (panel::waitFor ([&] { return screenShowsSwellKnob (0); }));

    putOutOfSight (true);
    parameter (swellRow).setValue (1.0f);
    ASSERT_TRUE (panel::waitFor ([&] { return swell.getValue() >= 1.0; }));
    const auto paintsOnceOutOfSight = counter.paints.load();

    // The refresh goes on: the knobs, switches and tape follow the engine, tick after tick.
    for (const auto tapeFrame : { 12, 24, 36 })
    {
        dsp.tapePos = dsp.tapeLength * (std::uint64_t) tapeFrame / 48 + 1;
        parameter (PanelLayout::delayOnOffRow).setValue (tapeFrame == 24 ? 0.0f : 1.0f);
        ASSERT_TRUE (panel::waitFor ([&] { return panel::showsFrame (tape, tapeStrip, PanelLayout::tapeFrames, tapeFrame); }));
        EXPECT_EQ (dynamic_cast<juce::Button&> (child ("btn_tog")).getToggleState(), tapeFrame != 24);
    }

    EXPECT_EQ (counter.paints.load(), paintsOnceOutOfSight);

    // Back in sight: once the first frame has been painted, no other can be until the message loop
    // runs again, so what the screen then shows is that frame.
    putOutOfSight (false);
    ASSERT_TRUE (panel::waitFor ([&] { return counter.paints.load() > paintsOnceOutOfSight; }));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! screenShowsSwellKnob (PanelLayout::knobFrames - 1) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_TRUE (screenShowsSwellKnob (PanelLayout::knobFrames - 1));
}

INSTANTIATE_TEST_SUITE_P (Panel, Hidden, ::testing::Values (OutOfSight::minimised, OutOfSight::hidden),
                          [] (const auto& param) { return param.param == OutOfSight::minimised ? "minimised" : "hidden"; });

namespace
{
    struct Minimised : public panel::PanelFixture
    {
        panel::WindowSystem windowSystem;
    };
}

// Minimised again just as the render thread has made the context that a restore attached, before
// that thread's first frame completes: it still holds the context when the panel sets it aside.
TEST_F (Minimised, AsTheOpenGLContextStartsRaisesNoXError)
{
    const auto errorsBefore = panel::reportedXErrors();
    auto* window = editor->getWindowHandle();

    // The panel asks whether it can be seen when it has something new to draw: Swell moves each time.
    auto swell = 0.0f;
    const auto swellMoves = [&] { parameter (swellRow).setValue (swell = 1.0f - swell); };

    for (int round = 0; round < 3; ++round)
    {
        windowSystem.setMinimised (window, true);
        swellMoves();
        ASSERT_TRUE (panel::waitFor ([&] { return ! mainWindow->isVisible(); }));

        // No message loop from here on, so the first frame cannot complete; the refresh ticks by hand.
        windowSystem.setMinimised (window, false);
        mainWindow->timerCallback();
        auto* context = juce::OpenGLContext::getContextAttachedTo (*mainWindow);
        ASSERT_NE (context, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (context->getRawContext() == nullptr && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_NE (context->getRawContext(), nullptr) << "the render thread made no context";
        windowSystem.setMinimised (window, true);
        swellMoves();
        mainWindow->timerCallback();
        EXPECT_FALSE (mainWindow->isVisible());

        windowSystem.setMinimised (window, false);
        ASSERT_TRUE (panel::waitFor ([&] { return mainWindow->isVisible(); }));
    }

    EXPECT_EQ (panel::reportedXErrors(), errorsBefore);
}
