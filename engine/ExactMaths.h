#pragma once

#include <cstdint>
#include <cstring>

/** The C library's sinf, tanhf and tanf as the engine needs them, bit for bit, with shortcuts
    where they give the same bits: eight-lane sinf and tanhf (ExactLanes: glibc 2.36's, or a
    correctly rounded tanhf), tanhf taken as +-1 from tanhLimit on, glibc 2.36's tanf polynomial
    in plain single precision, and eight-lane correctly rounded tanf. Each is used only where it agreed with the loaded
    library when the program started; otherwise the library is called.
*/
namespace ExactMaths
{
    /** The bits of a float, for comparisons that tell every value apart (NaNs and the zeros too). */
    inline uint32_t BitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    /** The shortcuts that stand in for the library. */
    enum class Form
    {
        sinLanes,
        tanhLanes,
        roundedTanhLanes,
        tanhSaturation,
        tanPolynomial,
        roundedTanLanes
    };

    /** Why this program does not use a form (the CPU lacks its instructions, or the library's
        results differ), or nullptr when it uses it.
    */
    const char* WhyNotUsed (Form form) noexcept;

    /** Bits of the range [2^-13, 0.6744) where tanf(x) is its polynomial without reduction. */
    constexpr uint32_t tanLowBits = 0x39000000;
    constexpr uint32_t tanHighBits = 0x3f2ca140;

    /** glibc's tanf(x) for x whose bits lie in [tanLowBits, tanHighBits): its polynomial, on one
        float or on each lane of a vector of floats.
    */
    template <typename Float>
    inline Float TanPolynomial (Float x) noexcept
    {
        constexpr float t0 = 3.3333334327e-01f, t1 = 1.3333334029e-01f, t2 = 5.3968254477e-02f, t3 = 2.1869488060e-02f,
                        t4 = 8.8632395491e-03f, t5 = 3.5920790397e-03f, t6 = 1.4562094584e-03f, t7 = 5.8804126456e-04f,
                        t8 = 2.4646313977e-04f, t9 = 7.8179444245e-05f, t10 = 7.1407252108e-05f, t11 = -1.8558637748e-05f,
                        t12 = 2.5907305826e-05f;
        constexpr float y = 0.0f;   // the reduction's low part, 0 without reduction
        const Float z = x * x;
        const Float w = z * z;
        Float r = t1 + w * (t3 + w * (t5 + w * (t7 + w * (t9 + w * t11))));
        const Float v = z * (t2 + w * (t4 + w * (t6 + w * (t8 + w * (t10 + w * t12)))));
        const Float s = z * x;
        r = y + z * (s * (r + v) + y);
        r = r + t0 * s;
        return x + r;
    }

    /** Largest float (exclusive) for which the sinf lanes are exact: every x with 0 <= x < sinLimit. */
    constexpr float sinLimit = 120.0f;

    /** Magnitude (exclusive) up to which the tanhf lanes are exact: every x with |x| < tanhLimit.
        From it on, up to 12, glibc 2.36's tanhf(x) rounds to exactly +-1.
    */
    constexpr float tanhLimit = 9.01091385f;

    /** The hum's drive into tanhf and its level. */
    constexpr float humDrive = 12.0f;
    constexpr float humLevel = 0.0015f;

    /** tanhf(x), taken as +-1 from tanhLimit on where the library agrees, for |x| <= 12. */
    float SaturatingTanh (float x) noexcept;

    /** hums[i] = (tanhf(sinf(phases[i]) * 12) + tanhf(sinf(phases[i] + phases[i]))) * 0.0015 for
        any phases.
    */
    void Hums8 (const float* phases, float* hums) noexcept;

    /** tangents[i] = tanf(arguments[i]) for any arguments. */
    void Tan8 (const float* arguments, float* tangents) noexcept;
}
