/*
 * Tests the tape-echo engine CSpoolwarp and the DSP object it holds in `dsp`. The construction
 * tests check what each sample rate derives: sizes, head offsets, filter and time coefficients,
 * and a flaw map drawn from rand() after seeding. Other tests cover the tape step RollTape, the
 * wow oscillator, smoothers and filters, and how SetParameter writes each control. Full sessions
 * are compared bit for bit with ReferenceEngine, and non-finite or overflowing inputs must leave
 * every state finite. Because the flaw map and the oscillator draw from the global rand(), every
 * engine takes testSeed, and engines that are compared run one after the other.
 */
#include "Spoolwarp.h"
#include "engine_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    // Passed to every engine so its flaw map and wow draws repeat from run to run; SameSeedSameMap
    // shows that another seed gives another map.
    constexpr unsigned int testSeed = 1234u;
    // Used, with notANumber, as a wow rate in ModOscillatorRate and as a bad value in the fault
    // cases.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    using ExactMaths::BitsOf;

    // The processor's push of a complete parameter set, indexes 0 to 10 in order.
    void applyAll (CSpoolwarp& engine, const std::array<float, 11>& values)
    {
        // Indexes go in ascending order, so a later control sees whatever an earlier one has
        // already written; HeadGainInAnyOrder checks that the order does not matter for the three
        // head switches.
        for (int32_t i = 0; i < 11; ++i)
            engine.SetParameter (i, values[(size_t) i]);
    }

    // Index 6 (head 1) is on, indexes 7 and 8 (heads 2 and 3) are off, index 9 (tone) is off and
    // index 10 (motor) is on; indexes 2, 3 and 5 sit at 64/127, about 0.504.
    const std::array<float, 11> defaults { 1.0f, 1.0f, 64.0f / 127.0f, 64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f };

    // Small deterministic noise source that leaves rand() alone.
    struct Noise
    {
        // A fixed start, so each new Noise gives the same sequence; runNoise and the sessions
        // depend on this.
        uint32_t state = 22222u;

        // Returns a value in [-1, 1), and never touches rand(), so the engines' rand() draws stay
        // in step with each other.
        float next()
        {
            // A 32-bit linear congruential step; unsigned overflow gives the wrap modulo 2^32.
            state = state * 1664525u + 1013904223u;
            // The state is read as signed and scaled by 2^-31, so 0x80000000 gives exactly -1.0
            // and 0x7fffffff gives just under 1.0.
            return (float) (int32_t) state * (1.0f / 2147483648.0f);
        }
    };
}

//==============================================================================
struct ConstructionCase
{
    // Expected derived values for one sample rate, compared with the constructed engine's dsp.
    float rate;
    // 5.5 seconds of samples: 44100 × 5.5 = 242550 and 48000 × 5.5 = 264000.
    uint64_t tapeLength;
    // 98 % of the tape length: 0.98 × 242550 = 237699 and 0.98 × 264000 = 258720.
    int32_t spliceThreshold;
    // Proportional to the rate: 14893 / 44100 and 16210 / 48000 are both about 0.3377. Subtracting
    // entry 0 gives each playback head's delay, as HeadGeometry checks.
    int32_t headOffset[4];
    // The increment for a 1 Hz wow, truncated: 2^32 / 44100 = 97391.5 gives 97391, and 2^32 /
    // 48000 = 89478.5 gives 89478. It matches ModOscillatorRate's 1 Hz row.
    uint32_t phaseIncrement;
    float f[4], fb[4];   // headFilterA, headFilterB, hissFilter, lowCutFilter
};

// Names each instance by its rate in gtest's output, where the field dump would be unreadable.
static void PrintTo (const ConstructionCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class EngineConstruction : public ::testing::TestWithParam<ConstructionCase>
{
};

// Checks every value the constructor derives from the rate against the table below.
TEST_P (EngineConstruction, DerivesSizesPositionsAndCoefficients)
{
    const auto& c = GetParam();
    CSpoolwarp engine (c.rate, testSeed);
    const auto& d = *engine.dsp;

    EXPECT_EQ (d.sampleRate, c.rate);
    // The inverse must be exactly 1 / rate, not merely close, since EXPECT_EQ compares the floats
    // themselves.
    EXPECT_EQ (d.invSampleRate, 1.0f / c.rate);
    EXPECT_EQ (d.toneInvSampleRate, 1.0f / c.rate);
    EXPECT_EQ (d.tapeLength, c.tapeLength);
    EXPECT_EQ (d.spliceThreshold, c.spliceThreshold);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (d.headOffset[j], c.headOffset[j]) << "head " << j;

    // After construction the oscillator already runs at 1 Hz for this rate.
    EXPECT_EQ (d.modOsc->phaseIncrement.get(), c.phaseIncrement);
    EXPECT_EQ (d.modOsc->sampleRate, c.rate);

    // Same order as the f and fb arrays of ConstructionCase.
    const CResonantLowpass* filters[] = { &d.headFilterA, &d.headFilterB, &d.hissFilter, &d.lowCutFilter };

    for (int i = 0; i < 4; ++i)
    {
        // The cutoffs are fixed in hertz. The coefficient therefore scales by 44100 / rate: 0.18 ×
        // 44100 / 48000 = 0.165375. The small tolerances allow for float rounding in the
        // derivation.
        EXPECT_NEAR (filters[i]->f, c.f[i], 1e-7f) << "filter " << i;
        EXPECT_NEAR (filters[i]->fb, c.fb[i], 2e-7f) << "filter " << i;
    }

    // All N + 1 tape values are zero (the sanitizer build also checks the size).
    EXPECT_TRUE (std::all_of (d.tape.get(), d.tape.get() + d.tapeLength + 1, [] (float v) { return BitsOf (v) == 0; }));

    // Each time constant closes 99 % of a gap in its time.
    const std::pair<float, float> constants[] = { { d.motorRiseCoef, 3600.0f },
                                                  { d.motorFallCoef, 1500.0f },
                                                  { d.envAttackCoef, 100.0f },
                                                  { d.envReleaseCoef, 100.0f } };

    // A one-pole coefficient closes 99 % of a gap when coef^(samples) = 0.01. For example, the
    // motor rise at 44100 Hz takes 3.6 × 44100 = 158760 samples, and 0.999971^158760 ≈ e^-4.6 ≈
    // 0.01.
    for (const auto& [coef, ms] : constants)
        EXPECT_NEAR (std::pow ((double) coef, ms * 0.001 * c.rate), 0.01, 2e-4) << ms << " ms";

    // The tolerance is relative, one part per million, because 4 × 48000² is near 9.2e9, where
    // floats are spaced far apart.
    EXPECT_NEAR (d.fourRateSquared, 4.0 * c.rate * c.rate, 1e-6 * c.rate * c.rate);
    EXPECT_EQ (d.twoRate, 2.0f * c.rate);
    // 1 % and 45 % of the rate, that is 441 Hz and 19845 Hz at 44100; WetCutoffFollowsTheSpeed
    // clamps to these bounds.
    EXPECT_EQ (d.wetCutoffMin, 0.01f * c.rate);
    EXPECT_EQ (d.wetCutoffMax, 0.45f * c.rate);
    // The motor starts at half speed, not at rest; the Motor test sets it to 0 before timing the
    // rise.
    EXPECT_EQ (d.smoothedSpeed, 0.5f);
    EXPECT_EQ (d.headMixGain.get(), 1.0f);
    EXPECT_EQ (d.motorOn.get(), 1.0f);
    // The hiss generator's starting state, the same value from which
    // HissSequenceStartsWithKnownValues steps.
    EXPECT_EQ (d.hissState, 19.19191919191919);
}

// One case per engine rate; each adds its own sanitizer run of the tape size check.
INSTANTIATE_TEST_SUITE_P (Rates, EngineConstruction,
                          ::testing::Values (ConstructionCase { 44100.0f,
                                                                242550,
                                                                237699,
                                                                { 14893, 30637, 41276, 54892 },
                                                                97391,
                                                                { 0.18f, 0.11f, 0.11f, 0.03f },
                                                                { 0.8434147f, 1.5077528f, 0.5308989f, 1.0154638f } },
                                             ConstructionCase { 48000.0f,
                                                                264000,
                                                                258720,
                                                                { 16210, 33347, 44926, 59747 },
                                                                89478,
                                                                { 0.165375f, 0.1010625f, 0.1010625f, 0.0275625f },
                                                                { 0.8352942f, 1.4998212f, 0.5281061f, 1.0141718f } }));

// A cross-check of the pow test at 44100 with fixed numbers. Release equals attack because both
// are 100 ms.
TEST (EngineConstruction, TimeConstantsAt44100)
{
    CSpoolwarp engine (44100.0f, testSeed);
    EXPECT_NEAR (engine.dsp->motorRiseCoef, 0.999971f, 1e-6f);
    EXPECT_NEAR (engine.dsp->motorFallCoef, 0.999930f, 1e-6f);
    EXPECT_NEAR (engine.dsp->envAttackCoef, 0.998956f, 1e-6f);
    EXPECT_EQ (engine.dsp->envReleaseCoef, engine.dsp->envAttackCoef);
}

//==============================================================================
struct FlawCase
{
    // Also used as the gtest name suffix, so it must be unique and a valid identifier.
    const char* name;
    uint64_t length;
    // How many cells a zero draw marks, starting with its own cell.
    int32_t runLength;
    std::vector<uint64_t> zeroDraws;                     // positions whose draw is 0 modulo 0x8000
    std::vector<std::pair<uint64_t, uint64_t>> flawed;   // expected half-open ranges
};

// Prints the case name instead of gtest's byte dump of the vectors.
static void PrintTo (const FlawCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlawMapRule : public ::testing::TestWithParam<FlawCase>
{
};

// Feeds FillFlawMap a scripted draw callback in place of rand() and checks each cell against the
// expected runs.
TEST_P (FlawMapRule, MarksRunsFromZeroDraws)
{
    const auto& c = GetParam();
    // Prefilled with -1, so a cell the rule never writes fails the check, which expects 0 or 1.
    std::vector<float> map (c.length, -1.0f);
    uint64_t position = 0;

    // Each call of the callback stands for the draw at the next position; `position` counts the
    // calls.
    FillFlawMap (map.data(), c.length, c.runLength, [&]
    {
        const bool zero = std::find (c.zeroDraws.begin(), c.zeroDraws.end(), position++) != c.zeroDraws.end();
        return zero ? 0x18000 : 0x4d21;   // 0x18000 & 0x7fff is 0
    });

    // The map takes exactly one draw per cell, even inside a run. The constructor test depends on
    // this to know which rand() value the oscillator gets next.
    EXPECT_EQ (position, c.length) << "one draw per position";

    for (uint64_t i = 0; i < c.length; ++i)
    {
        const bool inRun = std::any_of (c.flawed.begin(), c.flawed.end(),
                                        [i] (auto range) { return i >= range.first && i < range.second; });
        // ASSERT stops at the first wrong cell instead of reporting thousands.
        ASSERT_EQ (map[i], inRun ? 1.0f : 0.0f) << "position " << i;
    }
}

// "restartInsideRun": the zero at 1100 falls inside the run that began at 1000 and starts a fresh
// 1984-cell run there, so marking ends at 3084. "adjacentRuns": the zero at 13 is the first cell
// after [5, 13), so the two runs join into [5, 21). "lastPosition" shows a run cut to a single
// cell by the end of the map.
INSTANTIATE_TEST_SUITE_P (Cases, FlawMapRule,
                          ::testing::Values (FlawCase { "none", 50, 8, {}, {} }, FlawCase { "single", 50, 8, { 10 }, { { 10, 18 } } },
                                             FlawCase { "atStart", 50, 8, { 0 }, { { 0, 8 } } },
                                             FlawCase { "lastPosition", 50, 8, { 49 }, { { 49, 50 } } },
                                             FlawCase { "endsWithMap", 50, 8, { 45 }, { { 45, 50 } } },
                                             FlawCase { "restartInsideRun", 6000, 1984, { 1000, 1100 }, { { 1000, 1000 + 1984 + 100 } } },
                                             FlawCase { "adjacentRuns", 50, 8, { 5, 13 }, { { 5, 21 } } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Rebuilds the expected map the way the constructor does: seed rand(), take one rand() per cell
// through FillFlawMap, then the next draw belongs to the wow oscillator.
TEST (FlawMap, ConstructorAppliesTheRuleToRandAfterSeeding)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        // 44100 × 5.5 = 242550 cells, the same as the tape length.
        const auto n = (uint64_t) (rate * 5.5);
        // 45 ms of samples, truncated; the last two lines of the test pin the results.
        const auto runLength = (int32_t) (rate * 0.045f);

        std::srand (testSeed);
        std::vector<float> expected (n);
        FillFlawMap (expected.data(), n, runLength, [] { return std::rand(); });
        // Only the low 15 bits are used, so this is the value in [0, 32767] that the oscillator's
        // first Tick should hold.
        const int nextDraw = std::rand() & 0x7fff;

        CSpoolwarp engine (rate, testSeed);
        ASSERT_EQ (engine.dsp->tapeLength, n);
        // Compared as bytes, so the constructor must give exactly 0.0f and 1.0f, with no negative
        // zero.
        ASSERT_EQ (std::memcmp (expected.data(), engine.dsp->flawMap.get(), n * sizeof (float)), 0) << rate;
        // The draw is mapped into [-0.5, 0.5): 0 gives -0.5, and 32767 × 3.051757e-5 - 0.5 is just
        // under 0.5.
        EXPECT_EQ (engine.dsp->modOsc->Tick(), (float) nextDraw * 3.051757e-5f - 0.5f)
            << "the oscillator's first draw follows the N draws of the map";

        // Runs are runLength long unless restarted or cut by the end of the map.
        const float* map = engine.dsp->flawMap.get();
        // Counts the starts of runs, so the test fails if this seed happens to yield no flaws and
        // the length check tests nothing.
        int runs = 0;

        for (uint64_t i = 0; i < n; ++i)
        {
            // A run starts at a 1 that is at index 0 or follows a 0.
            if (std::equal_to<float>() (map[i], 1.0f) && (i == 0 || std::equal_to<float>() (map[i - 1], 0.0f)))
            {
                uint64_t end = i;

                while (end < n && std::equal_to<float>() (map[end], 1.0f))
                    ++end;

                // A run can be longer than runLength when a restart extends it, but shorter only
                // where the map ends.
                EXPECT_TRUE (end - i >= (uint64_t) runLength || end == n) << "run at " << i;
                ++runs;
            }
        }

        EXPECT_GT (runs, 0);
    }

    // 44100 × 0.045f is 1984.5 in float, and the cast truncates it to 1984; 48000 gives exactly
    // 2160.
    EXPECT_EQ ((int32_t) (44100.0f * 0.045f), 1984);
    EXPECT_EQ ((int32_t) (48000.0f * 0.045f), 2160);
}

// The map depends only on the seed: equal seeds give identical bytes, and the next seed gives
// different ones.
TEST (FlawMap, SameSeedSameMap)
{
    CSpoolwarp a (44100.0f, 99u), b (44100.0f, 99u), c (44100.0f, 100u);
    const auto bytes = a.dsp->tapeLength * sizeof (float);
    EXPECT_EQ (std::memcmp (a.dsp->flawMap.get(), b.dsp->flawMap.get(), bytes), 0);
    EXPECT_NE (std::memcmp (a.dsp->flawMap.get(), c.dsp->flawMap.get(), bytes), 0);
}

//==============================================================================
TEST (TapeStep, HissSequenceStartsWithKnownValues)
{
    // The constructor's starting hiss state. NextHiss advances this double and returns a float.
    double state = 19.19191919191919;
    EXPECT_EQ (CCSpoolwarpDSP::NextHiss (state), -0.34047547f);
    // One step moves the state from 19.1919… to 19.3297…, still inside [19, 20).
    EXPECT_EQ (state, 19.329762269156163);
    EXPECT_EQ (CCSpoolwarpDSP::NextHiss (state), 0.27941877f);
    EXPECT_EQ (CCSpoolwarpDSP::NextHiss (state), 0.43636924f);

    // Over 100000 steps the output stays in [-1, 1) and the state in [19, 20), so the sequence
    // neither escapes nor settles into a value outside those ranges.
    for (int i = 0; i < 100000; ++i)
    {
        const float raw = CCSpoolwarpDSP::NextHiss (state);
        ASSERT_TRUE (raw >= -1.0f && raw < 1.0f);
        ASSERT_TRUE (state >= 19.0 && state < 20.0);
    }
}

// Checks the first three records with no input: filtered hiss on clean tape, and half of it where
// the flaw map marks a flaw.
TEST (TapeStep, FirstStepRecordsFilteredHissAndFlawsHalveIt)
{
    // NextHiss × 0.0025 for the first three states; for example, -0.34047547 × 0.0025 ≈
    // -0.00085118867.
    const double noises[] = { -0.00085118867, 0.00069854688, 0.0010909231 };
    double hissState = 19.19191919191919;
    CSpoolwarp clean (44100.0f, testSeed), flawed (44100.0f, testSeed);
    auto& c = *clean.dsp;
    auto& f = *flawed.dsp;
    // Forcing the maps to all 0 and all 1 removes the dependence on where this seed's flaws fall.
    std::fill (c.flawMap.get(), c.flawMap.get() + c.tapeLength, 0.0f);
    std::fill (f.flawMap.get(), f.flawMap.get() + f.tapeLength, 1.0f);

    // A copy of the engine's hiss filter, stepped alongside it so the expected record can be
    // computed bit for bit.
    CResonantLowpass hiss = c.hissFilter;

    for (int step = 0; step < 3; ++step)
    {
        // The record head trails the tape position by headOffset[0] and wraps. At step 0 with
        // tapePos 0 this gives 242550 - 14893 = 227657, the cell that RecordAndPlaybackIndexesWrap
        // also checks.
        const int32_t recordIndex = (int32_t) c.tapeLength + step - c.headOffset[0];
        clean.dsp->RollTape (0.0f);
        flawed.dsp->RollTape (0.0f);

        const float noise = (CCSpoolwarpDSP::NextHiss (hissState) * 0.0025f) * 1.0f;
        EXPECT_NEAR (noise, noises[step], 1e-11) << step;
        // Exact equality: the engine records the same float that the same filter produces from the
        // same noise.
        EXPECT_EQ (c.tape[(size_t) recordIndex], hiss.Tick (noise)) << step;
        // A flawed cell holds exactly half of the clean record.
        EXPECT_EQ (f.tape[(size_t) recordIndex], 0.5f * c.tape[(size_t) recordIndex]) << step;
    }
}

// Checks that record and playback positions wrap below 0 and that the tape position wraps past the
// end.
TEST (TapeStep, RecordAndPlaybackIndexesWrap)
{
    CSpoolwarp engine (44100.0f, testSeed);
    auto& d = *engine.dsp;
    const float marker = 0.75f;

    // 242550 - 54892 = 187658: the playback head for headEnabled[2] reads headOffset[3] behind the
    // position.
    d.tape[187658] = marker;   // under playback head 3 while the erase head is at 0
    // headEnabled[0..2] are heads 1 to 3 and use headOffset[1..3]; headOffset[0] is the record
    // head.
    d.headEnabled[2] = true;
    // One RollTape call records the input and returns what the enabled heads read.
    const float heard = d.RollTape (2.0f);

    // With nothing else set, one call advances the tape by exactly one cell.
    EXPECT_EQ (d.tapePos.get(), 1u);
    EXPECT_NEAR (d.tape[227657], 2.0f, 0.01f);   // the record head at 0 - 14893 + 242550
    // The 0.75 marker reaches the output only through head 3's filter, so the test asks for some
    // clear level, not the marker itself.
    EXPECT_GT (heard, 0.015f);

    // Starts at the last cell to make the position wrap.
    d.tapePos = d.tapeLength - 1;
    d.tape[d.tapeLength - 1] = 1.0f;
    d.RollTape (0.0f);
    // The position wraps from tapeLength - 1 to 0 instead of reaching tapeLength.
    EXPECT_EQ (d.tapePos.get(), 0u);
    EXPECT_EQ (d.tape[d.tapeLength - 1], 0.002f);   // erased, not recorded
}

// With every head off, stored filter energy must drain to silence while recording goes on.
TEST (TapeStep, AllHeadsOffDecaysToSilence)
{
    CSpoolwarp engine (44100.0f, testSeed);
    auto& d = *engine.dsp;
    d.headFilterA.buf0 = d.headFilterA.buf1 = 0.3f;
    d.headFilterB.buf0 = d.headFilterB.buf1 = -0.2f;
    float out = 1.0f;

    for (int i = 0; i < 20000; ++i)
        out = d.RollTape (0.5f);

    // After 20000 steps the output is below 1e-30, so neither filter is left ringing or stuck at a
    // constant.
    EXPECT_LT (std::abs (out), 1e-30f);
    // The first record, made at step 0, is still on tape: the erase position (20000) has not yet
    // reached cell 227657.
    EXPECT_NEAR (d.tape[(size_t) (d.tapeLength - (uint64_t) d.headOffset[0])], 0.5f, 0.01f);
}

struct GeometryCase
{
    // The rate and the expected delays, in tape steps, for heads 1 to 3.
    float rate;
    int delays[3];
};

static void PrintTo (const GeometryCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class HeadGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

// An impulse recorded on one of two identical engines makes their outputs part exactly when a head reads it.
TEST_P (HeadGeometry, EachHeadHearsARecordingAfterItsDelay)
{
    // Each expected delay is headOffset[head + 1] - headOffset[0]; at 44100, 30637 - 14893 =
    // 15744, and likewise 26383 and 39999.
    const auto& c = GetParam();

    for (int head = 0; head < 3; ++head)
    {
        // Both engines share the seed and the settings, so the impulse is their only difference;
        // hiss and flaws cancel out of the comparison.
        CSpoolwarp withImpulse (c.rate, testSeed), silent (c.rate, testSeed);
        withImpulse.dsp->headEnabled[head] = true;
        silent.dsp->headEnabled[head] = true;
        int firstDifference = -1;

        // 50000 steps covers the longest delay, 43537 at 48000 Hz.
        for (int step = 0; step < 50000 && firstDifference < 0; ++step)
        {
            const float a = withImpulse.dsp->RollTape (step == 0 ? 1.0f : 0.0f);
            const float b = silent.dsp->RollTape (0.0f);

            // Compared as bits, so even a tiny leak of the impulse counts as heard.
            if (BitsOf (a) != BitsOf (b))
                firstDifference = step;
        }

        EXPECT_EQ (firstDifference, c.delays[head]) << "head " << head + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HeadGeometry,
                          ::testing::Values (GeometryCase { 44100.0f, { 15744, 26383, 39999 } },
                                             GeometryCase { 48000.0f, { 17137, 28716, 43537 } }));

//==============================================================================
TEST (ModOscillator, DrawsOncePerPeriod)
{
    // Checks that the oscillator takes one rand() draw per wrap of its phase and holds it in
    // between.
    CModOscillator osc (44100.0f);
    // At 1 Hz the increment is 97391, and 2^32 / 97391 ≈ 44100.5, so the phase wraps during call
    // 44101.
    osc.SetRate (1.0f);
    std::srand (77u);
    const int first = std::rand() & 0x7fff;
    const int second = std::rand() & 0x7fff;
    // The third draw is taken whole, to check afterwards that the oscillator has used up exactly
    // two.
    const int third = std::rand();

    // Reseeding repeats the sequence, so the oscillator's draws are the first and second values
    // above.
    std::srand (77u);
    // The first Tick draws at once; the value is not held from zero.
    const float held = osc.Tick();
    EXPECT_EQ (held, (float) first * 3.051757e-5f - 0.5f);

    // Calls 2 to 44100 must return the first draw unchanged, which also shows they make no draw.
    for (int call = 2; call <= 44100; ++call)
        ASSERT_EQ (osc.Tick(), held) << call;

    EXPECT_EQ (osc.Tick(), (float) second * 3.051757e-5f - 0.5f) << "call 44101";
    EXPECT_EQ (std::rand(), third) << "exactly two draws";
}

struct RateCase
{
    float hz;
    uint32_t increment;
};

static void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.hz << " Hz: increment " << c.increment;
}

class ModOscillatorRate : public ::testing::TestWithParam<RateCase>
{
};

// The increment is hz × 2^32 / rate, truncated to a 64-bit integer and cut to its low 32 bits.
TEST_P (ModOscillatorRate, StoresTheLowBitsOfTheTruncation)
{
    CModOscillator osc (44100.0f);
    osc.SetRate (GetParam().hz);
    EXPECT_EQ (osc.phaseIncrement.get(), GetParam().increment) << GetParam().hz;
}

// 1.1 and 7.1 Hz are the wow rates for speed values 0 and 1. -1 Hz wraps to 2^32 - 97391. 44100 Hz
// is exactly 2^32, so its low bits are 0, and 66150 Hz is 1.5 × 2^32, leaving 2^31.
INSTANTIATE_TEST_SUITE_P (Rates, ModOscillatorRate,
                          ::testing::Values (RateCase { 1.0f, 97391u }, RateCase { 1.1f, 107130u }, RateCase { 7.1f, 691480u },
                                             RateCase { -1.0f, (uint32_t) -97391 }, RateCase { 44100.0f, 0u },   // 2^32 exactly: low bits 0
                                             RateCase { 66150.0f, 2147483648u },                                 // 1.5 * 2^32
                                             RateCase { 1e30f, 0u },   // beyond int64: the hardware's INT64_MIN
                                             RateCase { -1e30f, 0u }, RateCase { infinity, 0u }, RateCase { notANumber, 0u }));

//==============================================================================
TEST (ParamSmoother, SettlesSlightlyAboveItsTarget)
{
    // Both smoothers use the default coefficient b, checked exactly on the next line.
    CParamSmoother toZero, toOne;
    EXPECT_EQ (toOne.b, 0.0099999905f);
    int callsTo99 = 0;

    for (int i = 1; i <= 5000; ++i)
    {
        toZero.Tick (0.0f);

        if (toOne.Tick (1.0f) >= 0.99f && callsTo99 == 0)
            callsTo99 = i;
    }

    // 0.99 is reached at tick 458: (1 - b)^n = 0.01 gives n = ln 0.01 / ln 0.99 ≈ 458.2.
    EXPECT_EQ (callsTo99, 458);
    // Neither smoother settles exactly on its target: toward 0 it stays near 0.000099, and toward
    // 1 it stays near 1.0000856. DryGainsFadeInAndLeakAtZero sees the same two values at the
    // outputs.
    EXPECT_NEAR (toZero.state, 0.000099f, 0.0000005f);
    EXPECT_NEAR (toOne.state, 1.0000856f, 0.0000005f);
}

// Each engine filter, fed a constant, settles on that constant, so none changes the level of a
// steady signal.
TEST (ResonantLowpass, UnityGainAtZeroFrequency)
{
    CSpoolwarp engine (48000.0f, testSeed);
    const auto& d = *engine.dsp;

    // The filters are copied, so their Clear and Tick calls leave the engine untouched.
    for (CResonantLowpass filter : { d.headFilterA, d.headFilterB, d.hissFilter, d.lowCutFilter })
    {
        for (float x : { 1.0f, -0.25f, 3.0f })
        {
            filter.Clear();
            float y = 0.0f;

            for (int i = 0; i < 20000; ++i)
                y = filter.Tick (x);

            // The relative tolerance of 1e-5 scales with the input, so it is equally strict for
            // -0.25 and for 3.0.
            EXPECT_NEAR (y, x, std::abs (x) * 1e-5f) << filter.f;
        }
    }
}

// SetCoefficients clamps f to [0.0001, 0.9999]: 2.0 gives the upper bound and -1.0 the lower.
TEST (ResonantLowpass, CoefficientLimits)
{
    CResonantLowpass filter;
    filter.SetCoefficients (2.0f, 0.5f);
    EXPECT_EQ (filter.f, 0.9999f);
    filter.SetCoefficients (-1.0f, 0.5f);
    EXPECT_EQ (filter.f, 0.0001f);
}

//==============================================================================
// The hum's shortcut is used only where tanhf gives +-1 for every float from the threshold up to
// the largest argument it sees (12); the threshold is the smallest such float.
TEST (Conditioning, TanhSaturatesExactlyFromItsThreshold)
{
    // A non-null reason means the engine does not use this form, and the test skips with that
    // reason.
    if (const char* why = ExactMaths::WhyNotUsed (ExactMaths::Form::tanhSaturation))
        GTEST_SKIP() << why << ": the engine does not use this form";

    const float threshold = ExactMaths::tanhLimit;
    // The float just below the threshold, toward zero.
    const float below = std::nextafter (threshold, 0.0f);
    // At least one sign must still fall short of ±1 just below the threshold; otherwise the
    // threshold would not be the smallest such float.
    EXPECT_TRUE (std::not_equal_to<float>() (std::tanh (below), 1.0f) || std::not_equal_to<float>() (std::tanh (-below), -1.0f));

    uint32_t wrong = 0;

    // Steps through every float from the threshold to 12 with nextafter, about a million values,
    // so no input is skipped.
    for (float x = threshold; x <= 12.0f; x = std::nextafter (x, 13.0f))
        wrong += (BitsOf (std::tanh (x)) == BitsOf (1.0f) && BitsOf (std::tanh (-x)) == BitsOf (-1.0f)) ? 0u : 1u;

    EXPECT_EQ (wrong, 0u);

    // SaturatingTanh must give tanh's exact bits on both sides of the threshold, including signed
    // zeros and the values just below it.
    for (const float x : { 0.0f, -0.0f, 0.5f, -3.0f, below, -below, threshold, -threshold, 12.0f, -12.0f })
        EXPECT_EQ (BitsOf (ExactMaths::SaturatingTanh (x)), BitsOf (std::tanh (x))) << x;
}

// SoftClip is checked on exact bits: inputs at or beyond ±1, including infinities, give ±1;
// inside, the curve is odd, so 0.5 and -0.5 give ±0.6875.
TEST (Conditioning, ClipAndSoftClip)
{
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f },   { 0.5f, 0.6875f },  { -0.5f, -0.6875f },
                                              { 1.0f, 1.0f },   { 1.0001f, 1.0f },  { 40.0f, 1.0f },
                                              { -3.0f, -1.0f }, { infinity, 1.0f }, { -infinity, -1.0f } };

    for (const auto& [x, y] : cases)
        EXPECT_EQ (BitsOf (CCSpoolwarpDSP::SoftClip (x)), BitsOf (y)) << x;
}

// After one second of a constant level, LevelFeedback's gain has settled. Full level is cut by
// 1.301, 0.5 passes unchanged and 0.002 drops to 0.0016. The envelope follows |y|.
TEST (Conditioning, LevellerSettlesAtKnownGains)
{
    struct Case
    {
        float y;
        float settled;
    };
    const Case cases[] = { { 1.0f, 1.0f / 1.301f }, { -1.0f, -1.0f / 1.301f }, { 0.5f, 0.5f }, { 0.002f, 0.0016f } };

    for (const auto& c : cases)
    {
        // A fresh engine per case, so no envelope carries over from an earlier level.
        CSpoolwarp engine (44100.0f, testSeed);
        float z = 0.0f;

        for (int i = 0; i < 44100; ++i)
            z = engine.dsp->LevelFeedback (c.y);

        EXPECT_NEAR (z, c.settled, 5e-5f) << c.y;
        EXPECT_NEAR (engine.dsp->levelEnvelope, std::abs (c.y), 5e-5f);
    }
}

// The cutoff is 0.15 × rate × speed, clamped to the constructor's bounds. Speed 1 gives 6615 Hz;
// speed 0.05 gives 330.75 Hz, raised to 441; speeds of 3 and above stop at 19845 Hz.
TEST (Conditioning, WetCutoffFollowsTheSpeed)
{
    CSpoolwarp engine (44100.0f, testSeed);
    const std::pair<float, float> cases[] = { { 0.0f, 441.0f },   { 0.05f, 441.0f },  { 1.0f, 6615.0f },   { 2.0f, 13230.0f },
                                              { 3.0f, 19845.0f }, { 3.5f, 19845.0f }, { 100.0f, 19845.0f } };

    for (const auto& [speed, cutoff] : cases)
        EXPECT_NEAR (engine.dsp->WetCutoff (speed), cutoff, 0.01f) << speed;
}

//==============================================================================
class Motor : public ::testing::TestWithParam<float>
{
};

// Times the motor with the wow held still, so its target is constant.
TEST_P (Motor, RisesIn3600msAndFallsIn1500ms)
{
    // Times the motor's rise from 0 and its fall after switching it off, at each engine rate.
    const float rate = GetParam();
    CSpoolwarp engine (rate, testSeed);
    applyAll (engine, defaults);
    // Index 5 at 1 sets the base speed to 1.0.
    engine.SetParameter (5, 1.0f);
    auto& d = *engine.dsp;

    float l = 0.0f, r = 0.0f;
    // One Process call makes the oscillator draw, so heldValue holds the wow value used below.
    engine.Process (l, r);
    // With no increment the phase never wraps, so heldValue, and with it the motor's target, stays
    // fixed.
    d.modOsc->phaseIncrement = 0;
    // The wow moves the base speed by at most ±0.0075 (held value in [-0.5, 0.5) × 0.015); this
    // mirrors the target the engine uses.
    const float target = std::abs (d.modOsc->heldValue * 0.015f + 1.0f);

    // Starting from rest makes the timing 0 → 99 % of the target, matching the 3600 ms time
    // constant.
    d.smoothedSpeed = 0.0f;
    int rise = 0;

    // The 10-second cap ends the loop if the motor never reaches the target.
    while (d.tapeSpeed < 0.99f * target && rise < 10 * (int) rate)
    {
        engine.Process (l, r);
        ++rise;
    }

    EXPECT_NEAR ((float) rise / rate, 3.6f, 0.036f);

    // Index 10 at 0 switches the motor off; the fall is timed to 1 % of the speed reached.
    engine.SetParameter (10, 0.0f);
    const float start = d.tapeSpeed;
    int fall = 0;

    while (d.tapeSpeed > 0.01f * start && fall < 10 * (int) rate)
    {
        engine.Process (l, r);
        ++fall;
    }

    EXPECT_NEAR ((float) fall / rate, 1.5f, 0.015f);
}

INSTANTIATE_TEST_SUITE_P (Rates, Motor, ::testing::Values (44100.0f, 48000.0f));

// Wet level, feedback and head 1 are at 0, so only the dry path reaches the outputs. Left gain is
// 0 and right gain is 1. After 5000 samples they show the smoother's settled values: 0.000099 and
// 1.0000856.
TEST (Processing, DryGainsFadeInAndLeakAtZero)
{
    CSpoolwarp engine (44100.0f, testSeed);
    applyAll (engine, { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f });
    float l = 0.0f, r = 0.0f;

    for (int i = 0; i < 5000; ++i)
    {
        l = 1.0f;
        r = 1.0f;
        engine.Process (l, r);
    }

    EXPECT_NEAR (l, 0.000099f, 0.000002f);
    EXPECT_NEAR (r, 1.0000856f, 0.000002f);
}

// Motor off from the start with full feedback and wet level; the tape must come to rest and the
// echo must fade out with it.
TEST (Processing, StoppedTapeFadesTheEchoOut)
{
    CSpoolwarp engine (44100.0f, testSeed);
    applyAll (engine, { 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f });
    Noise noise;
    float l = 0.0f, r = 0.0f;
    uint64_t standing = 0;

    for (int i = 0; i < 4 * 44100; ++i)
    {
        l = noise.next();
        r = 0.0f;
        engine.Process (l, r);
        // Records the last position; the silent loop below must leave it unchanged.
        standing = engine.dsp->tapePos;
    }

    // 4 seconds is well past the 1.5-second fall to 1 %.
    EXPECT_LE (engine.dsp->tapeSpeed, 0.01f);
    // The wet level fades toward zero as the tape stops, although its control is at 1.
    EXPECT_LT (engine.dsp->wetLevelSmoother.state, 0.0002f);

    for (int i = 0; i < 1000; ++i)
    {
        l = r = 0.0f;
        engine.Process (l, r);
    }

    EXPECT_EQ (engine.dsp->tapePos.get(), standing) << "the tape stands";
    // The right input is 0 throughout, so what remains there could only be echo, and it must be
    // silent.
    EXPECT_LT (std::abs (r), 1e-5f);
}

//==============================================================================
struct MappingCase
{
    // One row of the mapping table: the index and value to set, the field to read back and the
    // value expected in that field.
    int32_t index;
    float value;
    std::function<float (const CCSpoolwarpDSP&)> field;
    float expected;
};

static void PrintTo (const MappingCase& c, std::ostream* os)
{
    *os << "parameter " << c.index << " at " << c.value;
}

class ParameterMapping : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P (ParameterMapping, WritesTheEngineForm)
{
    const auto& c = GetParam();
    CSpoolwarp engine (44100.0f, testSeed);
    engine.SetParameter (c.index, c.value);
    // The tolerance is relative, 2e-7, so exact rows such as 0.3 pass while the derived tone
    // coefficients need only be correct to within float rounding.
    EXPECT_NEAR (c.field (*engine.dsp), c.expected, std::abs (c.expected) * 2e-7f) << "index " << c.index << " value " << c.value;
}

// Inputs pass through, even -2. Wet level is 0.9 × value. Repeat is squared, so -1 gives 1. At
// 44100 the tone coefficient is 44000 / rate at 0 and 10000 / rate at 1. Speed fits 0.35 + 0.65 ×
// value. Tone and motor are 1 for any positive value, even 1e-30, and 0 for zero or negative ones.
INSTANTIATE_TEST_SUITE_P (
    Rows, ParameterMapping,
    ::testing::Values (MappingCase { 0, 0.3f, [] (const CCSpoolwarpDSP& d) { return d.inputLeftTarget.get(); }, 0.3f },
                       MappingCase { 0, -2.0f, [] (const CCSpoolwarpDSP& d) { return d.inputLeftTarget.get(); }, -2.0f },
                       MappingCase { 1, 0.7f, [] (const CCSpoolwarpDSP& d) { return d.inputRightTarget.get(); }, 0.7f },
                       MappingCase { 2, 1.0f, [] (const CCSpoolwarpDSP& d) { return d.wetLevelTarget.get(); }, 0.9f },
                       MappingCase { 3, 0.5f, [] (const CCSpoolwarpDSP& d) { return d.feedbackTarget.get(); }, 0.25f },
                       MappingCase { 3, 2.0f, [] (const CCSpoolwarpDSP& d) { return d.feedbackTarget.get(); }, 4.0f },
                       MappingCase { 3, -1.0f, [] (const CCSpoolwarpDSP& d) { return d.feedbackTarget.get(); }, 1.0f },
                       MappingCase { 4, 0.0f, [] (const CCSpoolwarpDSP& d) { return d.toneCoef.get(); }, 0.9977324f },
                       MappingCase { 4, 1.0f, [] (const CCSpoolwarpDSP& d) { return d.toneCoef.get(); }, 0.2267574f },
                       MappingCase { 5, 0.0f, [] (const CCSpoolwarpDSP& d) { return d.baseSpeed.get(); }, 0.35f },
                       MappingCase { 5, 1.0f, [] (const CCSpoolwarpDSP& d) { return d.baseSpeed.get(); }, 1.0f },
                       MappingCase { 5, 2.0f, [] (const CCSpoolwarpDSP& d) { return d.baseSpeed.get(); }, 1.65f },
                       MappingCase { 9, 1.0f, [] (const CCSpoolwarpDSP& d) { return d.toneOn.get(); }, 1.0f },
                       MappingCase { 9, 0.5f, [] (const CCSpoolwarpDSP& d) { return d.toneOn.get(); }, 1.0f },
                       MappingCase { 10, 0.0f, [] (const CCSpoolwarpDSP& d) { return d.motorOn.get(); }, 0.0f },
                       MappingCase { 10, -0.5f, [] (const CCSpoolwarpDSP& d) { return d.motorOn.get(); }, 0.0f },
                       MappingCase { 10, 1e-30f, [] (const CCSpoolwarpDSP& d) { return d.motorOn.get(); }, 1.0f }));

// The same tone endpoints at 48000: 44000 / 48000 ≈ 0.9166667 and 10000 / 48000 ≈ 0.2083333.
TEST (ParameterMapping, ToneCoefficientsAt48000)
{
    CSpoolwarp engine (48000.0f, testSeed);
    engine.SetParameter (4, 0.0f);
    EXPECT_NEAR (engine.dsp->toneCoef.get(), 0.9166667f, 1e-7f);
    engine.SetParameter (4, 1.0f);
    EXPECT_NEAR (engine.dsp->toneCoef.get(), 0.2083333f, 1e-7f);
}

// Index 5 also sets the wow rate to value × 6 + 1.1 Hz, but must not disturb the oscillator's
// phase or held draw.
TEST (ParameterMapping, SpeedSetsTheWowRateOnly)
{
    CSpoolwarp engine (44100.0f, testSeed);
    auto& osc = *engine.dsp->modOsc;
    // One Tick makes the phase and the held value non-trivial, so a reset by SetParameter would
    // show.
    osc.Tick();
    const auto phase = osc.phase;
    const auto held = osc.heldValue;

    const std::pair<float, uint32_t> cases[] = { { 0.0f, 107130u }, { 1.0f, 691480u }, { 2.0f, 1275829u } };

    for (const auto& [value, increment] : cases)
    {
        engine.SetParameter (5, value);
        // The exact product, in double, as a sanity check within one count of the truncated
        // integer.
        EXPECT_NEAR ((double) osc.phaseIncrement.get(), (value * 6.0 + 1.1) * 4294967296.0 / 44100.0, 1.0);
        EXPECT_EQ (osc.phaseIncrement.get(), increment);
    }

    EXPECT_EQ (osc.phase, phase);
    EXPECT_EQ (osc.heldValue, held);
}

// Every combination of the three heads, each applied in every order, gives 1.25 - 0.25 x the number on.
TEST (ParameterMapping, HeadGainInAnyOrder)
{
    // Each of the 8 on/off combinations of heads 1 to 3 is applied in all 6 orders of indexes 6 to
    // 8.
    for (int combination = 0; combination < 8; ++combination)
    {
        const bool on[3] = { (combination & 1) != 0, (combination & 2) != 0, (combination & 4) != 0 };
        // For example, no heads gives 1.25, two heads 0.75 and all three 0.5.
        const float expected = 1.25f - 0.25f * (float) (on[0] + on[1] + on[2]);
        std::array<int, 3> order { 0, 1, 2 };

        do
        {
            CSpoolwarp engine (44100.0f, testSeed);
            applyAll (engine, defaults);

            // 0.5 counts as on, since any positive value switches a head on.
            for (int head : order)
                engine.SetParameter (6 + head, on[head] ? 0.5f : 0.0f);

            for (int head = 0; head < 3; ++head)
                EXPECT_EQ (engine.dsp->headEnabled[head].get(), on[head]);

            EXPECT_EQ (engine.dsp->headMixGain.get(), expected) << combination;
        } while (std::next_permutation (order.begin(), order.end()));
    }
}

// Index 9 clears the tone states only when it turns tone off. Positive values leave them alone,
// and zero or negative values clear them each time, even when tone is already off.
TEST (ParameterMapping, ToneDefeatClearsTheToneStatesOnlyWhenOff)
{
    CSpoolwarp engine (44100.0f, testSeed);
    auto& d = *engine.dsp;
    const auto setStates = [&d]
    {
        d.toneLow = 0.1f;
        d.toneBand = 0.2f;
        d.toneHigh = 0.3f;
    };

    for (float value : { 1.0f, 0.25f })
    {
        setStates();
        engine.SetParameter (9, value);
        // Comparing the sums is enough to show that no state was cleared, since all three are
        // positive.
        EXPECT_EQ (d.toneLow.get() + d.toneBand.get() + d.toneHigh.get(), 0.1f + 0.2f + 0.3f) << value;
    }

    // The second 0 repeats an off setting, to show the clearing does not depend on a change from
    // on.
    for (float value : { 0.0f, -1.0f, 0.0f })
    {
        setStates();
        engine.SetParameter (9, value);
        EXPECT_EQ (d.toneOn.get(), 0.0f);
        EXPECT_EQ (d.toneLow.get(), 0.0f);
        EXPECT_EQ (d.toneBand.get(), 0.0f);
        EXPECT_EQ (d.toneHigh.get(), 0.0f);
    }
}

namespace
{
    // Every field a control or a reset may touch, plus the signal states, as bytes.
    std::vector<uint32_t> snapshot (const CCSpoolwarpDSP& d)
    {
        // Integers and the double hiss state are converted to float first, so a change in
        // hissState smaller than float precision would not show here.
        const float values[] = { d.inputLeftTarget,
                                 d.inputRightTarget,
                                 d.wetLevelTarget,
                                 d.feedbackTarget,
                                 d.toneCoef,
                                 d.toneOn,
                                 d.baseSpeed,
                                 d.motorOn,
                                 d.headMixGain,
                                 (float) d.headEnabled[0],
                                 (float) d.headEnabled[1],
                                 (float) d.headEnabled[2],
                                 (float) d.modOsc->phaseIncrement,
                                 d.toneLow,
                                 d.toneBand,
                                 d.toneHigh,
                                 d.headFilterA.buf0,
                                 d.headFilterA.buf1,
                                 d.headFilterB.buf0,
                                 d.headFilterB.buf1,
                                 d.hissFilter.buf0,
                                 d.hissFilter.buf1,
                                 d.lowCutFilter.buf0,
                                 d.lowCutFilter.buf1,
                                 (float) d.tapePos,
                                 d.smoothedSpeed,
                                 d.tapeSpeed,
                                 d.stepAccumulator,
                                 d.dryLeftSmoother.state,
                                 d.dryRightSmoother.state,
                                 d.wetLevelSmoother.state,
                                 d.feedbackSmoother.state,
                                 d.levelEnvelope,
                                 d.wetStage1[0],
                                 d.wetStage1[1],
                                 d.wetStage2[0],
                                 d.wetStage2[1],
                                 d.humPhase,
                                 d.feedbackSample,
                                 d.lastTapeOutput,
                                 (float) d.hissState,
                                 d.modOsc->heldValue,
                                 (float) d.modOsc->phase };

        std::vector<uint32_t> bits;

        for (float v : values)
            bits.push_back (BitsOf (v));

        return bits;
    }

    constexpr size_t firstFilterState = 13;   // snapshot index of toneLow
    // One past lowCutFilter.buf1. Indexes 13 to 23 are the three tone states and the eight filter
    // buffers; index 24 is tapePos.
    constexpr size_t endOfFilterStates = 24;

    // A fresh Noise each call, so every caller feeds the same input sequence.
    void runNoise (CSpoolwarp& engine, int samples)
    {
        Noise noise;

        for (int i = 0; i < samples; ++i)
        {
            float l = noise.next(), r = noise.next();
            engine.Process (l, r);
        }
    }
}

// Indexes outside 0 to 10, including negative and INT32_MIN, must leave every captured field
// unchanged.
TEST (ParameterMapping, OtherIndexesChangeNothing)
{
    CSpoolwarp engine (44100.0f, testSeed);
    applyAll (engine, { 1, 1, 1, 1, 0.5f, 0.5f, 1, 1, 0, 1, 1 });
    // 3000 samples of noise first, so the states are non-zero and any unwanted write would show.
    runNoise (engine, 3000);
    const auto before = snapshot (*engine.dsp);

    for (int32_t index : { 11, -1, 12, 1000, std::numeric_limits<int32_t>::min() })
        engine.SetParameter (index, 0.0f);

    EXPECT_EQ (snapshot (*engine.dsp), before);
}

// ResetFilters zeroes the eleven filter states and leaves controls, positions, smoothers and the
// tape unchanged.
TEST (ResetFilters, ClearsFilterStatesOnly)
{
    CSpoolwarp engine (44100.0f, testSeed);
    applyAll (engine, { 1, 1, 1, 1, 0.5f, 0.5f, 1, 1, 1, 1, 1 });
    // All three heads and tone are on, so every filter state is in use; the check below requires
    // each to be non-zero first.
    runNoise (engine, 20000);
    const auto before = snapshot (*engine.dsp);
    std::vector<float> tape (engine.dsp->tape.get(), engine.dsp->tape.get() + engine.dsp->tapeLength + 1);

    engine.ResetFilters();
    const auto after = snapshot (*engine.dsp);

    for (size_t i = 0; i < before.size(); ++i)
    {
        if (i >= firstFilterState && i < endOfFilterStates)
        {
            EXPECT_NE (before[i], 0u) << "state " << i << " was in use";
            EXPECT_EQ (after[i], 0u) << "state " << i;
        }
        else
        {
            EXPECT_EQ (after[i], before[i]) << "field " << i;
        }
    }

    EXPECT_EQ (std::memcmp (tape.data(), engine.dsp->tape.get(), tape.size() * sizeof (float)), 0);
}

//==============================================================================
namespace
{
    // Not a parameter index; runSession calls the reset function in place of SetParameter.
    constexpr int32_t resetFiltersEvent = 100;

    struct Event
    {
        float seconds;
        int32_t index;
        float value;
    };

    // A session touching every control: all heads, tone on and off, motor off and on, values
    // outside 0..1, ignored indexes, a filter reset, and enough time for several splice passes.
    const Event session[] = {
        { 0.5f, 7, 1.0f },  { 0.5f, 8, 1.0f },  { 1.0f, 9, 1.0f },
        { 1.5f, 3, 1.0f },  { 2.0f, 4, 0.2f },  { 2.5f, 5, 1.0f },
        { 3.0f, 10, 0.0f }, { 4.5f, 10, 1.0f }, { 5.0f, resetFiltersEvent, 0.0f },
        { 5.0f, 9, 0.0f },  { 5.5f, 5, 0.0f },  { 5.5f, 6, 0.0f },
        { 6.0f, 5, 2.0f },  { 6.5f, 3, 0.3f },  { 6.5f, 2, 1.5f },
        { 6.5f, 0, 0.5f },  { 7.0f, 11, 1.0f }, { 7.0f, -1, 1.0f },
        { 7.5f, 9, 0.5f },  { 7.5f, 4, -0.2f }, { 8.0f, 6, 0.0f },
        { 8.0f, 7, 0.0f },  { 8.0f, 8, 0.0f },  { 8.5f, 8, 1.0f },
        { 8.5f, 5, 0.5f },  { 8.5f, 3, 0.9f },  { 9.5f, 1, 0.0f },
        { 9.5f, 4, 0.7f },  { 10.0f, 9, 1.0f }, { 10.0f, 6, 1.0f },
        { 10.0f, 5, 0.8f },
    };

    // Long enough for several wraps of the 5.5-second tape; the comparison test requires at least
    // four.
    constexpr float sessionSeconds = 11.0f;

    // Noise bursts for the first 0.15 s of each second, an impulse every 16301 samples (+2.0 left,
    // -1.5 right), and a 440 Hz sine on the left between 3 s and 4 s.
    float sessionInput (int n, float rate, Noise& noise, bool right)
    {
        const float t = (float) n / rate;
        // The fraction of the current second; it decides when a burst plays.
        const float phase = t - std::floor (t);
        float x = 0.0f;

        // Noise is drawn only during a burst, and left before right, so both runs of a session
        // draw the same values at the same samples.
        if (phase < 0.15f)
            x += 0.8f * noise.next();

        if (n % 16301 == 0)
            x += right ? -1.5f : 2.0f;

        if (t > 3.0f && t < 4.0f && ! right)
            x += 0.3f * std::sin (6.2831853f * 440.0f * t);

        return x;
    }

    // Runs the scripted session on any engine through three callables, so the engine and the
    // reference receive identical calls.
    template <typename SetParameter, typename Reset, typename Process>
    std::vector<float> runSession (float rate, SetParameter&& set, Reset&& reset, Process&& process)
    {
        for (int32_t i = 0; i < 11; ++i)
            set (i, defaults[(size_t) i]);

        Noise noise;
        std::vector<float> out;
        // 11 × 44100 = 485100 samples, each giving a left and a right output.
        const int samples = (int) (sessionSeconds * rate);
        size_t next = 0;

        for (int n = 0; n < samples; ++n)
        {
            // Events fire just before the sample (int)(seconds × rate), in list order when several
            // share a time. The list must be sorted: an event whose sample has passed would stop
            // every later one.
            for (; next < std::size (session) && (int) (session[next].seconds * rate) == n; ++next)
            {
                if (session[next].index == resetFiltersEvent)
                    reset();
                else
                    set (session[next].index, session[next].value);
            }

            float l = sessionInput (n, rate, noise, false);
            float r = sessionInput (n, rate, noise, true);
            process (l, r);
            out.push_back (l);
            out.push_back (r);
        }

        return out;
    }
}

class ReferenceComparison : public ::testing::TestWithParam<float>
{
};

// Runs the session on the engine, then on ReferenceEngine, and requires every output sample, the
// final tape position and the whole tape to match bit for bit.
TEST_P (ReferenceComparison, EveryOutputSampleMatchesBitForBit)
{
    const float rate = GetParam();

    CSpoolwarp engine (rate, testSeed);
    // Measures coverage: turns counts wraps of the position, and spliceSteps counts steps made
    // past the splice threshold.
    uint64_t turns = 0, lastPos = 0, spliceSteps = 0;

    const auto engineOut = runSession (rate, [&] (int32_t i, float v) { engine.SetParameter (i, v); }, [&] { engine.ResetFilters(); },
                                       [&] (float& l, float& r)
    {
        engine.Process (l, r);
        const uint64_t pos = engine.dsp->tapePos;
        // A wrap shows as the position falling below its previous value.
        turns += pos < lastPos ? 1 : 0;
        spliceSteps += pos > (uint64_t) engine.dsp->spliceThreshold ? 1u : 0u;
        lastPos = pos;
    });

    // Built only after the engine's session ends, since both draw from rand() during construction
    // and processing.
    ReferenceEngine reference (rate, testSeed);
    const auto referenceOut = runSession (rate, [&] (int32_t i, float v) { reference.setParameter (i, v); },
                                          [&] { reference.resetFilters(); }, [&] (float& l, float& r) { reference.process (l, r); });

    ASSERT_EQ (engineOut.size(), referenceOut.size());
    const auto mismatch = std::mismatch (engineOut.begin(), engineOut.end(), referenceOut.begin(),
                                         [] (float a, float b) { return BitsOf (a) == BitsOf (b); });
    // Outputs are interleaved left and right, so halving the element index gives the sample
    // number.
    ASSERT_TRUE (mismatch.first == engineOut.end()) << "first difference at sample " << (mismatch.first - engineOut.begin()) / 2 << ": "
                                                    << *mismatch.first << " vs " << *mismatch.second;

    EXPECT_EQ (engine.dsp->tapePos.get(), reference.tapePos);
    // The comparison covers the reference's whole tape vector, including the cell past tapeLength.
    EXPECT_EQ (std::memcmp (engine.dsp->tape.get(), reference.tape.data(), reference.tape.size() * sizeof (float)), 0);

    // The session covered what it is meant to.
    EXPECT_GE (turns, 4u);
    // More than 1000 steps beyond the splice threshold means the splice path was really exercised.
    EXPECT_GT (spliceSteps, 1000u);
    // The outputs reached a real level, so the match is not just two silent streams.
    EXPECT_GT (*std::max_element (engineOut.begin(), engineOut.end()), 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, ReferenceComparison, ::testing::Values (44100.0f, 48000.0f));

//==============================================================================
namespace
{
    // True only when every running state, filter buffer and smoother is finite; the fault cases
    // check this after every call.
    bool allStatesFinite (const CCSpoolwarpDSP& d)
    {
        const float states[] = { d.humPhase,
                                 d.tapeSpeed,
                                 d.stepAccumulator,
                                 d.lastTapeOutput,
                                 d.feedbackSample,
                                 d.smoothedSpeed,
                                 d.levelEnvelope,
                                 d.headFilterA.buf0,
                                 d.headFilterA.buf1,
                                 d.headFilterB.buf0,
                                 d.headFilterB.buf1,
                                 d.hissFilter.buf0,
                                 d.hissFilter.buf1,
                                 d.lowCutFilter.buf0,
                                 d.lowCutFilter.buf1,
                                 d.toneLow,
                                 d.toneBand,
                                 d.toneHigh,
                                 d.wetStage1[0],
                                 d.wetStage1[1],
                                 d.wetStage2[0],
                                 d.wetStage2[1],
                                 d.dryLeftSmoother.state,
                                 d.dryRightSmoother.state,
                                 d.wetLevelSmoother.state,
                                 d.feedbackSmoother.state,
                                 d.modOsc->heldValue,
                                 (float) d.hissState };

        // isfinite rejects both infinities and NaN.
        return std::all_of (std::begin (states), std::end (states), [] (float v) { return std::isfinite (v); });
    }

    // Covers all tapeLength + 1 cells.
    bool tapeFinite (const CCSpoolwarpDSP& d)
    {
        return std::all_of (d.tape.get(), d.tape.get() + d.tapeLength + 1, [] (float v) { return std::isfinite (v); });
    }
}

// The stored 3e38 plus a 3e38 input overflows, and the record cell must end at 0, not at infinity.
TEST (NonFiniteGuard, AnOverflowingRecordLeavesTheTapeFinite)
{
    CSpoolwarp engine (44100.0f, testSeed);
    auto& d = *engine.dsp;
    const auto recordIndex = (size_t) (d.tapeLength - (uint64_t) d.headOffset[0]);
    d.tape[recordIndex] = 3e38f;
    d.RollTape (3e38f);
    EXPECT_EQ (d.tape[recordIndex], 0.0f);
}

//==============================================================================
namespace
{
    struct HotInputCase
    {
        const char* name;
        float amplitude;        // of a sine on both inputs
        // For example, Plus16dB (6.3, that is 20 × log10 6.3 ≈ 16 dB) stays under the ceiling,
        // while Plus20dB (10) goes past it.
        bool matchesTheModel;   // false once a record goes beyond the tape's ceiling of 16
    };

    // Prints the case name for gtest.
    void PrintTo (const HotInputCase& c, std::ostream* os)
    {
        *os << c.name;
    }
}

class TapeCeiling : public ::testing::TestWithParam<HotInputCase>
{
};

namespace
{
    // Plays one second of a sine at `amplitude` into both inputs and two of silence at the
    // defaults; returns every output sample and, through `loudestOnTape`, the loudest tape cell
    // when the sine ends. The engines run one after the other, as they share rand().
    template <typename Engine, typename LoudestOnTape>
    std::vector<float> playHotSine (Engine& engine, float amplitude, LoudestOnTape&& loudestOnTape, float& loudest)
    {
        // Fixed at 48000 to match the rate of both adaptors below.
        const int rate = 48000;
        std::vector<float> out;

        for (int32_t i = 0; i < 11; ++i)
            engine.set (i, defaults[(size_t) i]);

        for (int n = 0; n < rate * 3; ++n)
        {
            // 0.0576 radians per sample at 48000 Hz is about 440 Hz, the same sine on both
            // channels.
            float l = n < rate ? amplitude * std::sin (0.0576f * (float) n) : 0.0f, r = l;
            engine.process (l, r);
            out.push_back (l);
            out.push_back (r);

            // Samples the tape at the last sample of the sine, when it holds the most recorded
            // signal.
            if (n == rate - 1)
                loudest = loudestOnTape();
        }

        return out;
    }

    float loudestOf (const float* begin, const float* end)
    {
        // Returns the magnitude of the largest-magnitude value, so negative peaks count too.
        return std::abs (*std::max_element (begin, end, [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    }

    // Gives the engine and the model the same set/process interface, so playHotSine drives both.
    struct EngineUnderTest
    {
        CSpoolwarp engine { 48000.0f, testSeed };
        void set (int32_t i, float v) { engine.SetParameter (i, v); }
        void process (float& l, float& r) { engine.Process (l, r); }
    };

    struct ModelUnderTest
    {
        ReferenceEngine model { 48000.0f, testSeed };
        void set (int32_t i, float v) { model.setParameter (i, v); }
        void process (float& l, float& r) { model.process (l, r); }
    };
}

// The engine parts from the model only where a tape cell would go beyond 16: there it saturates.
TEST_P (TapeCeiling, RecordsAsTheModelDoesUpToTheCeilingAndSaturatesBeyond)
{
    // The engine must match the model exactly below the tape ceiling and stop at 16 above it.
    const auto& c = GetParam();
    float engineLoudest = 0.0f, modelLoudest = 0.0f;

    EngineUnderTest e;
    const auto engineOut = playHotSine (e, c.amplitude, [&e]
    { return loudestOf (e.engine.dsp->tape.get(), e.engine.dsp->tape.get() + e.engine.dsp->tapeLength); }, engineLoudest);

    ModelUnderTest m;
    const auto modelOut = playHotSine (m, c.amplitude, [&m]
    { return loudestOf (m.model.tape.data(), m.model.tape.data() + m.model.tapeLength); }, modelLoudest);

    const bool same = std::equal (engineOut.begin(), engineOut.end(), modelOut.begin(), modelOut.end(),
                                  [] (float a, float b) { return BitsOf (a) == BitsOf (b); });

    EXPECT_EQ (same, c.matchesTheModel);
    // The engine's tape never goes beyond 16, whatever the input level.
    EXPECT_LE (engineLoudest, 16.0f);
    // Reaching exactly 16 shows the saturation took effect, and it happens in exactly the cases
    // that part from the model.
    EXPECT_EQ (engineLoudest >= 16.0f, ! c.matchesTheModel) << engineLoudest;
    // The model goes past 16 exactly when the engine is expected to differ, so each case tests the
    // side it claims.
    EXPECT_EQ (modelLoudest > 16.0f, ! c.matchesTheModel) << modelLoudest;
}

// Four levels: two below the ceiling and two beyond it, one of them 1e30.
INSTANTIATE_TEST_SUITE_P (Levels, TapeCeiling,
                          ::testing::Values (HotInputCase { "FullScale", 1.0f, true }, HotInputCase { "Plus16dB", 6.3f, true },
                                             HotInputCase { "Plus20dB", 10.0f, false }, HotInputCase { "Absurd", 1e30f, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
    // Seconds from the end of a 0.1 s burst on both inputs until the output stays below 0.001,
    // at the defaults with head 3 only.
    float secondsUntilQuiet (float burstLevel)
    {
        // Uses only head 3 (indexes 6 and 7 at 0, index 8 at 1) with tone off; the other controls
        // are at their defaults.
        const float rate = 48000.0f;
        CSpoolwarp engine (rate, testSeed);
        applyAll (engine, { 1.0f, 1.0f, 64.0f / 127.0f, 64.0f / 127.0f, 1.0f, 64.0f / 127.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f });
        // The burst covers samples 48000 to 52800, 0.1 s starting one second in.
        const int burstStart = (int) rate, burstEnd = burstStart + (int) rate / 10;
        int lastLoud = burstEnd;

        // Thirty seconds after the burst leaves time for the echo to die away.
        for (int n = 0; n < burstEnd + (int) rate * 30; ++n)
        {
            const float x = n >= burstStart && n < burstEnd ? burstLevel : 0.0f;
            float l = x, r = x;
            engine.Process (l, r);

            // Only the left output is watched; both inputs carry the same burst.
            if (n >= burstEnd && std::abs (l) > 0.001f)
                lastLoud = n;
        }

        // If nothing is loud after the burst, the result is 0 seconds.
        return (float) (lastLoud - burstEnd) / rate;
    }
}

// A 1e30 burst saturates the tape, but once saturated it must die away within half a second of a
// full-scale burst.
TEST (TapeCeiling, AnAbsurdBurstDiesAwayAsAFullScaleOneDoes)
{
    const float fullScale = secondsUntilQuiet (1.0f);
    const float absurd = secondsUntilQuiet (1e30f);

    // Checks that the full-scale reference is a real echo, so the comparison means something.
    EXPECT_GT (fullScale, 1.0f);   // the echo is heard for a while
    EXPECT_LE (absurd, fullScale + 0.5f) << "full scale: " << fullScale << " s";
}

struct FaultCase
{
    // Used as the gtest name suffix.
    const char* name;
    int32_t index;   // parameter to set to badValue, or -1 for a bad input only
    float badValue;
    // Restored after the fault, before the echo is tested.
    float saneValue;
    // Fed to both channels for the first 50 calls after the fault.
    float badInput;
    float settleSeconds = 2.5f;   // the erase head takes a few turns to clear a saturated tape

    friend std::ostream& operator<< (std::ostream& os, const FaultCase& c) { return os << c.name; }
};

class NonFiniteRecovery : public ::testing::TestWithParam<FaultCase>
{
};

// After the fault, every state is finite after every call; once values are sane again,
// an impulse is heard by head 1 after its delay in tape steps.
TEST_P (NonFiniteRecovery, StatesStayFiniteAndTheEchoReturns)
{
    // Injects each fault into a warmed-up engine, then checks that states stay finite, the tape
    // recovers and head 1 echoes at its delay.
    const auto& c = GetParam();
    const float rate = 44100.0f;
    CSpoolwarp engine (rate, testSeed);
    // Head 1 only, tone on, motor on, with repeat at 0.3, which the mapping squares to 0.09.
    applyAll (engine, { 1.0f, 1.0f, 1.0f, 0.3f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f });
    // Warms the engine up so that faults meet non-zero states, as they would in use.
    runNoise (engine, 20000);

    if (c.index >= 0)
        engine.SetParameter (c.index, c.badValue);

    Noise noise;

    // ASSERT after each call reports the first call at which any state stops being finite.
    for (int i = 0; i < 4000; ++i)
    {
        float l = i < 50 ? c.badInput : noise.next();
        float r = i < 50 ? c.badInput : noise.next();
        engine.Process (l, r);
        ASSERT_TRUE (allStatesFinite (*engine.dsp)) << "after call " << i;
    }

    EXPECT_TRUE (tapeFinite (*engine.dsp));

    if (c.index >= 0)
        engine.SetParameter (c.index, c.saneValue);

    const auto silence = [&engine] (int samples)
    {
        float peak = 0.0f;

        for (int i = 0; i < samples; ++i)
        {
            float l = 0.0f, r = 0.0f;
            engine.Process (l, r);
            peak = std::max (peak, std::abs (l));
        }

        return peak;
    };

    // Silence gives the erase head time to clear whatever the fault left on tape; toneUnstable
    // needs 20 s.
    silence ((int) (c.settleSeconds * rate));
    // A further 0.1 s must peak below 0.05, so the impulse below is heard over silence.
    const float quiet = silence (4410);
    ASSERT_LT (quiet, 0.05f);

    // Position before the impulse is processed; delays are counted from here.
    const auto recordedAt = engine.dsp->tapePos.get();
    float l = 1.0f, r = 0.0f;
    engine.Process (l, r);

    const uint64_t n = engine.dsp->tapeLength;
    // Head 1's delay in tape steps; at 44100 Hz, 30637 - 14893 = 15744.
    const uint64_t delay = (uint64_t) (engine.dsp->headOffset[1] - engine.dsp->headOffset[0]);
    uint64_t heardAfter = 0;

    for (int i = 0; i < (int) rate && heardAfter == 0; ++i)
    {
        const auto position = engine.dsp->tapePos.get();
        l = r = 0.0f;
        engine.Process (l, r);

        if (std::abs (l) > 0.1f)
            heardAfter = (position + n - recordedAt) % n;
    }

    // The window allows 5 steps early and 30 late around the nominal delay.
    EXPECT_GE (heardAfter, delay - 5);
    EXPECT_LE (heardAfter, delay + 30);
}

// The faults cover infinite, NaN and overflowing inputs, and extreme values for repeat, speed,
// tone, the input gains and the wet level; each sane value puts its control back to a usable
// setting.
INSTANTIATE_TEST_SUITE_P (
    Faults, NonFiniteRecovery,
    ::testing::Values (FaultCase { "infiniteInput", -1, 0.0f, 0.0f, infinity }, FaultCase { "nanInput", -1, 0.0f, 0.0f, notANumber },
                       FaultCase { "overflowingInputs", -1, 0.0f, 0.0f, 1.7e38f }, FaultCase { "repeatOverflow", 3, 1e20f, 0.3f, 0.5f },
                       FaultCase { "repeatNaN", 3, notANumber, 0.3f, 0.5f }, FaultCase { "speedNaN", 5, notANumber, 1.0f, 0.5f },
                       FaultCase { "speedInfinite", 5, infinity, 1.0f, 0.5f }, FaultCase { "speedHuge", 5, 1e38f, 1.0f, 0.5f },
                       FaultCase { "speedMinusInfinite", 5, -infinity, 1.0f, 0.5f }, FaultCase { "toneInfinite", 4, infinity, 0.5f, 0.5f },
                       FaultCase { "toneUnstable", 4, -1000.0f, 0.5f, 0.5f, 20.0f },
                       FaultCase { "inputLeftInfinite", 0, infinity, 1.0f, 0.5f }, FaultCase { "inputRightNaN", 1, notANumber, 1.0f, 0.5f },
                       FaultCase { "swellInfinite", 2, infinity, 1.0f, 0.5f }, FaultCase { "swellNaN", 2, notANumber, 1.0f, 0.5f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
