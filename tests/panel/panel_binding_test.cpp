// Knobs and switches bound to the parameters: user gestures write the parameter and inform the
// host; the 50 ms refresh pulls values set elsewhere (MIDI, a loaded state) into the controls
// without running the listeners, and moves the tape, the rollers and the lamp.

#include "panel_support.h"

namespace
{
    // Knob value that a controller setting of 64 out of 127 gives; as a percentage it truncates to
    // 50%.
    constexpr float midValue = 64.0f / 127.0f;

    // Default of each parameter row: rows 0 to 5 are knobs and rows 6 to 10 are switches, as the
    // two parameterised suites split them.
    const float defaults[] { 1.0f, 1.0f, midValue, midValue, 1.0f, midValue, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f };

    // Counts listener calls, so a test can show that the refresh moves a knob without running its
    // listeners.
    struct SliderCalls : public juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++calls; }
        int calls = 0;
    };

    // The same count for switches.
    struct ButtonCalls : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++calls; }
        int calls = 0;
    };

    // Truncates rather than rounds: 0.999 gives 99%, and midValue (0.5039) gives 50%.
    juce::String percent (float value)
    {
        return juce::String ((int) (value * 100.0f)) + "%";
    }
}

class Binding : public panel::PanelFixture
{
protected:
    // One refresh up front, so every control already shows its parameter when a test starts.
    Binding() { tick(); }

    // Controls are found by the row's text ID; the reference dynamic_cast throws std::bad_cast if
    // that child is not of the expected type.
    juce::Slider& knob (int row) const { return dynamic_cast<juce::Slider&> (child (FxParams[row].textId)); }
    juce::Button& toggle (int row) const { return dynamic_cast<juce::Button&> (child (FxParams[row].textId)); }

    // Centre in the control's own coordinates, which is what the mouse helper takes along with the
    // component.
    juce::Point<float> centreOf (int row) const { return child (FxParams[row].textId).getLocalBounds().toFloat().getCentre(); }

    // A full press, drag and release, so the button is not left down for the gestures that follow.
    void dragKnob (int row, float pixelsDown)
    {
        auto& k = knob (row);
        mouse->press (k, centreOf (row));
        mouse->dragTo (k, centreOf (row) + juce::Point<float> (0.0f, pixelsDown));
        mouse->release (k, centreOf (row) + juce::Point<float> (0.0f, pixelsDown));
    }
};

//==============================================================================
class KnobBinding : public Binding, public ::testing::WithParamInterface<int>
{
};

TEST_P (KnobBinding, DragWritesTheParameterInformsTheHostAndShowsThePercentage)
{
    const auto row = GetParam();
    auto& k = knob (row);
    panel::HostNotifications host (parameter (row));
    // Precondition for the expected value below: the knob starts at the row's default.
    ASSERT_EQ (k.getValue(), (double) defaults[row]);

    mouse->press (k, centreOf (row));
    // The checks below run with the button still down, so the bubble is open mid-drag.
    mouse->dragTo (k, centreOf (row) + juce::Point<float> (0.0f, 32.0f));

    // The test expects 32 pixels down to take 0.25 off: row 0 goes from 1.0 to 0.75, and row 2
    // from 0.5039 to 0.2539.
    const auto expected = (float) ((double) defaults[row] - 0.25);
    EXPECT_NEAR (parameter (row).getValue(), expected, 1.0e-6f);
    EXPECT_EQ (parameter (row).getValue(), (float) k.getValue());
    // At least one, since a drag may report several intermediate values.
    EXPECT_GE (host.count, 1);
    EXPECT_EQ (host.lastValue, parameter (row).getValue());

    auto* bubble = k.getCurrentPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), mainWindow);
    // The bubble text is the truncated percentage of the new value.
    EXPECT_EQ (k.getTextFromValue (k.getValue()), percent (parameter (row).getValue()));

    mouse->release (k, centreOf (row) + juce::Point<float> (0.0f, 32.0f));
    // A plain drag closes the bubble at once on release, unlike an Alt-click.
    EXPECT_EQ (k.getCurrentPopupDisplay(), nullptr);
}

TEST_P (KnobBinding, DoubleClickReturnsToTheDefault)
{
    const auto row = GetParam();
    auto& k = knob (row);
    // Moved off the default first, since a double-click on the default sends nothing; the tick
    // makes the knob show 0.1.
    parameter (row).setValue (0.1f);
    tick();

    panel::HostNotifications host (parameter (row));
    mouse->doubleClick (k, centreOf (row));

    EXPECT_EQ (parameter (row).getValue(), defaults[row]);
    EXPECT_EQ (host.count, 1);
    EXPECT_EQ (host.lastValue, defaults[row]);
    // The suffix ends at the default's percentage, for example 50% for row 2, rather than 10%.
    EXPECT_EQ (k.getTextValueSuffix(), percent (defaults[row]));
    EXPECT_TRUE (k.isDoubleClickReturnEnabled());
    EXPECT_EQ (k.getDoubleClickReturnValue(), (double) defaults[row]);
}

TEST_P (KnobBinding, DoubleClickOnTheDefaultSendsNothing)
{
    const auto row = GetParam();
    panel::HostNotifications host (parameter (row));
    mouse->doubleClick (knob (row), centreOf (row));

    // With no change there is no notification at all.
    EXPECT_EQ (parameter (row).getValue(), defaults[row]);
    EXPECT_EQ (host.count, 0);
}

INSTANTIATE_TEST_SUITE_P (Panel, KnobBinding, ::testing::Range (0, 6),
                          [] (const auto& testInfo) { return juce::String (FxParams[testInfo.param].textId).toStdString(); });

class SwitchBinding : public Binding, public ::testing::WithParamInterface<int>
{
};

TEST_P (SwitchBinding, ClickFlipsTheParameterAndInformsTheHostOnce)
{
    const auto row = GetParam();
    panel::HostNotifications host (parameter (row));
    // Switch defaults are 0 or 1, so the flip is the other end.
    const auto flipped = defaults[row] > 0.0f ? 0.0f : 1.0f;

    mouse->click (toggle (row));

    EXPECT_EQ (parameter (row).getValue(), flipped);
    EXPECT_EQ (host.count, 1);
    EXPECT_EQ (host.lastValue, flipped);
    EXPECT_EQ (toggle (row).getToggleState(), flipped > 0.0f);
}

// Rows 6 to 10, the switches.
INSTANTIATE_TEST_SUITE_P (Panel, SwitchBinding, ::testing::Range (6, 11),
                          [] (const auto& testInfo) { return juce::String (FxParams[testInfo.param].textId).toStdString(); });

//==============================================================================
TEST_F (Binding, AltClickSetsTheDoubleClickValue)
{
    // 0.9 is far from the default, so the Alt-click visibly moves the knob.
    parameter (2).setValue (0.9f);
    tick();
    panel::HostNotifications host (parameter (2));

    mouse->click (knob (2), centreOf (2), panel::Mouse::altLeft());

    // The float of 64/127, which is midValue written out: an Alt-click lands on the double-click
    // value, shown as 50%.
    EXPECT_EQ (parameter (2).getValue(), 0.503937006f);
    EXPECT_EQ (host.count, 1);
    EXPECT_EQ (knob (2).getTextValueSuffix(), "50%");
}

TEST_F (Binding, AltClickShowsTheBubbleUntilShortlyAfterTheRelease)
{
    parameter (2).setValue (0.9f);
    tick();

    // The pointer first enters the knob, then the press carries the Alt modifier.
    mouse->pointAt (knob (2), centreOf (2));
    mouse->press (knob (2), centreOf (2), panel::Mouse::altLeft());
    auto* bubble = knob (2).getCurrentPopupDisplay();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), mainWindow);
    EXPECT_EQ (knob (2).getTextFromValue (knob (2).getValue()), "50%");

    mouse->release (knob (2), centreOf (2));
    // Still open right at the release; it closes only some time after.
    EXPECT_NE (knob (2).getCurrentPopupDisplay(), nullptr) << "at the release";
    panel::waitFor ([this] { return knob (2).getCurrentPopupDisplay() == nullptr; });
    EXPECT_EQ (knob (2).getCurrentPopupDisplay(), nullptr);
}

TEST_F (Binding, WheelStepsShowTheBubbleUntilTwoSecondsAfterTheLast)
{
    auto& tone = knob (4);
    // Each wheel notch down takes 0.15 off the tone knob's default of 1.0.
    const std::pair<double, const char*> steps[] { { 0.85, "85%" }, { 0.70, "70%" } };
    mouse->pointAt (tone, centreOf (4));

    // Each step comes 1000 ms after the one before, while its bubble shows. A stall of the message
    // loop longer than the bubble's time spoils a take; the steps then start again from the default.
    const auto bubbleAfterOneSecond = [&tone]
    {
        const auto stepped = panel::now();
        // The wait ends when the bubble closes or when 1000 ms have passed, whichever comes first.
        panel::waitFor ([&] { return tone.getCurrentPopupDisplay() == nullptr || panel::now() - stepped >= 1000; });
        const auto shown = tone.getCurrentPopupDisplay() != nullptr;
        const auto elapsed = panel::now() - stepped;
        // The bubble may be gone only if the wait itself overran 1000 ms; otherwise it closed too
        // soon.
        EXPECT_TRUE (shown || elapsed >= 1000) << "the bubble went " << elapsed << " ms after a step";
        return shown;
    };

    // Several takes may run, all within three times the usual wait.
    const auto takesDeadline = panel::now() + 3 * panel::deadlineMs;
    auto spoilt = true;

    while (spoilt && panel::now() < takesDeadline)
    {
        // Each take restarts from the default and waits out any bubble left by a spoilt take, so
        // the first notch gives 0.85 again.
        parameter (4).setValue (1.0f);
        tick();
        panel::waitFor ([&tone] { return tone.getCurrentPopupDisplay() == nullptr; });
        spoilt = false;

        for (const auto& [value, text] : steps)
        {
            // One notch down.
            mouse->wheel (tone, centreOf (4), -1.0f);
            EXPECT_NEAR (parameter (4).getValue(), value, 1.0e-6);

            auto* bubble = tone.getCurrentPopupDisplay();
            ASSERT_NE (bubble, nullptr) << text;
            EXPECT_EQ (bubble->getParentComponent(), mainWindow);
            EXPECT_EQ (tone.getTextFromValue (tone.getValue()), text);

            // A bubble gone after 1000 ms means a stall cut the take short, so another take
            // starts.
            if (! bubbleAfterOneSecond())
            {
                spoilt = true;
                break;
            }
        }
    }

    ASSERT_FALSE (spoilt) << "every take was spoilt by a stall";
    // This check comes 1000 ms after the last step: the bubble is still shown, and then it must
    // close.
    ASSERT_NE (tone.getCurrentPopupDisplay(), nullptr) << "1000 ms after the last step";
    panel::waitFor ([&tone] { return tone.getCurrentPopupDisplay() == nullptr; });
    EXPECT_EQ (tone.getCurrentPopupDisplay(), nullptr) << "after the last step";
}

TEST_F (Binding, NoGestureTellsTheHostOfADragAClickOrAWheelStep)
{
    std::vector<std::unique_ptr<panel::HostNotifications>> hosts;

    for (int row = 0; row < numFxParams; ++row)
        hosts.push_back (std::make_unique<panel::HostNotifications> (parameter (row)));

    // Rows 1 and 2 are moved off their defaults so that the double-click and the Alt-click change
    // them and count.
    parameter (1).setValue (0.2f);
    parameter (2).setValue (0.9f);
    tick();

    // Five actions, each changing a value: a drag, a double-click, an Alt-click, a wheel notch and
    // a switch click.
    dragKnob (0, 20.0f);
    mouse->doubleClick (knob (1), centreOf (1));
    mouse->click (knob (2), centreOf (2), panel::Mouse::altLeft());
    mouse->pointAt (knob (3), centreOf (3));
    mouse->wheel (knob (3), centreOf (3), -1.0f);
    mouse->click (toggle (6));

    int changes = 0;

    for (const auto& host : hosts)
    {
        // Values are reported, but no gesture begin or end is ever sent.
        EXPECT_EQ (host->gestures, 0);
        changes += host->count;
    }

    // At least one change for each action above; the drag may add more.
    EXPECT_GE (changes, 5);
}

TEST_F (Binding, HoveringShowsNoBubble)
{
    for (int row = 0; row < 6; ++row)
    {
        mouse->pointAt (knob (row), centreOf (row));
        mouse->dragTo (knob (row), centreOf (row));
        mouse->dragTo (knob (row), centreOf (row) + juce::Point<float> (3.0f, 3.0f));
        // Posted messages are run, so a bubble shown asynchronously would have appeared by now.
        panel::deliverPostedMessages();
        EXPECT_EQ (knob (row).getCurrentPopupDisplay(), nullptr) << row;
    }
}

TEST_F (Binding, SuffixIsTheTruncatedPercentageOfTheParameterAtPress)
{
    // Consecutive texts differ, so the inequality check after each refresh means something; values
    // out of range come out as 0% and 100%.
    const std::pair<float, const char*> cases[] { { 0.29f, "29%" },    { 0.999f, "99%" },  { 1.0f, "100%" },   { 0.005f, "0%" },
                                                  { 1.0e20f, "100%" }, { -1.0e20f, "0%" }, { 3.0e38f, "100%" } };

    for (const auto& [value, text] : cases)
    {
        parameter (2).setValue (value);
        tick();
        // The refresh moves the knob but keeps the suffix from the previous press, which differs
        // from this case's text.
        EXPECT_NE (knob (2).getTextValueSuffix(), text) << "the refresh must not touch the suffix";

        mouse->press (knob (2), centreOf (2));
        EXPECT_EQ (knob (2).getTextValueSuffix(), text);
        // The text ignores the value asked for and shows only the suffix.
        EXPECT_EQ (knob (2).getTextFromValue (0.0), text);
        mouse->release (knob (2), centreOf (2));
    }
}

TEST_F (Binding, SuffixAtBindingComesFromTheParameter)
{
    // Binding sets each suffix from the default, for example 100% for row 0 and 50% for row 2.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ (knob (row).getTextValueSuffix(), percent (defaults[row]));
}

TEST_F (Binding, ControlWhoseIdMatchesNoRowWritesNothing)
{
    std::vector<std::unique_ptr<panel::HostNotifications>> hosts;

    for (int row = 0; row < numFxParams; ++row)
        hosts.push_back (std::make_unique<panel::HostNotifications> (parameter (row)));

    auto& swell = knob (2);
    auto& head1 = toggle (6);
    // IDs that match no row: the test expects the controls to keep working while no parameter row
    // receives a write.
    swell.setComponentID ("pot_xyz");
    head1.setComponentID ("btn_hd9");

    mouse->press (swell, swell.getLocalBounds().toFloat().getCentre());
    mouse->dragTo (swell, swell.getLocalBounds().toFloat().getCentre() + juce::Point<float> (0.0f, 40.0f));
    mouse->release (swell, swell.getLocalBounds().toFloat().getCentre() + juce::Point<float> (0.0f, 40.0f));
    mouse->click (head1);

    // The swell knob moved off midValue and the switch turned on, yet every parameter keeps its
    // default and no host saw a change.
    EXPECT_NE (swell.getValue(), (double) midValue);
    EXPECT_TRUE (head1.getToggleState());

    for (int row = 0; row < numFxParams; ++row)
    {
        EXPECT_EQ (parameter (row).getValue(), defaults[row]);
        EXPECT_EQ (hosts[(size_t) row]->count, 0);
    }
}

//==============================================================================
TEST_F (Binding, MidiControllerMovesItsControlWithinOneTickWithoutListeners)
{
    SliderCalls swellCalls;
    ButtonCalls headCalls;
    knob (2).addListener (&swellCalls);
    toggle (6).addListener (&headCalls);
    panel::HostNotifications host (parameter (2));

    // One block of silence with two controller messages at sample 0 on channel 1; the test expects
    // controller 7 to set row 2 to 100/127 and controller 12 to turn on row 6.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 12, 127), 0);
    processor->processBlock (audio, midi);

    const auto swell = parameter (2).getValue();
    ASSERT_EQ (swell, 100.0f / 127.0f);
    // The MIDI write itself notifies the host once; the count must still be 1 after the refresh.
    ASSERT_EQ (host.count, 1);

    // Within one refresh both controls follow, with no listener calls.
    tick();

    EXPECT_EQ (knob (2).getValue(), (double) swell);
    EXPECT_TRUE (toggle (6).getToggleState());
    EXPECT_EQ (swellCalls.calls, 0);
    EXPECT_EQ (headCalls.calls, 0);
    EXPECT_EQ (host.count, 1);
    // The suffix stays at the bound 50%, not 78%, since refreshes leave it alone.
    EXPECT_EQ (knob (2).getTextValueSuffix(), "50%");

    knob (2).removeListener (&swellCalls);
    toggle (6).removeListener (&headCalls);
}

TEST_F (Binding, LoadedStateReachesEveryControlWithoutNotifications)
{
    // A separate processor, used only to produce the saved state.
    SpoolwarpAudioProcessor source;
    // Every value differs from its row's default, so each check shows that the load arrived.
    const float loaded[] { 0.25f, 0.5f, 0.75f, 0.125f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f };

    for (int row = 0; row < numFxParams; ++row)
        source.params[row]->setValue (loaded[row]);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    // The watchers are attached to this processor before the load, so any notification from the
    // load would be counted.
    std::vector<std::unique_ptr<panel::HostNotifications>> hosts;

    for (int row = 0; row < numFxParams; ++row)
        hosts.push_back (std::make_unique<panel::HostNotifications> (parameter (row)));

    processor->setStateInformation (state.getData(), (int) state.getSize());
    tick();

    for (int row = 0; row < numFxParams; ++row)
    {
        SCOPED_TRACE (FxParams[row].textId);
        EXPECT_EQ (hosts[(size_t) row]->count, 0);

        // Knobs compare their value; switches are on for any positive value.
        if (row < 6)
            EXPECT_EQ (knob (row).getValue(), (double) loaded[row]);
        else
            EXPECT_EQ (toggle (row).getToggleState(), loaded[row] > 0.0f);
    }
}

TEST_F (Binding, SwitchFollowsAnyPositiveValueAndAClickThenWritesZero)
{
    // Anything above zero, however small, turns the switch on; zero and negative values do not.
    const std::pair<float, bool> cases[] { { 0.5f, true }, { 1.0e-6f, true }, { 0.0f, false }, { -1.0f, false } };

    for (const auto& [value, on] : cases)
    {
        parameter (7).setValue (value);
        tick();
        EXPECT_EQ (toggle (7).getToggleState(), on) << value;
    }

    // A click on a switch holding 0.5 writes 0, not one minus the value.
    parameter (7).setValue (0.5f);
    tick();
    mouse->click (toggle (7));
    EXPECT_EQ (parameter (7).getValue(), 0.0f);
}

TEST_F (Binding, KnobParameterAboveOneSitsAtTheEndStop)
{
    // Moved to 0.2 first, so that going to 2.0 is a change the refresh must show, from a knob not
    // already at the end.
    parameter (0).setValue (0.2f);
    tick();
    parameter (0).setValue (2.0f);
    tick();

    EXPECT_EQ (knob (0).getValue(), 1.0);
    // The parameter reads back clamped to 1.0.
    EXPECT_EQ (parameter (0).getValue(), 1.0f);
    // The knob strip has 97 frames, and frame 96, the last, is the end stop.
    EXPECT_TRUE (panel::showsFrame (knob (0), panel::embedded ("knob_png"), 97, 96));
}

TEST_F (Binding, LampIsLitForAnyPositiveDelayValue)
{
    const auto lampStrip = panel::embedded ("lamp_png");
    // The lamp strip has two frames, 0 dark and 1 lit; the cases alternate, so each tick changes
    // the frame.
    const std::pair<float, int> cases[] { { 1.0f, 1 }, { 0.0f, 0 }, { 0.001f, 1 }, { -1.0f, 0 }, { 0.5f, 1 } };

    for (const auto& [value, frame] : cases)
    {
        parameter (10).setValue (value);
        tick();
        EXPECT_TRUE (panel::showsFrame (image (panel::lampIndex), lampStrip, 2, frame)) << value;
    }
}

TEST_F (Binding, TapeAndRollersFollowTheTapePosition)
{
    const auto tapeStrip = panel::embedded ("tape_png");
    const auto rollerStrip = panel::embedded ("roller_png");
    // The tape position is set on the engine directly, with no audio run, and the refresh reads
    // it.
    auto& dsp = *processor->engine->dsp;
    const auto length = dsp.tapeLength;

    // Frames for the 49-frame and 25-frame strips: length minus 1 gives 47 and 23, not the last
    // frames, and half the length gives 24 and 12, so the frame is rounded down; the last case
    // returns to 0 to show the frames move back.
    const std::tuple<std::uint64_t, int, int> cases[] { { 0, 0, 0 }, { length - 1, 47, 23 }, { length / 2, 24, 12 }, { 0, 0, 0 } };

    for (const auto& [position, tapeFrame, rollerFrame] : cases)
    {
        SCOPED_TRACE ("tape position " + std::to_string (position));
        dsp.tapePos = position;
        tick();

        EXPECT_TRUE (panel::showsFrame (image (panel::tapeIndex), tapeStrip, 49, tapeFrame));
        EXPECT_TRUE (panel::showsFrame (image (panel::rollerTopIndex), rollerStrip, 25, rollerFrame));
        EXPECT_TRUE (panel::showsFrame (image (panel::rollerBottomIndex), rollerStrip, 25, rollerFrame));
    }
}
