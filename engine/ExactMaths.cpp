/*
 * Decides once, when this file's statics are initialised, which shortcuts for sinf, tanhf and tanf
 * give the loaded library's bits, then sends eight-value batches through them. Each verdict
 * function samples a shortcut against the library and returns nullptr or a reason, and these
 * reasons are kept as constants and turned into flags. Hums8, Tan8 and SaturatingTanh read those
 * flags on each call and hand any lane a shortcut does not cover to the library. WhyNotUsed
 * reports the stored reasons.
 */
#include "ExactMaths.h"
#include "ExactLanes.h"

#include <cmath>

namespace
{
    using ExactMaths::BitsOf;

    // The library's functions, called through pointers the compiler cannot see through: it would
    // fold calls on constants with its own, correctly rounded, results.
    float (*volatile librarySin) (float) = std::sin;
    float (*volatile libraryTanh) (float) = std::tanh;
    float (*volatile libraryTan) (float) = std::tan;

    // True when form gives the library's bits on a spread of floats over [low, high), eight at a
    // time. The spread's floats differ in all their bits; the maths tests try every float.
    template <typename Form8, typename Library>
    bool agreeOnSamples (double low, double high, Form8&& form, Library&& library) noexcept
    {
        // 16384 samples make 2048 batches of eight. Sample k sits at the middle of the k-th of
        // 16384 equal slices, so for sinf over [0, 120) sample 0 is 120 × 0.5 / 16384, about
        // 0.0037, and neither end of the range is ever tried.
        constexpr int samples = 16384;
        float in[8], out[8];

        for (int batch = 0; batch < samples / 8; ++batch)
        {
            for (int lane = 0; lane < 8; ++lane)
                in[lane] = (float) (low + (high - low) * ((batch * 8 + lane) + 0.5) / samples);

            // The whole batch goes through the shortcut at once, and then each lane is checked
            // against its own library call. The first mismatch ends the test.
            form (in, out);

            for (int lane = 0; lane < 8; ++lane)
                if (BitsOf (out[lane]) != BitsOf (library (in[lane])))
                    return false;
        }

        return true;
    }

    // Reinterprets a bit pattern as a float, so tanLowBits and tanHighBits become the ends of the
    // sampled tanf range.
    float floatOf (uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    constexpr const char* notBuilt = "the lanes are built for x86-64 only";
    constexpr const char* cpuLacks = "the CPU lacks AVX2 and FMA";

    // Each lanes verdict checks that the lanes are built and that the CPU can run them before
    // sampling them, so the lanes are never executed on a CPU without AVX2 and FMA.
    const char* sinLanesVerdict() noexcept
    {
        if constexpr (! ExactLanes::built)
            return notBuilt;
        else if (! ExactLanes::CpuRunsThem())
            return cpuLacks;
        else
            return agreeOnSamples (0.0, ExactMaths::sinLimit, ExactLanes::Sin8, librarySin) ? nullptr
                                                                                            : "the library's sinf differs from the lanes";
    }

    const char* tanhLanesVerdict() noexcept
    {
        if constexpr (! ExactLanes::built)
            return notBuilt;
        else if (! ExactLanes::CpuRunsThem())
            return cpuLacks;
        else
            return agreeOnSamples (-ExactMaths::tanhLimit, ExactMaths::tanhLimit, ExactLanes::Tanh8, libraryTanh)
                       ? nullptr
                       : "the library's tanhf differs from the lanes";
    }

    // The same sampling as tanhLanesVerdict, but a match here means the library rounds tanhf
    // correctly.
    const char* roundedTanhLanesVerdict() noexcept
    {
        if constexpr (! ExactLanes::built)
            return notBuilt;
        else if (! ExactLanes::CpuRunsThem())
            return cpuLacks;
        else
            return agreeOnSamples (-ExactMaths::tanhLimit, ExactMaths::tanhLimit, ExactLanes::RoundedTanh8, libraryTanh)
                       ? nullptr
                       : "the library's tanhf is not correctly rounded";
    }

    const char* tanhSaturationVerdict() noexcept
    {
        const auto saturated = [] (const float* in, float* out)
        {
            for (int i = 0; i < 8; ++i)
                out[i] = std::copysign (1.0f, in[i]);
        };

        const float ends[] = { ExactMaths::tanhLimit, -ExactMaths::tanhLimit, 12.0f, -12.0f };

        // The midpoint samples never reach the ends, so tanhLimit, 12 and their negatives are
        // checked directly first.
        for (const float x : ends)
            if (BitsOf (libraryTanh (x)) != BitsOf (std::copysign (1.0f, x)))
                return "the library's tanhf is not +-1 from the threshold on";

        // Both signs are sampled, each over its own side between tanhLimit and 12.
        const bool agree = agreeOnSamples (ExactMaths::tanhLimit, 12.0, saturated, libraryTanh)
                           && agreeOnSamples (-12.0, -ExactMaths::tanhLimit, saturated, libraryTanh);
        return agree ? nullptr : "the library's tanhf is not +-1 from the threshold on";
    }

    const char* tanPolynomialVerdict() noexcept
    {
        const auto polynomial = [] (const float* in, float* out)
        {
            for (int i = 0; i < 8; ++i)
                out[i] = ExactMaths::TanPolynomial (in[i]);
        };

        // The scalar form of the template is sampled here, and Tan8 runs its four-lane form.
        return agreeOnSamples (floatOf (ExactMaths::tanLowBits), floatOf (ExactMaths::tanHighBits), polynomial, libraryTan)
                   ? nullptr
                   : "the library's tanf differs from the polynomial";
    }

    const char* roundedTanLanesVerdict() noexcept
    {
        if constexpr (! ExactLanes::built)
            return notBuilt;
        else if (! ExactLanes::CpuRunsThem())
            return cpuLacks;
        else
            return agreeOnSamples (floatOf (ExactMaths::tanLowBits), floatOf (ExactMaths::tanHighBits), ExactLanes::RoundedTan8, libraryTan)
                       ? nullptr
                       : "the library's tanf is not correctly rounded";
    }

    // Evaluated once, in this order, during static initialisation; the flags below stay fixed from
    // then on.
    const char* const whyNotSinLanes = sinLanesVerdict();
    const char* const whyNotTanhLanes = tanhLanesVerdict();
    const char* const whyNotRoundedTanhLanes = roundedTanhLanesVerdict();
    const char* const whyNotTanhSaturation = tanhSaturationVerdict();
    const char* const whyNotTanPolynomial = tanPolynomialVerdict();
    const char* const whyNotRoundedTanLanes = roundedTanLanesVerdict();

    const bool sinLanes = whyNotSinLanes == nullptr;
    const bool tanhLanes = whyNotTanhLanes == nullptr;
    const bool roundedTanhLanes = whyNotRoundedTanhLanes == nullptr;
    const bool tanhSaturation = whyNotTanhSaturation == nullptr;
    const bool tanPolynomial = whyNotTanPolynomial == nullptr;
    const bool roundedTanLanes = whyNotRoundedTanLanes == nullptr;
    // ExactLanes::Hums8 does sinf, tanhf and the saturation all in lanes, so it needs all three to
    // agree. The correctly rounded tanhf does not qualify it.
    const bool allLanes = sinLanes && tanhLanes && tanhSaturation;

    // out[i] = sinf(in[i]); inRange: 0 <= in[i] < sinLimit for every i.
    void sines (const float* in, bool inRange, float* out) noexcept
    {
        if constexpr (ExactLanes::built)
        {
            // inRange covers all eight lanes, so a single lane outside [0, sinLimit) sends the
            // whole batch to the library.
            if (sinLanes && inRange)
            {
                ExactLanes::Sin8 (in, out);
                return;
            }
        }

        for (int i = 0; i < 8; ++i)
            out[i] = std::sin (in[i]);
    }

    // x[i] = tanhf(x[i]) for |x[i]| <= 12.
    void tanhs (float* x) noexcept
    {
        if constexpr (ExactLanes::built)
        {
            // glibc 2.36's lanes are preferred when both agree, and the rounded ones serve a
            // library that rounds tanhf correctly.
            if (tanhLanes || roundedTanhLanes)
            {
                float lanes[8];
                (tanhLanes ? ExactLanes::Tanh8 : ExactLanes::RoundedTanh8) (x, lanes);

                // The lanes hold only below tanhLimit, so their results for larger magnitudes are
                // dropped and SaturatingTanh gives those.
                for (int i = 0; i < 8; ++i)
                    x[i] = std::abs (x[i]) < ExactMaths::tanhLimit ? lanes[i] : ExactMaths::SaturatingTanh (x[i]);

                return;
            }
        }

        for (int i = 0; i < 8; ++i)
            x[i] = ExactMaths::SaturatingTanh (x[i]);
    }

    // Four floats in the lanes of a vector; arithmetic on it is lane by lane.
    using Lanes = float __attribute__ ((vector_size (16)));
}

const char* ExactMaths::WhyNotUsed (Form form) noexcept
{
    switch (form)
    {
        case Form::sinLanes: return whyNotSinLanes;
        case Form::tanhLanes: return whyNotTanhLanes;
        case Form::roundedTanhLanes: return whyNotRoundedTanhLanes;
        case Form::tanhSaturation: return whyNotTanhSaturation;
        case Form::tanPolynomial: return whyNotTanPolynomial;
        case Form::roundedTanLanes: return whyNotRoundedTanLanes;
    }

    // Reached only for a value outside the enumerators.
    return "not a form";
}

float ExactMaths::SaturatingTanh (float x) noexcept
{
    // Below tanhLimit, or when the library disagreed on saturation, std::tanh on a float gives
    // tanhf.
    return tanhSaturation && std::abs (x) >= tanhLimit ? std::copysign (1.0f, x) : std::tanh (x);
}

void ExactMaths::Hums8 (const float* phases, float* hums) noexcept
{
    bool inRange = true;

    // Phases must stay below sinLimit / 2 so that their doubles stay below sinLimit too. For
    // example, 59.9 doubles to 119.8, which is still inside.
    for (int i = 0; i < 8; ++i)
        inRange = inRange && phases[i] >= 0.0f && phases[i] < sinLimit * 0.5f;

    if constexpr (ExactLanes::built)
    {
        if (allLanes && inRange)
        {
            ExactLanes::Hums8 (phases, hums);
            return;
        }
    }

    // In the fallback, |sin| ≤ 1 keeps both tanh inputs within ±12, even the fundamental driven by
    // 12, as tanhs requires.
    float doubled[8], fundamentals[8], seconds[8];

    for (int i = 0; i < 8; ++i)
        doubled[i] = phases[i] + phases[i];

    sines (phases, inRange, fundamentals);
    sines (doubled, inRange, seconds);

    for (auto& x : fundamentals)
        x = x * humDrive;

    tanhs (fundamentals);
    tanhs (seconds);

    for (int i = 0; i < 8; ++i)
        hums[i] = (fundamentals[i] + seconds[i]) * humLevel;
}

void ExactMaths::Tan8 (const float* arguments, float* tangents) noexcept
{
    if (tanPolynomial)
    {
        // Two passes of four lanes cover the eight arguments. Arguments outside the polynomial's
        // range are computed as well and replaced below.
        for (int i = 0; i < 8; i += 4)
        {
            Lanes lanes;
            std::memcpy (&lanes, arguments + i, sizeof (lanes));
            lanes = TanPolynomial (lanes);
            std::memcpy (tangents + i, &lanes, sizeof (lanes));
        }
    }
    else if constexpr (ExactLanes::built)
    {
        // The rounded lanes are tried only when the polynomial disagreed with the library.
        if (roundedTanLanes)
            ExactLanes::RoundedTan8 (arguments, tangents);
    }

    const bool lanes = tanPolynomial || roundedTanLanes;

    // Unsigned wrap-around lets one comparison test both ends. Bits below tanLowBits, such as
    // 0x38FFFFFF, wrap to 0xFFFFFFFF, and a negative float's sign bit puts it above tanHighBits,
    // so both go to the library. With no shortcut, every lane does.
    for (int i = 0; i < 8; ++i)
        if (! lanes || BitsOf (arguments[i]) - tanLowBits >= tanHighBits - tanLowBits)
            tangents[i] = std::tan (arguments[i]);
}
