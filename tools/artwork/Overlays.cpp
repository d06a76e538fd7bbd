/*
 * Draws the help overlay and the About image. The help image is a transparent, panel-sized layer:
 * a dark veil, then a leader line from each hint's box to each of its target circles plus any
 * outline, and then every text box in a second pass, so boxes always sit above leaders. Hints form
 * a fixed table of boxes, text lines and targets in panel coordinates, with most target centres
 * taken from the panel layout. The About image blurs an already composed panel, darkens it with a
 * vignette and two faint tape reels, and prints a title over it.
 */
#include "ArtKit.h"

namespace artkit
{

    namespace
    {
        const auto hintPaper = juce::Colour (0xfff4ead0);
        const auto hintInk = juce::Colour (0xff2b2117);
        const auto leaderColour = juce::Colour (0xfff6d77a);

        struct Target
        {
            juce::Point<float> centre;
            // The gap kept between the end of the leader and the target centre.
            float radius;
        };

        struct Hint
        {
            juce::Rectangle<float> box;
            std::vector<juce::String> lines;   // the first one in bold
            std::vector<Target> targets;
            // Empty by default, which makeHelp skips; only the nameplate hint sets it.
            juce::Rectangle<float> outline {};
        };

        Target knobTarget (int index)
        {
            return { layout::knobs[index].bounds.toFloat().getCentre(), 34.0f };
        }

        Target switchTarget (int index)
        {
            return { layout::switches[index].bounds.toFloat().getCentre(), 19.0f };
        }

        std::vector<Hint> hints()
        {
            const Target lamp { layout::lamp.toFloat().getCentre(), 24.0f };
            const Target motor { layout::motorSwitch.toFloat().getCentre(), 26.0f };
            // A fixed point on the tape path, not a layout rectangle.
            const Target tape { { 420.0f, 289.0f }, 9.0f };

            // The last hint has no targets, so only its box is drawn.
            return {
                { { 548.0f, 20.0f, 226.0f, 36.0f }, { "Motor", "starts and stops the tape: no tape, no echo" }, { motor } },
                { { 262.0f, 112.0f, 300.0f, 48.0f },
                  { "Tape loop", "passes the erase (E), record (R) and playback", "heads 1, 2 and 3; it runs while the motor is on" },
                  { tape } },
                { { 36.0f, 312.0f, 232.0f, 36.0f },
                  { "Input Left, Input Right", "level of each input channel" },
                  { knobTarget (0), knobTarget (1) } },
                { { 300.0f, 312.0f, 252.0f, 36.0f },
                  { "Head 1, Head 2, Head 3", "playback heads: short, middle and long echo" },
                  { switchTarget (0), switchTarget (1), switchTarget (2) } },
                { { 560.0f, 312.0f, 150.0f, 36.0f }, { "Swell", "level of the echoes" }, { knobTarget (2) } },
                { { 716.0f, 312.0f, 150.0f, 36.0f }, { "Repeat", "feedback: how long it repeats" }, { knobTarget (3) } },
                { { 560.0f, 594.0f, 150.0f, 36.0f }, { "Tone", "higher is darker repeats" }, { knobTarget (4) } },
                { { 716.0f, 594.0f, 150.0f, 36.0f }, { "Speed", "tape speed: sets the delay" }, { knobTarget (5) } },
                { { 372.0f, 552.0f, 176.0f, 36.0f }, { "Tone Defeat", "on: the Tone filter acts on the repeats" }, { switchTarget (3) } },
                { { 246.0f, 500.0f, 122.0f, 36.0f }, { "Motor lamp", "lit while the tape runs" }, { lamp } },
                { { 404.0f, 468.0f, 196.0f, 36.0f },
                  { "Nameplate", "click it to see About" },
                  {},
                  layout::nameplate.toFloat().expanded (3.0f) },
                { { 30.0f, 548.0f, 316.0f, 72.0f },
                  { "Right-click (or Ctrl-click) anywhere", "for the menu: window size, help, web site, About.",
                    "Double-click a knob to reset it; drag up or right to turn.", "Click anywhere to close this help." },
                  {} },
            };
        }

        juce::Point<float> nearestPointOnBox (juce::Rectangle<float> box, juce::Point<float> towards)
        {
            // x stays 6 units inside the box sides, clear of the 5-unit corner rounding; e.g. the
            // Motor box spans 548 to 774, so a target at x 900 gives x 768.
            return { juce::jlimit (box.getX() + 6.0f, box.getRight() - 6.0f, towards.x),
                     juce::jlimit (box.getY(), box.getBottom(), towards.y) };
        }

        void drawLeader (juce::Graphics& g, juce::Rectangle<float> box, const Target& target)
        {
            const auto from = nearestPointOnBox (box, target.centre);
            // jmax(1) avoids dividing by zero when the nearest box point coincides with the target
            // centre.
            const auto dir = (target.centre - from) / juce::jmax (1.0f, target.centre.getDistanceFrom (from));
            // The line stops at the target circle, not at its centre.
            const auto to = target.centre - dir * target.radius;

            // A wide translucent black stroke under a narrow coloured one gives each leader and
            // circle a dark outline.
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawLine ({ from, to }, 3.2f);
            g.drawEllipse (juce::Rectangle<float> (target.radius * 2.0f, target.radius * 2.0f).withCentre (target.centre), 3.4f);

            g.setColour (leaderColour);
            g.drawLine ({ from, to }, 1.5f);
            g.drawEllipse (juce::Rectangle<float> (target.radius * 2.0f, target.radius * 2.0f).withCentre (target.centre), 1.6f);
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (to));
        }

        void drawBox (juce::Graphics& g, const Hint& hint)
        {
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillRoundedRectangle (hint.box.translated (1.5f, 2.5f), 5.0f);
            g.setColour (hintPaper.withAlpha (0.95f));
            g.fillRoundedRectangle (hint.box, 5.0f);
            g.setColour (leaderColour.darker (0.6f));
            g.drawRoundedRectangle (hint.box.reduced (0.5f), 5.0f, 1.0f);

            // Text starts 4 units down; the bold first line advances 15 and the others 13.5, each
            // in a 14-high slot, so two lines need 4 + 15 + 14 = 33 of a 36-high box, and four
            // lines need 60 of the 72-high one.
            auto y = hint.box.getY() + 4.0f;

            for (size_t i = 0; i < hint.lines.size(); ++i)
            {
                const auto font = i == 0 ? Fonts::sansBold (11.0f) : Fonts::sans (10.0f);
                printText (g, hint.lines[i], { hint.box.getX() + 8.0f, y, hint.box.getWidth() - 12.0f, 14.0f }, font, hintInk,
                           juce::Justification::centredLeft, 0.0f);
                y += i == 0 ? 15.0f : 13.5f;
            }
        }
    }

    juce::Image makeHelp()
    {
        auto help = newArgb (layout::panelWidth, layout::panelHeight);
        juce::Graphics g (help);

        // a light veil so that the hints stand out while the panel stays readable
        g.setColour (juce::Colours::black.withAlpha (0.38f));
        // Rounded corners of 16 on the veil.
        g.fillRoundedRectangle (help.getBounds().toFloat(), 16.0f);

        const auto all = hints();

        for (const auto& hint : all)
        {
            for (const auto& target : hint.targets)
                drawLeader (g, hint.box, target);

            if (! hint.outline.isEmpty())
            {
                g.setColour (juce::Colours::black.withAlpha (0.55f));
                g.drawRoundedRectangle (hint.outline, 8.0f, 3.4f);
                g.setColour (leaderColour);
                g.drawRoundedRectangle (hint.outline, 8.0f, 1.6f);
            }
        }

        // A second pass, so each box covers leaders from every hint, not only its own.
        for (const auto& hint : all)
            drawBox (g, hint);

        return help;
    }

    //==============================================================================
    juce::Image makeAbout (const juce::Image& assembledPanel)
    {
        auto about = assembledPanel.convertedToFormat (juce::Image::ARGB);
        blur (about, 5);

        const juce::Point<float> reels[] = { { 150.0f, 323.0f }, { 729.0f, 323.0f } };

        // darken towards a vignette, the two reels of a tape machine faintly behind the text box
        shade (about, about.getBounds(), 2, [&] (float x, float y)
        {
            // Normalised to -1..1 around (439.5, 323); the vignette alpha is 0.72 at the centre
            // and 0.92 at the middle of each side, and reaches 0.72 + 0.2 * 2 = 1.12 in the
            // corners, clamped to 1.
            const auto nx = (x - 439.5f) / 439.5f, ny = (y - 323.0f) / 323.0f;
            auto c = Rgba { 0.02f, 0.025f, 0.03f, clamp01 (0.72f + 0.2f * (nx * nx + ny * ny)) };

            for (auto reel : reels)
            {
                const auto dx = x - reel.x, dy = y - reel.y;
                const auto rho = std::sqrt (dx * dx + dy * dy);
                const auto phi = std::atan2 (dy, dx);
                // Each reel has a flange ring at radius 118, a tape pack between 34 and 96 with
                // faint ripples, and a hub ring at radius 20.
                const auto flange = 1.0f - smoothstep (0.0f, 1.5f, std::abs (rho - 118.0f));
                const auto pack = rho > 34.0f && rho < 96.0f ? 0.16f + 0.03f * std::sin (rho * 1.7f) : 0.0f;
                const auto hub = 1.0f - smoothstep (0.0f, 1.2f, std::abs (rho - 20.0f));
                float spoke = 0.0f;

                for (int i = 0; i < 3; ++i)
                {
                    // Three spokes 120 degrees apart, turned by 0.3 rad; each is a band about 10
                    // units either side of its axis, from radius 20 out to 110.
                    const auto a = phi - (float) i * juce::MathConstants<float>::twoPi / 3.0f + 0.3f;
                    const auto side = std::abs (rho * std::sin (a));
                    if (rho * std::cos (a) > 20.0f && rho < 110.0f)
                        spoke = juce::jmax (spoke, 1.0f - smoothstep (9.0f, 10.5f, side));
                }

                // The strongest component wins instead of a sum; the pack is cut away under the
                // spokes, which themselves show only faintly at 0.08.
                const auto amount = juce::jmax (juce::jmax (flange * 0.35f, pack * (1.0f - spoke)),
                                                juce::jmax (hub * 0.35f, spoke * 0.08f));
                c = Rgba { 0.55f, 0.36f, 0.22f, amount }.over (c);
            }

            return c;
        });

        juce::Graphics g (about);
        const auto cream = juce::Colour (0xffeae2c8);
        printSpaced (g, "Spoolwarp", 439.5f, 150.0f, Fonts::serifBold (54.0f), 2.0f, cream.withAlpha (0.9f), 0.6f);
        g.setColour (juce::Colour (0xffb3261e));
        // A red rule 239 wide starting at x 320, so it is centred on 439.5, like the text.
        g.fillRoundedRectangle (320.0f, 168.0f, 239.0f, 3.0f, 1.5f);
        printSpaced (g, "TAPE  ECHO", 439.5f, 480.0f, Fonts::sansBold (13.0f), 6.0f, cream.withAlpha (0.7f), 0.6f);
        return about;
    }

}   // namespace artkit
