// Keys after clicks on the panel: nothing on the panel shows a keyboard focus, so no key may act on
// one of its controls.

#include "panel_support.h"

#include <functional>

namespace
{
    // Keys that a focused knob, switch, button or label would act on, with Tab and Shift+Tab
    // moving the focus on before the others.
    const juce::KeyPress keysToTry[] { juce::KeyPress (juce::KeyPress::tabKey),
                                       juce::KeyPress (juce::KeyPress::returnKey),
                                       juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '),
                                       juce::KeyPress (juce::KeyPress::upKey),
                                       juce::KeyPress (juce::KeyPress::downKey),
                                       juce::KeyPress (juce::KeyPress::leftKey),
                                       juce::KeyPress (juce::KeyPress::rightKey),
                                       juce::KeyPress (juce::KeyPress::pageUpKey),
                                       juce::KeyPress (juce::KeyPress::pageDownKey),
                                       juce::KeyPress (juce::KeyPress::homeKey),
                                       juce::KeyPress (juce::KeyPress::endKey),
                                       juce::KeyPress ('+', {}, '+'),
                                       juce::KeyPress ('-', {}, '-'),
                                       juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0),
                                       juce::KeyPress (juce::KeyPress::returnKey),
                                       juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') };

    // Adds helpers that read or drive the fixture's editor. The struct keeps no state of its own,
    // so each helper can run at any point in the test.
    struct Keys : public panel::PanelFixture
    {
        // Reads every row's parameter in row order. Two reads compare equal only if no key moved
        // any parameter.
        std::vector<float> parameterValues() const
        {
            std::vector<float> values;

            for (int row = 0; row < numFxParams; ++row)
                values.push_back (parameter (row).getValue());

            return values;
        }

        // Each key as the window system delivers it: key down, the key press, key up.
        void pressKeys() const
        {
            // The keys go straight to the editor's peer, the entry the window system itself uses,
            // so they reach whatever the framework treats as focused. This needs the peer that the
            // fixture's OnDesktop created.
            auto* peer = editor->getPeer();

            for (const auto& key : keysToTry)
            {
                peer->handleKeyUpOrDown (true);
                peer->handleKeyPress (key);
                peer->handleKeyUpOrDown (false);
            }
        }

        // The true argument also counts focus held by a part inside a control, not only by the
        // control's own component.
        bool aControlHasTheFocus() const
        {
            for (int row = 0; row < numFxParams; ++row)
                if (child (FxParams[row].textId).hasKeyboardFocus (true))
                    return true;

            return false;
        }

        void dismissMenuAfterRightClick()
        {
            // The probe's action dismisses the menu as soon as it is seen, so the right click goes
            // through the whole menu path and chooses nothing.
            panel::MenuProbe probe ([] (int, const auto&, auto&) { juce::PopupMenu::dismissAllActiveMenus(); });
            mouse->click (*mainWindow, { 40.0f, 40.0f }, panel::Mouse::right());
        }
    };
}

TEST_F (Keys, NoKeyActsOnAControlAfterAnyClickOnThePanel)
{
    struct Click
    {
        juce::String what;
        std::function<void()> perform;
    };

    // Kept as a list so that one loop can run the same key check after every kind of click, with
    // the name going into the failure trace.
    std::vector<Click> clicks;

    for (int row = 0; row < numFxParams; ++row)
        clicks.push_back ({ FxParams[row].textId, [this, row] { mouse->click (child (FxParams[row].textId)); } });

    clicks.push_back ({ "the tape", [this] { mouse->click (childAt (panel::tapeIndex)); } });
    clicks.push_back ({ "the lamp", [this] { mouse->click (childAt (panel::lampIndex)); } });
    clicks.push_back ({ "the sticker", [this] { mouse->click (childAt (panel::stickerIndex)); } });
    clicks.push_back ({ "the bare panel", [this] { mouse->click (*mainWindow, { 40.0f, 40.0f }); } });
    // The nameplate click opens the about box, and the next entry's click closes it, so these two
    // entries must stay in this order.
    clicks.push_back ({ "the nameplate, opening the about box", [this] { mouse->click (*mainWindow, { 380.0f, 440.0f }); } });
    clicks.push_back ({ "the about box, closing it", [this] { mouse->click (childAt (panel::aboutBoxIndex), { 300.0f, 300.0f }); } });
    clicks.push_back ({ "the right button, with the menu dismissed", [this] { dismissMenuAfterRightClick(); } });

    for (const auto& click : clicks)
    {
        SCOPED_TRACE ("after a click on " + click.what.toStdString());
        click.perform();
        // Lets any messages that the click posted land first, so the snapshot and the keys meet
        // the panel in its settled state.
        panel::deliverPostedMessages();

        const auto before = parameterValues();
        pressKeys();
        // Delivers whatever the keys posted before the values are compared.
        panel::deliverPostedMessages();

        EXPECT_EQ (parameterValues(), before);
        EXPECT_FALSE (aControlHasTheFocus());
    }
}
