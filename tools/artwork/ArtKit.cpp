/*
 * Software rendering helpers for building artwork images: straight-alpha float colours with
 * over-compositing, a rounded-rectangle distance, seeded value noise, a supersampling shader, a
 * separable box blur, PNG output, font loading and text drawing. shade asks a caller's Shader for
 * ss by ss points per pixel, averages them with alpha weighting and composites the result over the
 * pixel already in the image. blur works on four premultiplied float planes and writes
 * straight-alpha pixels back. Fonts are read from SPOOLWARP_FONT_DIR and kept in a static map
 * keyed by file name. drawScrew is one such shader: a drop shadow with a domed, slotted head over
 * it.
 */
#include "ArtKit.h"

namespace artkit
{

    //==============================================================================
    Rgba Rgba::fromArgb (juce::uint32 argb)
    {
        // Unpacks 0xAARRGGBB into 0..1 channels; for example 0x80ff0000 gives r 1, g 0, b 0, a
        // 128/255 ≈ 0.502.
        return { (float) ((argb >> 16) & 0xff) / 255.0f, (float) ((argb >> 8) & 0xff) / 255.0f, (float) (argb & 0xff) / 255.0f,
                 (float) ((argb >> 24) & 0xff) / 255.0f };
    }

    Rgba Rgba::over (Rgba below) const
    {
        // Porter-Duff over on straight alpha: a layer at 0.5 over a layer at 0.5 gives 0.5 + 0.5 *
        // 0.5 = 0.75.
        const auto outA = a + below.a * (1.0f - a);

        // Two fully transparent layers would divide by zero below, so a default Rgba is returned
        // instead.
        if (outA <= 0.0f)
            return {};

        // Each channel is weighted by what its layer contributes and divided by outA, so the
        // result stays straight rather than premultiplied. Red at 0.5 alpha over opaque blue gives
        // outA 1, r 0.5, b 0.5.
        auto channel = [&] (float top, float bottom) { return (top * a + bottom * below.a * (1.0f - a)) / outA; };
        return { channel (r, below.r), channel (g, below.g), channel (b, below.b), outA };
    }

    juce::Colour Rgba::toColour() const
    {
        // Channels are clamped here because mix with t outside 0..1 and over can leave values
        // outside the range.
        return juce::Colour::fromFloatRGBA (clamp01 (r), clamp01 (g), clamp01 (b), clamp01 (a));
    }

    Rgba mix (Rgba a, Rgba b, float t)
    {
        // t is not clamped, so values outside 0..1 extrapolate past a or b.
        return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
    }

    float clamp01 (float x)
    {
        return juce::jlimit (0.0f, 1.0f, x);
    }

    float smoothstep (float edge0, float edge1, float x)
    {
        const auto t = clamp01 ((x - edge0) / (edge1 - edge0));
        // Hermite ease; x halfway between the edges gives t 0.5 and returns 0.5, and x outside the
        // edges gives 0 or 1.
        return t * t * (3.0f - 2.0f * t);
    }

    float roundedRectDistance (float x, float y, juce::Rectangle<float> r, float radius)
    {
        // Signed distance: negative inside, zero on the edge, positive outside. For r spanning
        // 0..10 square with radius 2 and the point (5,5): qx = qy = -3, ox = oy = 0, result 0 +
        // (-3) - 2 = -5, the distance to the nearest side.
        const auto qx = std::abs (x - r.getCentreX()) - (r.getWidth() * 0.5f - radius);
        const auto qy = std::abs (y - r.getCentreY()) - (r.getHeight() * 0.5f - radius);
        const auto ox = juce::jmax (qx, 0.0f), oy = juce::jmax (qy, 0.0f);
        return std::sqrt (ox * ox + oy * oy) + juce::jmin (juce::jmax (qx, qy), 0.0f) - radius;
    }

    //==============================================================================
    ValueNoise::ValueNoise (juce::int64 seed)
        : lattice ((size_t) (size * size))
    {
        // The lattice is filled from the seed alone, so the same seed always yields the same size
        // * size values in 0..1.
        juce::Random random (seed);

        for (auto& v : lattice)
            v = random.nextFloat();
    }

    float ValueNoise::at (float x, float y) const
    {
        const auto fx = std::floor (x), fy = std::floor (y);
        // floor runs before the cast so negative inputs round down: x = -0.3 gives cell -1 and tx
        // 0.7.
        const auto ix = (int) fx, iy = (int) fy;
        const auto tx = x - fx, ty = y - fy;
        // The fractions are eased with the smoothstep polynomial so the interpolation has no
        // visible creases at cell borders.
        const auto sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);

        // Masking with size - 1 wraps coordinates so the lattice tiles; it equals a modulo only
        // when size is a power of two, and -1 maps to size - 1.
        auto cell = [this] (int cx, int cy) { return lattice[(size_t) ((cy & (size - 1)) * size + (cx & (size - 1)))]; };

        // Bilinear interpolation: top and bottom rows are blended along x, then the two are
        // blended along y.
        const auto top = cell (ix, iy) + (cell (ix + 1, iy) - cell (ix, iy)) * sx;
        const auto bottom = cell (ix, iy + 1) + (cell (ix + 1, iy + 1) - cell (ix, iy + 1)) * sx;
        return top + (bottom - top) * sy;
    }

    float ValueNoise::fractal (float x, float y, int octaves) const
    {
        float sum = 0.0f, weight = 1.0f, total = 0.0f;

        for (int i = 0; i < octaves; ++i)
        {
            // Each octave adds finer detail at half the weight; dividing by total at the end keeps
            // the sum in the range that at returns.
            sum += at (x, y) * weight;
            total += weight;
            // The 2.03 factor and the offsets keep successive octaves from lining up on the same
            // lattice points.
            x = x * 2.03f + 17.0f;
            y = y * 2.03f + 31.0f;
            weight *= 0.5f;
        }

        return sum / total;
    }

    //==============================================================================
    void shade (juce::Image& image, juce::Rectangle<int> area, int ss, const Shader& shader)
    {
        // Clipping to the image keeps BitmapData within bounds; area stays in image coordinates
        // for the shader.
        area = area.getIntersection (image.getBounds());
        juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      juce::Image::BitmapData::readWrite);
        const auto step = 1.0f / (float) ss;
        const auto samples = (float) (ss * ss);

        for (int py = 0; py < area.getHeight(); ++py)
        {
            for (int px = 0; px < area.getWidth(); ++px)
            {
                float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

                for (int sy = 0; sy < ss; ++sy)
                {
                    for (int sx = 0; sx < ss; ++sx)
                    {
                        // Sample points sit at sub-cell centres: with ss 3 the offsets are 1/6,
                        // 1/2 and 5/6 of a pixel.
                        const auto c = shader ((float) (area.getX() + px) + ((float) sx + 0.5f) * step,
                                               (float) (area.getY() + py) + ((float) sy + 0.5f) * step);
                        // Colour is summed premultiplied so transparent samples add no colour to
                        // the average.
                        const auto ca = clamp01 (c.a);
                        r += clamp01 (c.r) * ca;
                        g += clamp01 (c.g) * ca;
                        b += clamp01 (c.b) * ca;
                        a += ca;
                    }
                }

                // A pixel with no covering sample is left untouched.
                if (a <= 0.0f)
                    continue;

                // Dividing colour by the alpha sum undoes the weighting; dividing alpha by the
                // sample count gives coverage. Three opaque white samples of nine give white at
                // alpha 1/3.
                const Rgba src { r / a, g / a, b / a, a / samples };
                const auto dst = data.getPixelColour (px, py);
                const Rgba below { dst.getFloatRed(), dst.getFloatGreen(), dst.getFloatBlue(), dst.getFloatAlpha() };
                data.setPixelColour (px, py, src.over (below).toColour());
            }
        }
    }

    static void boxBlurPass (std::vector<float>& plane, int width, int height, int radius, bool horizontal)
    {
        // One routine serves both directions; index maps a position along the line to the plane's
        // row-major layout.
        const auto length = horizontal ? width : height;
        const auto lines = horizontal ? height : width;
        std::vector<float> line ((size_t) length);

        for (int l = 0; l < lines; ++l)
        {
            auto index = [&] (int i) { return (size_t) (horizontal ? l * width + i : i * width + l); };

            // The line is copied first so the running sum reads unblurred values while the plane
            // is overwritten.
            for (int i = 0; i < length; ++i)
                line[(size_t) i] = plane[index (i)];

            float sum = 0.0f;

            // The first window clamps indices, repeating the edge value for the part that falls
            // off the start.
            for (int i = -radius; i <= radius; ++i)
                sum += line[(size_t) juce::jlimit (0, length - 1, i)];

            for (int i = 0; i < length; ++i)
            {
                plane[index (i)] = sum / (float) (2 * radius + 1);
                // Sliding window of 2 * radius + 1: the value entering is added and the one
                // leaving subtracted, each clamped to the line ends.
                sum += line[(size_t) juce::jmin (length - 1, i + radius + 1)] - line[(size_t) juce::jmax (0, i - radius)];
            }
        }
    }

    void blur (juce::Image& image, int radius)
    {
        const auto w = image.getWidth(), h = image.getHeight();
        // Planes hold premultiplied colour plus alpha, so transparent pixels do not bleed their
        // colour into the blur.
        std::vector<float> planes[4];

        for (auto& p : planes)
            p.resize ((size_t) (w * h));

        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto c = data.getPixelColour (x, y);
                    const auto i = (size_t) (y * w + x);
                    planes[0][i] = c.getFloatRed() * c.getFloatAlpha();
                    planes[1][i] = c.getFloatGreen() * c.getFloatAlpha();
                    planes[2][i] = c.getFloatBlue() * c.getFloatAlpha();
                    planes[3][i] = c.getFloatAlpha();
                }
        }

        // Three box passes in each direction give a result close to a Gaussian blur.
        for (auto& p : planes)
            for (int pass = 0; pass < 3; ++pass)
            {
                boxBlurPass (p, w, h, radius, true);
                boxBlurPass (p, w, h, radius, false);
            }

        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto i = (size_t) (y * w + x);
                const auto a = planes[3][i];
                // Unpremultiplies; where alpha is zero the colour becomes zero.
                const auto inv = a > 0.0f ? 1.0f / a : 0.0f;
                data.setPixelColour (x, y, Rgba { planes[0][i] * inv, planes[1][i] * inv, planes[2][i] * inv, a }.toColour());
            }
    }

    juce::Image newArgb (int width, int height)
    {
        // The image is cleared to transparent and is a software image, so BitmapData reaches its
        // pixels directly.
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    juce::Image copyOf (const juce::Image& image, juce::Rectangle<int> area)
    {
        auto result = newArgb (area.getWidth(), area.getHeight());
        juce::Graphics g (result);
        // Drawing at the negated origin puts area's top-left corner at (0,0) of the copy.
        g.drawImageAt (image, -area.getX(), -area.getY());
        return result;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream writes at the end of an existing file, so the old file is deleted first
        // to get a fresh PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    }

    //==============================================================================
    static juce::Typeface::Ptr loadFace (const char* fileName)
    {
        juce::MemoryBlock bytes;
        juce::File (SPOOLWARP_FONT_DIR).getChildFile (fileName).loadFileAsData (bytes);

        // A missing or unreadable file leaves bytes empty, and that gives nullptr.
        if (bytes.isEmpty())
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    }

    static juce::Font faceAt (const char* fileName, float height)
    {
        static std::map<juce::String, juce::Typeface::Ptr> faces;
        // operator[] inserts an empty entry on first use; a failed load stays null and is tried
        // again on the next call.
        auto& face = faces[fileName];

        if (face == nullptr)
            face = loadFace (fileName);

#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 builds ask for legacy metrics; older builds take the plain typeface constructor.
        return juce::Font (juce::FontOptions (face).withMetricsKind (juce::TypefaceMetricsKind::legacy)).withHeight (height);
#else
        return juce::Font (face).withHeight (height);
#endif
    }

    juce::Font Fonts::sans (float height)
    {
        return faceAt ("DejaVuSans.ttf", height);
    }

    juce::Font Fonts::sansBold (float height)
    {
        return faceAt ("DejaVuSans-Bold.ttf", height);
    }

    juce::Font Fonts::serifBold (float height)
    {
        return faceAt ("DejaVuSerif-Bold.ttf", height);
    }

    juce::Font Fonts::mono (float height)
    {
        return faceAt ("DejaVuSansMono.ttf", height);
    }

    bool Fonts::loaded()
    {
        // Each face is loaded fresh here rather than taken from the map used by faceAt.
        for (auto* name : { "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf" })
            if (loadFace (name) == nullptr)
                return false;

        return true;
    }

    void printText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font, juce::Colour ink,
                    juce::Justification justification, float shadowAlpha)
    {
        g.setFont (font);

        // The shadow is drawn first, one pixel lower, so the ink lands on top of it.
        if (shadowAlpha > 0.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
            g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
        }

        g.setColour (ink);
        g.drawText (text, area, justification, false);
    }

    static float widthOf (const juce::Font& font, const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::GlyphArrangement::getStringWidth (font, text);
#else
        return font.getStringWidthFloat (text);
#endif
    }

    void printSpaced (juce::Graphics& g, const juce::String& text, float centreX, float baselineY, const juce::Font& font, float tracking,
                      juce::Colour ink, float shadowAlpha)
    {
        juce::GlyphArrangement glyphs;
        float x = 0.0f;

        // Letters are laid out one by one so tracking can be added between each pair.
        for (auto c : text)
        {
            const juce::String letter = juce::String::charToString (c);
            glyphs.addLineOfText (font, letter, x, baselineY);
            x += widthOf (font, letter) + tracking;
        }

        // The tracking after the last letter is removed before centring the run on centreX.
        const auto width = x - tracking;
        // A count of -1 moves every glyph in the arrangement.
        glyphs.moveRangeOfGlyphs (0, -1, centreX - width * 0.5f, 0.0f);

        if (shadowAlpha > 0.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
            glyphs.draw (g, juce::AffineTransform::translation (0.0f, 1.0f));
        }

        g.setColour (ink);
        glyphs.draw (g);
    }

    void drawScrew (juce::Image& image, juce::Point<float> centre, float r, float slotAngle)
    {
        // Unit vector along the slot, used below to turn offsets into slot coordinates.
        const auto dir = juce::Point<float> (std::cos (slotAngle), std::sin (slotAngle));

        // The box is padded by 3 pixels around the head to take in the shadow, which is offset
        // down and right.
        shade (image,
               juce::Rectangle<float> (centre.x - r - 3.0f, centre.y - r - 3.0f, 2.0f * r + 7.0f, 2.0f * r + 7.0f)
                   .getSmallestIntegerContainer(),
               3, [=] (float x, float y)
        {
            const auto dx = x - centre.x, dy = y - centre.y;
            const auto dist = std::sqrt (dx * dx + dy * dy);
            Rgba out;

            // shadow ring of the countersink
            const auto shadowDist = std::sqrt ((dx - 0.8f) * (dx - 0.8f) + (dy - 1.2f) * (dy - 1.2f));
            // Shadow centred 0.8 right and 1.2 down from the head, fading out between r - 0.5 and
            // r + 2.
            out = Rgba::grey (0.0f, 0.45f * (1.0f - smoothstep (r - 0.5f, r + 2.0f, shadowDist)));

            if (dist < r + 0.5f)
            {
                // domed head lit from the upper left
                const auto nx = dx / r, ny = dy / r;
                // Brightness falls along (0.6, 0.8), so the upper-left side of the dome, where nx
                // and ny are negative, is lit.
                const auto light = clamp01 (0.55f - 0.45f * (nx * 0.6f + ny * 0.8f));
                auto head = mix (Rgba::grey (0.38f), Rgba::grey (0.92f), light);
                // along and across rotate the offset into the slot's frame.
                const auto along = dx * dir.x + dy * dir.y, across = -dx * dir.y + dy * dir.x;

                // The slot is a dark band; a thin strip beside it, offset by 0.24 r, is lightened
                // as an edge highlight.
                if (std::abs (across) < r * 0.17f && std::abs (along) < r * 0.86f)
                    head = Rgba::grey (0.16f);
                else if (std::abs (across - r * 0.24f) < r * 0.08f && std::abs (along) < r * 0.8f)
                    head = head.plus (0.12f);

                // The head's alpha comes from coverage of the signed distance to the rim, and the
                // head is composited over the shadow.
                out = head.withAlpha (coverage (dist - r)).over (out);
            }

            return out;
        });
    }

}   // namespace artkit
