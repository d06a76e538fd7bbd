// spoolwarp_artwork <output-dir>            writes the eleven panel images and what drew them
// spoolwarp_artwork --preview <output-dir>  also composes them into whole panels for review

#include "ArtKit.h"

#include <gnu/libc-version.h>

namespace
{
    using namespace artkit;

    // Every generated image, filled in by makeArtwork and read by writeAll, compose and
    // writePreviews.
    struct Artwork
    {
        juce::Image panel, about, help, tape, roller, pad, knob, lamp, headSwitch, motorSwitch, sticker;
    };

    bool writeAll (const Artwork& art, const juce::File& dir)
    {
        // The about, lamp and motor switch images are written without alpha: the lamp and motor
        // switch frames start from panel pixels, and the about image from a composed panel.
        const std::pair<const char*, juce::Image> files[] = {
            { "about.png", art.about.convertedToFormat (juce::Image::RGB) },
            { "sticker.png", art.sticker },
            { "help.png", art.help },
            { "panel.png", art.panel },
            { "tape.png", art.tape },
            { "knob.png", art.knob },
            { "lamp.png", art.lamp.convertedToFormat (juce::Image::RGB) },
            { "switch_head.png", art.headSwitch },
            { "pad.png", art.pad },
            { "switch_motor.png", art.motorSwitch.convertedToFormat (juce::Image::RGB) },
            { "roller.png", art.roller },
        };

        // Stops at the first failed write and leaves the files already written in place.
        for (const auto& [name, image] : files)
        {
            if (! writePng (image, dir.getChildFile (name)))
            {
                std::cerr << "cannot write " << dir.getChildFile (name).getFullPathName() << std::endl;
                return false;
            }
        }

        // Other versions of the framework and of the C library's maths draw other pixels: name the pair that drew these.
        const auto madeWith = dir.getChildFile ("artwork-made-with.txt");

        // replaceWithText overwrites any record from an earlier run.
        if (! madeWith.replaceWithText (juce::SystemStats::getJUCEVersion() + ", glibc " + gnu_get_libc_version() + "\n"))
        {
            std::cerr << "cannot write " << madeWith.getFullPathName() << std::endl;
            return false;
        }

        return true;
    }

    /** Draws frame k of an n-frame vertical strip at the given position, as the panel does. */
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int n, int k, juce::Point<int> at)
    {
        FilmStrip (strip, n).drawFrame (g, k, at);
    }

    juce::Image compose (const Artwork& art, float knobValue, bool on, float tapeFraction, bool withHelp)
    {
        // Drawing order sets the stacking: panel, sticker, tape and rollers, pad, lamp, knobs and
        // switches, then the help layer on top.
        auto out = juce::Image (juce::Image::RGB, layout::panelWidth, layout::panelHeight, true);
        juce::Graphics g (out);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (art.panel, 0, 0);
        g.drawImageAt (art.sticker, layout::sticker.getX(), layout::sticker.getY());
        // Frame indices are truncated from the fraction: tapeFraction 0.5 gives tape frame 24 and
        // roller frame 12.
        drawFrame (g, art.tape, PanelLayout::tapeFrames, (int) (48.0f * tapeFraction), layout::tapeWindow.getPosition());
        drawFrame (g, art.roller, PanelLayout::rollerFrames, (int) (24.0f * tapeFraction), layout::rollerTop.getPosition());
        drawFrame (g, art.roller, PanelLayout::rollerFrames, (int) (24.0f * tapeFraction), layout::rollerBottom.getPosition());
        g.drawImageAt (art.pad, layout::pad.getX(), layout::pad.getY());
        drawFrame (g, art.lamp, PanelLayout::lampFrames, on ? 1 : 0, layout::lamp.getPosition());

        for (const auto& knob : layout::knobs)
            drawFrame (g, art.knob, PanelLayout::knobFrames, (int) (96.0 * knobValue), knob.bounds.getPosition());

        drawFrame (g, art.motorSwitch, PanelLayout::switchFrames, on ? 1 : 0, layout::motorSwitch.getPosition());

        for (const auto& sw : layout::switches)
            drawFrame (g, art.headSwitch, PanelLayout::switchFrames, on ? 1 : 0, sw.bounds.getPosition());

        if (withHelp)
            g.drawImageAt (art.help, 0, 0);

        return out;
    }

    Artwork makeArtwork()
    {
        Artwork art;
        // The panel must come first, because makeLamp and makeMotorSwitch copy pixels from it.
        art.panel = makePanel();
        art.help = makeHelp();
        art.tape = makeTape();
        art.roller = makeRoller();
        art.pad = makePad();
        art.knob = makeKnob();
        art.lamp = makeLamp (art.panel);
        art.headSwitch = makeHeadSwitch();
        art.motorSwitch = makeMotorSwitch (art.panel);
        art.sticker = makeSticker();
        // Built last because it blurs a panel composed from the other images; compose never reads
        // art.about, which is still empty here.
        art.about = makeAbout (compose (art, 0.3f, false, 0.0f, false));
        return art;
    }

    bool writePreviews (const Artwork& art, const juce::File& dir)
    {
        // Four rows of 590 by 222, one for each of tape frames 0 to 3.
        auto strip = juce::Image (juce::Image::RGB, 590, 222 * 4, true);
        {
            juce::Graphics g (strip);
            for (int i = 0; i < 4; ++i)
            {
                juce::Graphics::ScopedSaveState save (g);
                // Each row is clipped, and the panel is shifted so that the tape window's corner
                // lands at the row origin under that tape frame.
                g.reduceClipRegion (0, i * 222, 590, 222);
                g.drawImageAt (art.panel, -layout::tapeWindow.getX(), i * 222 - layout::tapeWindow.getY());
                drawFrame (g, art.tape, PanelLayout::tapeFrames, i, { 0, i * 222 });
            }
        }

        // && stops at the first preview that fails to write.
        return writePng (compose (art, 0.0f, false, 0.0f, false), dir.getChildFile ("preview-off.png"))
               && writePng (compose (art, 0.5f, true, 0.5f, false), dir.getChildFile ("preview-on.png"))
               && writePng (compose (art, 0.75f, true, 0.25f, true), dir.getChildFile ("preview-help.png"))
               && writePng (strip, dir.getChildFile ("preview-tape.png"));
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // --preview may appear in any position; once it is removed, exactly one argument, the output
    // directory, must remain.
    const auto preview = args.contains ("--preview");
    args.removeString ("--preview");

    if (args.size() != 1)
    {
        std::cerr << "usage: spoolwarp_artwork [--preview] <output-dir>" << std::endl;
        // Exit code 2 for bad usage and 1 for every other failure.
        return 2;
    }

    if (! Fonts::loaded())
    {
        std::cerr << "DejaVu fonts not found in " << SPOOLWARP_FONT_DIR << std::endl;
        return 1;
    }

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));

    // createDirectory also succeeds when the directory already exists.
    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << std::endl;
        return 1;
    }

    const auto art = makeArtwork();

    if (! writeAll (art, dir))
        return 1;

    // writePreviews runs only with --preview, and its failure gives exit code 1.
    return preview && ! writePreviews (art, dir) ? 1 : 0;
}
