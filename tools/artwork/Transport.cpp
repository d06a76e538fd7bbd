/*
 * Builds the animated tape-transport artwork: a vertical filmstrip of the tape loop seen through
 * the panel's window with the heads drawn over it, a filmstrip of a turning roller, and a still
 * image of the pressure pad. TapeLoop turns the layout's roller and loop-end positions into a
 * closed centre-line path of lines and arcs, and for any point it returns the distance along that
 * path and the signed distance from it. makeTape looks up that pair once per subsample, then for
 * each frame slides the oxide pattern (noise plus marks from layOutMarks) along the loop, masks it
 * to the window and shades it for depth. makePad builds its own TapeLoop to seat the felt on the
 * straight run past the pad.
 */
#include "ArtKit.h"

namespace artkit
{

    namespace
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;
        // These are the frame counts for the tape and roller strips; each strip stacks its frames
        // vertically.
        constexpr int tapeFrames = PanelLayout::tapeFrames, rollerFrames = PanelLayout::rollerFrames;

        //==============================================================================
        /** The closed path of the tape's centre line, in tape-strip pixels, running
            along the bottom, up round the far end, back along the top and down
            past the pressure pad. */
        class TapeLoop
        {
        public:
            // A point outside every segment's span keeps the defaults s = 0 and d = 1e9, so it
            // reads as lying far from the tape.
            struct Hit
            {
                float s = 0.0f;     // distance along the loop
                float d = 1.0e9f;   // signed distance from the centre line, positive outside the loop
            };

            TapeLoop()
            {
                using namespace layout;
                // re is chosen so the far end's arc tops out at t.y - r, the top of the wrap round
                // the top roller, which makes the top run from (e.x, e.y - re) to (t.x, t.y - r)
                // horizontal.
                const auto t = topRollerCentre, b = bottomRollerCentre, e = loopEndCentre;
                const auto r = tapeWrapRadius, re = e.y - (t.y - r);

                // down is the unit vector from the top roller to the bottom one, and outward turns
                // it a quarter turn to (-down.y, down.x), the same side that nearest counts as
                // positive d on lines.
                const auto down = (b - t) / b.getDistanceFrom (t);
                const juce::Point<float> outward (-down.y, down.x);
                const auto tangentAngle = std::atan2 (outward.y, outward.x);

                // Segments are added in travel order, and each one's s0 is the running total, so s
                // grows continuously round the loop; index 4 is the run past the pad that
                // padRunStart and its neighbours read, so this order must not change.
                addLine ({ b.x, b.y + r }, { e.x, e.y + re });
                // Arcs run from startAngle toward smaller angles: this one starts at pi/2, the
                // bottom of the end circle since y grows downward, and after a sweep of pi it ends
                // at -pi/2, its top, where it meets the next line at (e.x, e.y - re).
                addArc (e, re, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);
                addLine ({ e.x, e.y - re }, { t.x, t.y - r });
                // The end angle is startAngle - sweep = -pi/2 - (-pi/2 - tangentAngle) =
                // tangentAngle, so the arc stops exactly at t + outward * r, where the pad run
                // begins.
                addArc (t, r, -juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi - tangentAngle);
                addLine (t + outward * r, b + outward * r);
                addArc (b, r, tangentAngle, tangentAngle + juce::MathConstants<float>::pi * 1.5f);
            }

            // total is the sum of all segment lengths and serves as the period when s is wrapped.
            float length() const { return total; }

            // Every segment is tested and the hit with the smallest absolute d wins; a segment
            // whose span does not contain the point's projection is skipped, so a point is never
            // matched to a line's extension or to the open part of an arc.
            Hit nearest (juce::Point<float> p) const
            {
                Hit best;

                for (const auto& seg : segments)
                {
                    Hit hit;

                    if (seg.isArc)
                    {
                        const auto v = p - seg.a;
                        // u is how far round the arc the point lies, measured back from startAngle
                        // and wrapped into 0 to twoPi; e.g. on the end arc, which starts at pi/2,
                        // a point straight right of the centre has u = pi/2, so s = s0 + re *
                        // pi/2.
                        auto u = seg.startAngle - std::atan2 (v.y, v.x);
                        u -= twoPi * std::floor (u / twoPi);

                        if (u > seg.sweep)
                            continue;

                        // For an arc, d is the radial distance minus the radius, positive outside
                        // the circle.
                        hit = { seg.s0 + u * seg.radius, v.getDistanceFromOrigin() - seg.radius };
                    }
                    else
                    {
                        const auto v = p - seg.a;
                        const auto along = v.x * seg.dir.x + v.y * seg.dir.y;

                        if (along < 0.0f || along > seg.length)
                            continue;

                        // For a line, d is the offset along (-dir.y, dir.x), the direction turned
                        // a quarter turn.
                        hit = { seg.s0 + along, -v.x * seg.dir.y + v.y * seg.dir.x };
                    }

                    if (std::abs (hit.d) < std::abs (best.d))
                        best = hit;
                }

                return best;
            }

            /** Start, direction and length of the straight run past the pressure pad. */
            juce::Point<float> padRunStart() const { return segments[4].a; }
            juce::Point<float> padRunDirection() const { return segments[4].dir; }
            float padRunLength() const { return segments[4].length; }

        private:
            struct Segment
            {
                bool isArc = false;
                juce::Point<float> a, dir;   // line start and direction, or arc centre
                // length is the arc length (sweep * radius) for arcs, and s0 is the loop distance
                // at the segment's start.
                float length = 0.0f, radius = 0.0f, startAngle = 0.0f, sweep = 0.0f, s0 = 0.0f;
            };

            void addLine (juce::Point<float> from, juce::Point<float> to)
            {
                Segment seg;
                seg.a = from;
                seg.length = to.getDistanceFrom (from);
                // from and to must differ, since the direction is divided by the length.
                seg.dir = (to - from) / seg.length;
                seg.s0 = total;
                total += seg.length;
                segments.push_back (seg);
            }

            void addArc (juce::Point<float> centre, float radius, float startAngle, float sweep)
            {
                Segment seg;
                seg.isArc = true;
                seg.a = centre;
                seg.radius = radius;
                seg.startAngle = startAngle;
                seg.sweep = sweep;
                // sweep is in radians and must be positive for nearest's test of 0 to sweep to
                // match any point.
                seg.length = sweep * radius;
                seg.s0 = total;
                total += seg.length;
                segments.push_back (seg);
            }

            std::vector<Segment> segments;
            float total = 0.0f;
        };

        //==============================================================================
        /** Marks on the oxide, laid out once round the loop: the splice, creases, worn patches, dropouts. */
        struct TapeMark
        {
            enum Kind
            {
                splice,
                crease,
                worn,
                dropout
            };
            Kind kind;
            float s, size, across;
        };

        // Marks come from a fixed-seed juce::Random: a 16-pixel splice at s = 0, then one mark
        // every 95 to 185 pixels from s = 150 until 120 pixels before the end, which leaves clear
        // tape on both sides of the splice.
        std::vector<TapeMark> layOutMarks (float loopLength)
        {
            juce::Random random (0x7a9e);
            std::vector<TapeMark> marks { { TapeMark::splice, 0.0f, 16.0f, 0.0f } };
            float s = 150.0f;

            while (s < loopLength - 120.0f)
            {
                const auto pick = random.nextInt (10);
                // A pick of 0 to 3 makes a crease, 4 to 6 a worn patch and 7 to 9 a dropout, about
                // 40, 30 and 30 percent.
                const auto kind = pick < 4 ? TapeMark::crease : pick < 7 ? TapeMark::worn : TapeMark::dropout;
                // Sizes are lengths along the tape in pixels: worn patches 18 to 44, creases 1.6
                // to 3.0 and dropouts 1.5 to 3.0; across lies in -1 to 1 and sets a crease's slant
                // or a dropout's position across the tape.
                const auto size = kind == TapeMark::worn     ? 18.0f + random.nextFloat() * 26.0f
                                  : kind == TapeMark::crease ? 1.6f + random.nextFloat() * 1.4f
                                                             : 1.5f + random.nextFloat() * 1.5f;
                marks.push_back ({ kind, s, size, random.nextFloat() * 2.0f - 1.0f });
                s += 95.0f + random.nextFloat() * 90.0f;
            }

            return marks;
        }

        Rgba oxide (const ValueNoise& noise, const std::vector<TapeMark>& marks, float loopLength, float u, float v)
        {
            // u: position on the tape (wrapped to the loop), v: -1..1 across it
            const auto grain = noise.fractal (u * 0.35f, v * 1.8f + 50.0f, 2) - 0.5f;
            // band varies only along u, at a scale of 0.08, giving slow lengthwise shifts in tone
            // across the whole width.
            const auto band = noise.at (u * 0.08f, 7.0f) - 0.5f;
            // sheen is a Gaussian ridge peaking at v = 0.35, and edge darkens the outer 35 percent
            // of each side.
            const auto sheen = std::exp (-std::pow ((v - 0.35f) * 2.6f, 2.0f));
            const auto edge = smoothstep (0.65f, 1.0f, std::abs (v));

            Rgba c { 0.33f, 0.2f, 0.115f, 1.0f };
            c = c.scaled (0.9f + 0.45f * grain + 0.35f * band - 0.4f * edge);
            c = c.plus (0.1f * sheen);

            for (const auto& m : marks)
            {
                auto du = u - m.s;
                // du is wrapped to the nearest copy of the mark, within half a loop, so a mark
                // near s = 0 also shows near the end; e.g. with a 1000-pixel loop, u = 995 and m.s
                // = 0 give du = -5.
                du -= loopLength * std::round (du / loopLength);

                switch (m.kind)
                {
                    case TapeMark::splice:
                    {
                        // a strip of silver splicing tape with slanted ends
                        const auto slant = du - v * 4.0f;
                        // slant = du - 4v tilts the splice by 4 pixels between the tape's centre
                        // and its edge; with size 16, the silver covers |slant| < 8 and a dark
                        // edge line fills 8 to 9.6 just outside it.
                        if (std::abs (slant) < m.size * 0.5f)
                        {
                            const auto metal = Rgba::grey (0.78f + 0.15f * sheen - 0.25f * edge);
                            c = mix (c, metal, coverage (std::abs (slant) - m.size * 0.5f + 0.5f));
                        }
                        else if (std::abs (std::abs (slant) - m.size * 0.5f - 0.8f) < 0.8f)
                        {
                            c = c.scaled (0.55f);
                        }
                        break;
                    }

                    case TapeMark::crease:
                    {
                        // A crease is a thin slanted line whose tilt comes from across; it darkens
                        // by up to 70 percent at its centre, fading over size pixels, with a
                        // highlight ridge 0.8 pixels beyond size on one side only.
                        const auto line = du - v * m.across * 3.0f;
                        c = c.scaled (1.0f - 0.7f * (1.0f - smoothstep (0.0f, m.size, std::abs (line))));
                        c = c.plus (0.12f * (1.0f - smoothstep (0.0f, 1.0f, std::abs (line - m.size - 0.8f))));
                        break;
                    }

                    case TapeMark::worn:
                    {
                        // The worn patch is blended at its full 70 percent within 0.35 of its size
                        // from the mark and fades out by 0.5, so its whole length is about size.
                        const auto fade = 1.0f - smoothstep (m.size * 0.35f, m.size * 0.5f, std::abs (du));
                        c = mix (c, Rgba { 0.58f, 0.4f, 0.25f, 1.0f }.scaled (0.95f + 0.3f * grain), 0.7f * fade);
                        break;
                    }

                    case TapeMark::dropout:
                    {
                        // dv centres the dropout at 0.6 * across on the tape and scales the offset
                        // across it by 4.5 before the round distance test.
                        const auto dv = (v - m.across * 0.6f) * 4.5f;
                        const auto dist = std::sqrt (du * du + dv * dv);
                        c = mix (c, Rgba { 0.72f, 0.6f, 0.45f, 1.0f }, 0.85f * (1.0f - smoothstep (m.size * 0.6f, m.size, dist)));
                        break;
                    }
                }
            }

            return c;
        }

        //==============================================================================
        float tabShadow (float x, float y)
        {
            // tabShadow repeats the panel's tab shadow in tape-window coordinates: the tab is
            // moved by minus the window's origin, because the strip's pixel (0, 0) is the window's
            // corner.
            const auto tab = layout::motorTab.translated (-(float) layout::tapeWindow.getX(), -(float) layout::tapeWindow.getY());
            return 0.55f * (1.0f - smoothstep (-2.0f, 7.0f, roundedRectDistance (x - 2.0f, y - 4.0f, tab, layout::motorTabCorner)));
        }

        /** 1 where the strip shows through the panel's window, 0 under the bezel and the motor tab. */
        float windowMask (float x, float y)
        {
            // windowMask multiplies the window's coverage by one minus the tab's, so tape hidden
            // under the motor tab gets zero alpha.
            const auto w = layout::tapeWindow.toFloat().withZeroOrigin();
            const auto tab = layout::motorTab.translated (-(float) layout::tapeWindow.getX(), -(float) layout::tapeWindow.getY());
            return coverage (roundedRectDistance (x, y, w, layout::windowCorner))
                   * (1.0f - coverage (roundedRectDistance (x, y, tab, layout::motorTabCorner)));
        }

        float windowDepthShade (float x, float y)
        {
            const auto w = layout::tapeWindow.toFloat().withZeroOrigin();
            // The depth shade is 0.55 at the window edge, rising to 1.0 fourteen pixels in, and is
            // further darkened inside the tab's shadow.
            const auto depth = clamp01 (-roundedRectDistance (x, y, w, layout::windowCorner) / 14.0f);
            return (0.55f + 0.45f * std::sqrt (depth)) * (1.0f - tabShadow (x, y));
        }

        void paintHeads (juce::Image& frame)
        {
            using namespace layout;
            // tapeTop is the upper edge of the tape on the bottom run: the run's centre line lies
            // at b.y + r, and half the tape width is taken off.
            const auto tapeTop = bottomRollerCentre.y + tapeWrapRadius - tapeWidth * 0.5f;

            for (size_t i = 0; i < std::size (headX); ++i)
            {
                const auto cx = headX[i];
                // The mount spans tapeTop - 46 to tapeTop - 20 and the body tapeTop - 26 to
                // tapeTop + 1, so the body overlaps the mount by 6 pixels and its face dips 1
                // pixel into the tape.
                const juce::Rectangle<float> mount (cx - 17.0f, tapeTop - 46.0f, 34.0f, 26.0f);
                const juce::Rectangle<float> body (cx - 12.0f, tapeTop - 26.0f, 24.0f, 27.0f);
                // Head 0 is drawn as the erase head, and the others share the chrome look.
                const auto isErase = i == 0;

                shade (frame, mount.getUnion (body).expanded (5.0f).getSmallestIntegerContainer(), 2, [=] (float x, float y)
                {
                    const auto mountD = roundedRectDistance (x, y, mount, 3.0f);
                    const auto bodyD = roundedRectDistance (x, y, body, 5.0f);
                    const auto shadowD = juce::jmin (roundedRectDistance (x - 2.0f, y - 3.0f, mount, 3.0f),
                                                     roundedRectDistance (x - 2.0f, y - 3.0f, body, 5.0f));
                    auto c = Rgba::grey (0.0f, 0.5f * (1.0f - smoothstep (-1.0f, 4.0f, shadowD)));

                    // The mount plate gets a rim over its outer 2 pixels, lit on the upper half
                    // and shaded on the lower.
                    const auto plate = Rgba { 0.2f, 0.21f, 0.22f, 1.0f }.plus (0.1f * smoothstep (-2.0f, 0.0f, mountD)
                                                                               * (y < mount.getCentreY() ? 1.0f : -1.0f));
                    c = plate.withAlpha (coverage (mountD)).over (c);

                    // the head can: satin chrome (playback, record) or dark ferrite (erase), brightest mid-way
                    const auto across = (x - cx) / 12.0f;
                    const auto toFace = clamp01 ((y - body.getY()) / body.getHeight());
                    const auto nx = juce::jlimit (-1.0f, 1.0f, across);
                    // curve = sqrt (1 - nx^2) treats the body as a cylinder across x, and the
                    // highlight term peaks at nx = -0.35, left of centre.
                    const auto curve = std::sqrt (juce::jmax (0.0f, 1.0f - nx * nx));
                    auto metal = isErase ? Rgba { 0.2f, 0.18f, 0.17f, 1.0f } : Rgba::grey (0.3f);
                    metal = metal.plus ((isErase ? 0.16f : 0.36f) * curve * (1.0f - 0.6f * std::abs (nx + 0.35f)));
                    // The body brightens by up to 0.08 toward its face and darkens within its
                    // outer 1.5 pixels; the head gap drawn next is 4.8 wide and pale for erase,
                    // 1.2 wide and dark otherwise, in the body's lowest 7 pixels.
                    metal = metal.plus (0.08f * toFace - 0.1f * smoothstep (-1.5f, 0.0f, bodyD));

                    // the head gap where the tape runs over it
                    if (std::abs (x - cx) < (isErase ? 2.4f : 0.6f) && y > body.getBottom() - 7.0f)
                        metal = isErase ? Rgba::grey (0.5f) : Rgba::grey (0.08f);

                    return metal.withAlpha (coverage (bodyD)).over (c);
                });

                // Two small screws sit on either side of the mount, with a turn angle derived from
                // x so they differ.
                for (auto sx : { cx - 12.5f, cx + 12.5f })
                    drawScrew (frame, { sx, mount.getY() + 6.0f }, 2.4f, 0.8f + sx * 0.1f);

                // The Graphics is created after the screws so the head name is drawn over the
                // mount; its colour is the same value as the panel's cream.
                juce::Graphics g (frame);
                printText (g, headNames[i], mount.withTrimmedTop (10.0f).withHeight (12.0f), Fonts::sansBold (9.0f),
                           juce::Colour (0xffeae2c8), juce::Justification::centred, 0.0f);
            }
        }
    }

    //==============================================================================
    juce::Image makeTape()
    {
        // Each frame is the size of the window, and all coordinates here are relative to the
        // window's top-left corner.
        const auto w = layout::tapeWindow.getWidth(), h = layout::tapeWindow.getHeight();
        const TapeLoop loop;
        const ValueNoise noise (0x7a9e0001);
        const auto marks = layOutMarks (loop.length());
        const auto halfWidth = layout::tapeWidth * 0.5f;

        // the loop's geometry is the same in every frame: find each pixel's place on it once
        std::vector<TapeLoop::Hit> hits ((size_t) (w * h * 4));

        // Each pixel gets four samples on a 2 x 2 grid at offsets 0.25 and 0.75; bit 0 of sub
        // picks x and bit 1 picks y, so sub = 3 samples (x + 0.75, y + 0.75).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int sub = 0; sub < 4; ++sub)
                    hits[(size_t) (((y * w) + x) * 4 + sub)] = loop.nearest (
                        { (float) x + 0.25f + 0.5f * (float) (sub & 1), (float) y + 0.25f + 0.5f * (float) (sub >> 1) });

        // Frames are stacked vertically, and frame k occupies rows k * h through k * h + h - 1.
        auto strip = newArgb (w, h * tapeFrames);

        for (int k = 0; k < tapeFrames; ++k)
        {
            // the tape moves forward by 1/48 of the loop per frame, so frame 48 would equal frame 0
            const auto shift = loop.length() * (float) k / (float) (tapeFrames - 1);
            auto frame = newArgb (w, h);

            {
                // The BitmapData lives in its own block so it is released before paintHeads and
                // the Graphics below draw on the same image.
                juce::Image::BitmapData data (frame, juce::Image::BitmapData::writeOnly);

                for (int y = 0; y < h; ++y)
                {
                    for (int x = 0; x < w; ++x)
                    {
                        Rgba sum;
                        float alpha = 0.0f;

                        for (int sub = 0; sub < 4; ++sub)
                        {
                            const auto& hit = hits[(size_t) (((y * w) + x) * 4 + sub)];
                            // How far |d| reaches beyond the tape's half width, doubled, decides
                            // each subsample's coverage, and uncovered samples add nothing.
                            const auto cover = coverage ((std::abs (hit.d) - halfWidth) * 2.0f);

                            if (cover <= 0.0f)
                                continue;

                            auto u = hit.s - shift;
                            u -= loop.length() * std::floor (u / loop.length());
                            const auto c = oxide (noise, marks, loop.length(), u, hit.d / halfWidth);
                            // Colours are summed weighted by coverage while alpha sums the
                            // weights; dividing by alpha later gives their weighted mean, and
                            // alpha / 4 gives the pixel's covered fraction.
                            sum = { sum.r + c.r * cover, sum.g + c.g * cover, sum.b + c.b * cover, 0.0f };
                            alpha += cover;
                        }

                        const auto mask = windowMask ((float) x + 0.5f, (float) y + 0.5f);

                        // Pixels with no tape, or outside the window, are left unwritten.
                        if (alpha <= 0.0f || mask <= 0.0f)
                            continue;

                        const auto depth = windowDepthShade ((float) x + 0.5f, (float) y + 0.5f);
                        // Example: two of the four subsamples fully covered give alpha 2, so the
                        // colour is their mean, darkened by depth, and the pixel's alpha is 0.5
                        // times the window mask.
                        const Rgba c { sum.r / alpha * depth, sum.g / alpha * depth, sum.b / alpha * depth, alpha / 4.0f * mask };
                        data.setPixelColour (x, y, c.toColour());
                    }
                }
            }

            paintHeads (frame);

            juce::Graphics g (strip);
            g.drawImageAt (frame, 0, k * h);
        }

        return strip;
    }

    //==============================================================================
    juce::Image makeRoller()
    {
        // Each roller frame is a 60 x 60 tile; frame k's tile starts at row k * 60, and top turns
        // shade's strip coordinates back into tile-local ones.
        constexpr float size = 60.0f, centre = size * 0.5f;
        auto strip = newArgb ((int) size, (int) size * rollerFrames);

        for (int k = 0; k < rollerFrames; ++k)
        {
            // two turns per loop, counter-clockwise like the tape round it; frame 24 would equal frame 0
            const auto turn = -twoPi * 2.0f * (float) k / (float) (rollerFrames - 1);
            const auto top = (float) (k * (int) size);

            shade (strip, { 0, k * (int) size, (int) size, (int) size }, 4, [=] (float x, float y)
            {
                const auto dx = x - centre, dy = y - top - centre;
                const auto rho = std::sqrt (dx * dx + dy * dy);
                const auto body = layout::rollerBodyRadius;

                // Samples more than 3 pixels beyond the body radius return an empty Rgba, so the
                // tile stays transparent outside the roller and its shadow.
                if (rho > body + 3.0f)
                    return Rgba {};

                // shadow on the tape round the body
                const auto shadowRho = std::sqrt ((dx - 1.0f) * (dx - 1.0f) + (dy - 1.5f) * (dy - 1.5f));
                // The drop shadow is the body disc moved by (1, 1.5), fading between body - 1 and
                // body + 2.5.
                auto c = Rgba::grey (0.0f, 0.4f * (1.0f - smoothstep (body - 1.0f, body + 2.5f, shadowRho)));

                const auto phi = std::atan2 (dy, dx) - turn;
                const auto lx = dx / body, ly = dy / body;
                const auto light = -(lx * 0.55f + ly * 0.83f);   // fixed light from the upper left

                Rgba m;

                // There are three bands by radius: the outer 4 pixels are the flange, radius 7 out
                // to body - 4 is the web, and the inner 7 pixels are the hub.
                if (rho > body - 4.0f)
                {
                    // polished flange with a faint knurl that turns
                    const auto knurl = 0.5f + 0.5f * std::sin (phi * 36.0f);
                    // sin (phi * 36) gives 36 knurl ridges per turn, and the last 1.2 pixels of
                    // the flange darken by up to 35 percent to form its edge.
                    m = Rgba::grey (0.58f + 0.3f * light + 0.06f * knurl);
                    m = m.scaled (1.0f - 0.35f * smoothstep (body - 1.2f, body, rho));
                }
                else if (rho > 7.0f)
                {
                    // dark web with three lightening holes and a red index dot
                    m = Rgba::grey (0.2f + 0.08f * light);
                    // The web darkens by 0.08 near the flange, ramping between body - 6.5 and body
                    // - 4.
                    m = m.plus (-0.08f * (1.0f - smoothstep (body - 6.5f, body - 4.0f, rho)));

                    for (int i = 0; i < 3; ++i)
                    {
                        const auto a = (float) i * twoPi / 3.0f;
                        // hx and hy are the offset from a hole centre at radius 11 and angle a in
                        // the turning frame; the holes have radius 4.3 and sit 120 degrees apart.
                        const auto hx = rho * std::cos (phi) - 11.0f * std::cos (a);
                        const auto hy = rho * std::sin (phi) - 11.0f * std::sin (a);
                        const auto hd = std::sqrt (hx * hx + hy * hy) - 4.3f;

                        if (hd < 1.0f)
                        {
                            const auto inside = Rgba::grey (0.03f + 0.04f * clamp01 (-hy / 4.0f));
                            m = mix (m, inside, coverage (hd * 2.0f));
                            // The hole's floor and its thin rim highlight depend on -hy, which is
                            // measured in the turning frame, so that shading turns with the holes.
                            m = m.plus (0.25f * (1.0f - smoothstep (0.0f, 0.9f, std::abs (hd))) * clamp01 (-hy / 4.3f));
                        }
                    }

                    // The index dot sits at radius 15 and 60 degrees in the turning frame, with a
                    // radius of 2.
                    const auto dotX = rho * std::cos (phi) - 15.0f * std::cos (twoPi / 6.0f);
                    const auto dotY = rho * std::sin (phi) - 15.0f * std::sin (twoPi / 6.0f);
                    m = mix (m, Rgba { 0.78f, 0.16f, 0.1f, 1.0f }, coverage ((std::sqrt (dotX * dotX + dotY * dotY) - 2.0f) * 2.0f));
                }
                else
                {
                    // chrome hub with a hex socket that turns with it
                    m = Rgba::grey (0.62f + 0.3f * light * (rho / 7.0f) + 0.1f * (1.0f - rho / 7.0f));
                    // hex is the largest projection of the point onto three directions 60 degrees
                    // apart, so hex < 2.6 is a hexagon whose flats lie 2.6 from the centre.
                    float hex = 0.0f;
                    for (int i = 0; i < 3; ++i)
                        hex = juce::jmax (hex, std::abs (rho * std::cos (phi - (float) i * twoPi / 6.0f)));
                    if (hex < 2.6f)
                        m = Rgba::grey (0.08f);
                    // The hub darkens toward its edge between radius 5.5 and 7.
                    m = m.scaled (1.0f - 0.3f * smoothstep (5.5f, 7.0f, rho));
                }

                // coverage ((rho - body) * 2) gives the roller its alpha at the body radius,
                // composited over the shadow.
                return m.withAlpha (coverage ((rho - body) * 2.0f)).over (c);
            });
        }

        return strip;
    }

    //==============================================================================
    juce::Image makePad()
    {
        // A fresh TapeLoop built from the same layout reproduces makeTape's geometry, so the pad
        // lines up with the tape's straight run.
        const TapeLoop loop;
        const ValueNoise noise (0x9ad);
        auto pad = newArgb (layout::pad.getWidth(), layout::pad.getHeight());

        const auto a = loop.padRunStart(), dir = loop.padRunDirection();
        // outward is the same quarter turn as in TapeLoop, and the felt is placed at negative
        // across, on the side of the run opposite outward.
        const juce::Point<float> outward (-dir.y, dir.x);
        const auto mid = loop.padRunLength() * 0.5f;
        const auto halfTape = layout::tapeWidth * 0.5f;

        // holder sits halfTape + 13 back from the centre line at the run's midpoint, inside the
        // channel; the spring runs from it to anchor, 4 pixels inside the mount's left edge.
        const auto holder = a + dir * mid - outward * (halfTape + 13.0f);
        const juce::Rectangle<float> mount (70.0f, 89.0f, 32.0f, 30.0f);
        const juce::Point<float> anchor (mount.getX() + 4.0f, mount.getCentreY());

        // distance to a capsule from p0 to p1
        auto capsule = [] (juce::Point<float> p, juce::Point<float> p0, juce::Point<float> p1, float radius)
        {
            const auto v = p1 - p0, w = p - p0;
            // t is the projection of p onto the segment, clamped to its ends, so the result is the
            // distance to the nearest point on the segment minus radius; p0 and p1 must differ.
            const auto t = clamp01 ((w.x * v.x + w.y * v.y) / (v.x * v.x + v.y * v.y));
            return p.getDistanceFrom (p0 + v * t) - radius;
        };

        auto shapes = [=] (juce::Point<float> p)
        {
            const auto rel = p - a;
            // along is measured from the run's midpoint and across along outward, which turns p
            // into run coordinates.
            const auto along = rel.x * dir.x + rel.y * dir.y - mid;
            const auto across = rel.x * outward.x + rel.y * outward.y;
            const juce::Point<float> local (along, across);

            struct Distances
            {
                float felt, channel, spring, block;
            } ds;
            // The felt spans 52 pixels along the run and from -halfTape - 10 to -halfTape across,
            // so its face sits on the tape's edge; the channel, 56 long and spanning -halfTape -
            // 14.5 to -halfTape - 9, overlaps the felt's back by a pixel.
            ds.felt = roundedRectDistance (local.x, local.y, { -26.0f, -halfTape - 10.0f, 52.0f, 10.0f }, 2.5f);
            ds.channel = roundedRectDistance (local.x, local.y, { -28.0f, -halfTape - 14.5f, 56.0f, 5.5f }, 1.5f);
            ds.spring = capsule (p, holder, anchor, 1.8f);
            // The block is measured in image coordinates rather than run coordinates, so its
            // position does not depend on the run's angle.
            ds.block = roundedRectDistance (p.x, p.y, mount, 4.0f);
            return ds;
        };

        shade (pad, pad.getBounds(), 3, [=] (float x, float y)
        {
            const juce::Point<float> p (x, y);
            const auto ds = shapes (p);
            // Evaluating the shapes at p - (2, 3) casts one combined shadow 2 right and 3 down,
            // taken from the nearest of the four shapes.
            const auto sh = shapes (p - juce::Point<float> (2.0f, 3.0f));
            const auto shadowD = juce::jmin (juce::jmin (sh.felt, sh.channel), juce::jmin (sh.spring, sh.block));
            auto c = Rgba::grey (0.0f, 0.5f * (1.0f - smoothstep (-1.0f, 4.0f, shadowD)));

            // A sine along x + y, with a period of about 31 pixels, gives the spring alternating
            // bright and dark bands.
            const auto springLight = 0.5f + 0.5f * std::sin ((x + y) * 0.2f);
            c = Rgba::grey (0.55f + 0.25f * springLight).withAlpha (coverage (ds.spring)).over (c);

            const auto blockRim = smoothstep (-2.5f, 0.0f, ds.block);
            // The painting order is shadow, spring, block, channel, felt, so the felt lies on top
            // and the spring passes under the block.
            const auto block = Rgba { 0.18f, 0.19f, 0.2f, 1.0f }.plus (blockRim * (y < mount.getCentreY() ? 0.14f : -0.08f));
            c = block.withAlpha (coverage (ds.block)).over (c);

            const auto channel = Rgba::grey (0.7f - 0.25f * smoothstep (-2.0f, 0.0f, ds.channel));
            c = channel.withAlpha (coverage (ds.channel)).over (c);

            // wool felt: fibrous, with a flattened, darker face where it rides on the tape
            const auto fibre = noise.fractal (x * 0.9f, y * 0.9f, 3) - 0.5f;
            auto felt = Rgba { 0.5f, 0.13f, 0.11f, 1.0f }.scaled (0.9f + 0.5f * fibre);
            // The felt darkens by up to 30 percent within the 2 pixels at its edge.
            felt = felt.scaled (1.0f - 0.3f * smoothstep (-2.0f, 0.0f, ds.felt));
            return felt.withAlpha (coverage (ds.felt)).over (c);
        });

        // Two screws hold the block, 7 pixels above and below its centre and 5 to the right of it.
        drawScrew (pad, mount.getCentre() + juce::Point<float> (5.0f, -7.0f), 3.2f, 0.3f);
        drawScrew (pad, mount.getCentre() + juce::Point<float> (5.0f, 7.0f), 3.2f, 1.9f);
        return pad;
    }

}   // namespace artkit
