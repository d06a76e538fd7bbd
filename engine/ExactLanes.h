#pragma once

/** Eight-lane forms of the C library's sinf and tanhf (glibc 2.36 on x86-64, which picks its FMA
    sinf on CPUs with AVX2 and FMA) that give its results bit for bit, and correctly rounded
    tanhf and tanf for libraries that round them so (glibc 2.41). They are built only on
    x86-64 and run only on CPUs with AVX2 and FMA; ExactMaths uses each only where it agreed with
    the loaded library at start.

    The library's functions are single calls with long dependency chains (tanhf goes through
    expm1f and two divisions); computing eight results at once in vector lanes, with every
    branch of the library's code as a lane selection, costs a fraction of eight calls.
*/
namespace ExactLanes
{
#if defined(__x86_64__)
    constexpr bool built = true;
#else
    constexpr bool built = false;
#endif

    /** True when this CPU has AVX2 and FMA. */
    bool CpuRunsThem() noexcept;

    /** out[i] = sinf(in[i]) for 0 <= in[i] < ExactMaths::sinLimit. */
    void Sin8 (const float* in, float* out) noexcept;

    /** out[i] = tanhf(in[i]) for |in[i]| < ExactMaths::tanhLimit. */
    void Tanh8 (const float* in, float* out) noexcept;

    /** out[i] = tanhf(in[i]) correctly rounded, as glibc 2.41 gives it, for |in[i]| <
        ExactMaths::tanhLimit: computed in double precision, with the library called for the rare
        lanes too near a rounding boundary to round alone.
    */
    void RoundedTanh8 (const float* in, float* out) noexcept;

    /** out[i] = tanf(in[i]) correctly rounded, as glibc 2.41 gives it, for in[i] whose bits lie
        in [ExactMaths::tanLowBits, ExactMaths::tanHighBits); as RoundedTanh8, with the library
        called for the rare lanes too near a rounding boundary.
    */
    void RoundedTan8 (const float* in, float* out) noexcept;

    /** The hum of ExactMaths::Hums8 from the lanes alone, with tanhf taken as +-1 from
        ExactMaths::tanhLimit on, for 0 <= phases[i] < ExactMaths::sinLimit / 2.
    */
    void Hums8 (const float* phases, float* hums) noexcept;
}
