#include "ExactLanes.h"
#include "ExactMaths.h"
#include "Spoolwarp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using ExactMaths::BitsOf;

    float floatOf (uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    // The library's functions, called at run time: the compiler would fold calls on constants
    // with its own, correctly rounded, results.
    float (*volatile librarySin) (float) = std::sin;
    float (*volatile libraryTanh) (float) = std::tanh;
    float (*volatile libraryTan) (float) = std::tan;

    float libraryHum (float phase)
    {
        const float driven = librarySin (phase) * 12.0f;
        return (libraryTanh (driven) + libraryTanh (librarySin (phase + phase))) * 0.0015f;
    }

    struct Mismatch
    {
        uint64_t count = 0;
        uint32_t firstBits = 0;
    };

    // Compares an eight-lane function with the library's function for every float whose bits lie
    // in [first, end), on all cores.
    template <typename Lanes, typename Library>
    Mismatch compareEveryFloat (uint32_t first, uint32_t end, Lanes&& lanes, Library&& library)
    {
        const unsigned threads = std::max (1u, std::thread::hardware_concurrency());
        std::atomic<uint64_t> count { 0 };
        std::atomic<uint32_t> firstBits { UINT32_MAX };
        std::vector<std::thread> workers;

        for (unsigned t = 0; t < threads; ++t)
        {
            workers.emplace_back ([&, t]
            {
                const uint64_t span = (uint64_t) end - first;
                const uint64_t from = first + span * t / threads, to = first + span * (t + 1) / threads;
                float in[8], out[8];

                for (uint64_t bits = from; bits < to; bits += 8)
                {
                    for (int i = 0; i < 8; ++i)
                        in[i] = floatOf ((uint32_t) std::min (bits + (uint64_t) i, to - 1));

                    lanes (in, out);

                    for (int i = 0; i < 8; ++i)
                    {
                        if (BitsOf (out[i]) != BitsOf (library (in[i])))
                        {
                            ++count;
                            uint32_t seen = firstBits;

                            while (BitsOf (in[i]) < seen && ! firstBits.compare_exchange_weak (seen, BitsOf (in[i])))
                            {
                            }
                        }
                    }
                }
            });
        }

        for (auto& worker : workers)
            worker.join();

        return { count, firstBits };
    }

    // Why a test of a shortcut is skipped: the engine does not use it, and says why.
    std::string unused (ExactMaths::Form form)
    {
        return std::string (ExactMaths::WhyNotUsed (form)) + ": the engine calls the library";
    }
}

// The shortcuts replace library calls in the engine only because they agree with the library on
// every input they are given: these tests try every float of their ranges wherever the engine
// uses them, and the engine's own results wherever it does not.
TEST (ExactMaths, SinLanesMatchTheLibraryForEveryFloatOfTheirRange)
{
    if constexpr (ExactLanes::built)
    {
        if (ExactMaths::WhyNotUsed (ExactMaths::Form::sinLanes) != nullptr)
            GTEST_SKIP() << unused (ExactMaths::Form::sinLanes);

        const auto m = compareEveryFloat (0u, BitsOf (ExactMaths::sinLimit), ExactLanes::Sin8, librarySin);
        EXPECT_EQ (m.count, 0u) << "first at " << floatOf (m.firstBits);
    }
    else
    {
        GTEST_SKIP() << unused (ExactMaths::Form::sinLanes);
    }
}

TEST (ExactMaths, TanhLanesMatchTheLibraryForEveryFloatOfTheirRange)
{
    if constexpr (ExactLanes::built)
    {
        if (ExactMaths::WhyNotUsed (ExactMaths::Form::tanhLanes) != nullptr)
            GTEST_SKIP() << unused (ExactMaths::Form::tanhLanes);

        for (const uint32_t sign : { 0u, 0x80000000u })
        {
            const auto m = compareEveryFloat (sign, sign | BitsOf (ExactMaths::tanhLimit), ExactLanes::Tanh8, libraryTanh);
            EXPECT_EQ (m.count, 0u) << "first at " << floatOf (m.firstBits);
        }
    }
    else
    {
        GTEST_SKIP() << unused (ExactMaths::Form::tanhLanes);
    }
}

TEST (ExactMaths, TanPolynomialMatchesTheLibraryForEveryFloatOfItsRange)
{
    if (ExactMaths::WhyNotUsed (ExactMaths::Form::tanPolynomial) != nullptr)
        GTEST_SKIP() << unused (ExactMaths::Form::tanPolynomial);

    const auto lanes = [] (const float* in, float* out)
    {
        for (int i = 0; i < 8; ++i)
            out[i] = ExactMaths::TanPolynomial (in[i]);
    };

    const auto m = compareEveryFloat (ExactMaths::tanLowBits, ExactMaths::tanHighBits, lanes, libraryTan);
    EXPECT_EQ (m.count, 0u) << "first at " << floatOf (m.firstBits);
}

// The engine's tangents, polynomial or not, over the polynomial's range and its neighbours.
TEST (ExactMaths, TangentsMatchTheLibraryForEveryFloatAroundThePolynomialsRange)
{
    const auto m = compareEveryFloat (ExactMaths::tanLowBits - 0x100000u, ExactMaths::tanHighBits + 0x100000u, ExactMaths::Tan8,
                                      libraryTan);
    EXPECT_EQ (m.count, 0u) << "first at " << floatOf (m.firstBits);
}

// Every phase the hum takes at each engine rate: the phase sequence starts repeating after
// 8982808 samples at 44100 Hz and 13176857 samples at 48000 Hz.
TEST (ExactMaths, HumsMatchTheFormulaForEveryPhaseOfTheSequence)
{
    constexpr float twoPi = 6.2831855f;
    constexpr int samples = 13176864;

    for (const float rate : { 44100.0f, 48000.0f })
    {
        const float step = ((1.0f / rate) * 50.0f) * twoPi;
        float phases[8], hums[8];
        float phase = 0.0f;
        uint64_t wrong = 0;

        for (int n = 0; n < samples; n += 8)
        {
            for (auto& p : phases)
            {
                p = phase;
                phase = phase + step;

                if (phase >= twoPi)
                    phase = phase - twoPi;
            }

            ExactMaths::Hums8 (phases, hums);

            for (int i = 0; i < 8; ++i)
                wrong += BitsOf (hums[i]) == BitsOf (libraryHum (phases[i])) ? 0u : 1u;
        }

        EXPECT_EQ (wrong, 0u) << rate;
    }
}
