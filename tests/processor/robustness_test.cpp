/*
 * Checks that the processor stays well behaved under hostile conditions: every host rate and block
 * size, random and non-finite automation, rate changes in any order, and corrupted or malformed
 * state blocks. Global operator new and delete, and wrappers for pthread_mutex_lock and rand, feed
 * thread-local counters that only count between the construction and destruction of a
 * CountingScope, so each test arms them around the single call it measures. Audio tests drive
 * processBlock with fillInput and controllerEvents and judge every block with isSoundOutput. State
 * tests compare what setStateInformation leaves against valuesAfterLoading, a model of the loader
 * built on the framework's XML parser.
 */
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

//==============================================================================
// Allocation and lock counters for the current thread, armed around the calls under test.
namespace
{
    // Thread-local, so heap and lock traffic from other threads never reaches the counts; only
    // CountingScope sets it.
    thread_local bool countingOnThisThread = false;
    // Counts releases as well as allocations, so freeing memory inside a measured call also makes
    // it nonzero.
    thread_local int allocations = 0;
    thread_local int mutexLocks = 0;
    thread_local int randCalls = 0;

    // An alignment of 0 means the default. Zero-byte requests become 1 byte, so a zero-sized new
    // still gets a distinct non-null pointer and allocateOrThrow does not throw on a null from
    // malloc(0).
    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (countingOnThisThread)
            ++allocations;

        void* p = nullptr;

        // malloc only guarantees alignof(max_align_t), so larger alignments go through
        // posix_memalign. For example, an alignas(64) type asks for 64 here. The block can still
        // be freed with std::free in release.
        if (alignment > alignof (std::max_align_t))
        {
            if (posix_memalign (&p, alignment, size == 0 ? 1 : size) != 0)
                p = nullptr;
        }
        else
        {
            p = std::malloc (size == 0 ? 1 : size);
        }

        return p;
    }

    // The throwing forms of new must report failure with bad_alloc rather than by returning null.
    void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
    {
        if (auto* p = allocate (size, alignment))
            return p;

        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null is not counted, since a delete of nullptr touches no heap.
        if (countingOnThisThread && p != nullptr)
            ++allocations;

        std::free (p);
    }

    // Resets all three counters and arms counting on construction, and disarms on destruction. The
    // counters keep their values after disarming, so they can be read once the scope ends.
    struct CountingScope
    {
        CountingScope()
        {
            allocations = 0;
            mutexLocks = 0;
            randCalls = 0;
            countingOnThisThread = true;
        }
        ~CountingScope() { countingOnThisThread = false; }
    };
}

// <new> declares the sized forms only where the compiler enables sized deallocation.
#if ! defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

// clang-format off
void* operator new (std::size_t size)                                                     { return allocateOrThrow (size); }
// Every replaceable form of new, including array, nothrow and aligned ones, goes through allocate,
// so no heap path bypasses the counter. The nothrow forms return null on failure instead of
// throwing.
void* operator new[] (std::size_t size)                                                   { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept                     { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept                   { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                                 { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a)                               { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
// Every delete form ends in release, whose std::free matches both malloc and posix_memalign.
void operator delete (void* p) noexcept                                                   { release (p); }
void operator delete[] (void* p) noexcept                                                 { release (p); }
void operator delete (void* p, std::size_t) noexcept                                      { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                                    { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                            { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                          { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                                 { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                               { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept                    { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept                  { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept          { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept        { release (p); }
// clang-format on

// The test binary is linked with --wrap=pthread_mutex_lock, so every mutex lock taken by our
// code or by the framework (both linked statically) comes through here.
extern "C" int __real_pthread_mutex_lock (pthread_mutex_t* mutex);
extern "C" int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex);

// The lock is counted before it is forwarded, so a lock that blocks is still counted. Every call
// is forwarded whether or not counting is armed.
extern "C" int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (countingOnThisThread)
        ++mutexLocks;

    return __real_pthread_mutex_lock (mutex);
}

// rand() is wrapped too: glibc guards its generator with an internal lock that is no
// pthread mutex, so the calls themselves are counted.
extern "C" int __real_rand();
extern "C" int __wrap_rand();

// The real rand supplies the result, so counting leaves its sequence unchanged.
extern "C" int __wrap_rand()
{
    if (countingOnThisThread)
        ++randCalls;

    return __real_rand();
}

//==============================================================================
namespace
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // Both rate families, up to eight times their base rate.
    constexpr double hostRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    constexpr int blockSizes[] = { 1, 64, 512, 1024, 3000 };   // the last two are larger than prepared

    // values must hold at least numFxParams entries, one per parameter in index order.
    void setAll (SpoolwarpAudioProcessor& processor, const std::vector<float>& values)
    {
        for (int i = 0; i < numFxParams; ++i)
            processor.params[i]->setValue (values[(size_t) i]);
    }

    // Loud feedback on every head: the hardest sane setting for the output limits.
    const std::vector<float> loudSettings { 1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    /** Fills a block with a mix of full-scale noise, a square wave and impulses, all within [-1, 1]. */
    void fillInput (juce::AudioBuffer<float>& buffer, std::mt19937& random, int64_t& position)
    {
        // Each channel draws its own noise sample, so the channels differ only in the noise
        // section.
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int s = 0; s < buffer.getNumSamples(); ++s, ++position)
        {
            // position carries on across calls, so the input cycles every 80000 samples through
            // four 20000-sample sections: noise, a square wave of period 100 samples, an impulse
            // every 4410 samples, and silence. For example, position 25000 gives section 1, and
            // (25000/50)%2 = 0 gives +1.
            const int section = (int) ((position / 20000) % 4);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                float x = 0.0f;

                switch (section)
                {
                    case 0: x = noise (random); break;
                    case 1: x = (position / 50) % 2 == 0 ? 1.0f : -1.0f; break;
                    case 2: x = position % 4410 == 0 ? 1.0f : 0.0f; break;
                    default: x = 0.0f; break;
                }

                buffer.setSample (channel, s, x);
            }
        }
    }

    ::testing::AssertionResult isSoundOutput (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int s = 0; s < buffer.getNumSamples(); ++s)
            {
                const float x = buffer.getSample (channel, s);

                // Exactly ±1 passes. NaN, infinities, subnormals and anything louder than full
                // scale fail, and the message names the first offending sample.
                if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL || std::abs (x) > 1.0f)
                    return ::testing::AssertionFailure() << "channel " << channel << " sample " << s << " is " << x;
            }
        }

        return ::testing::AssertionSuccess();
    }

    // Each event gets a random channel from 1 to 16, the CC mapped to a random parameter, and a
    // random 7-bit value.
    juce::MidiBuffer controllerEvents (std::mt19937& random, int count, int numSamples)
    {
        juce::MidiBuffer midi;
        std::uniform_int_distribution<int> channel (1, 16), parameter (0, numFxParams - 1), value (0, 127);

        for (int i = 0; i < count; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel (random), FxParams[parameter (random)].midiCC, value (random)),
                           i % juce::jmax (1, numSamples));

        return midi;
    }
}

//==============================================================================
struct RateAndBlock
{
    double rate;
    int blockSize;
};

// Lets gtest print a case as rate and block size instead of raw bytes.
static void PrintTo (const RateAndBlock& c, std::ostream* os)
{
    *os << c.rate << " Hz, blocks of " << c.blockSize;
}

class RateAndBlockTest : public ::testing::TestWithParam<RateAndBlock>
{
};

TEST_P (RateAndBlockTest, OutputIsFiniteNormalAndWithinFullScale)
{
    const auto [rate, blockSize] = GetParam();
    SeededProcessor processor;
    prepare (processor, rate);
    setAll (processor, loudSettings);

    std::mt19937 random (1234);
    int64_t position = 0;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Two seconds of host audio: at 44100 Hz, 88200 samples, fed in ceil(88200 / blockSize)
    // blocks.
    const int64_t total = (int64_t) (2.0 * rate);

    while (position < total)
    {
        fillInput (buffer, random, position);
        // position has already advanced past the block, so controller events arrive when that end
        // position is a multiple of 7.
        auto midi = controllerEvents (random, position % 7 == 0 ? 3 : 0, blockSize);
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (isSoundOutput (buffer)) << "at sample " << position;
    }
}

TEST_P (RateAndBlockTest, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto [rate, blockSize] = GetParam();
    SeededProcessor processor;
    prepare (processor, rate);
    setAll (processor, loudSettings);

    std::mt19937 random (99);
    int64_t position = 0;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < 40; ++block)
    {
        fillInput (buffer, random, position);
        juce::MidiBuffer midi;
        // Reserves MIDI storage before counting starts, so only processBlock's own work is
        // measured.
        midi.ensureSize (256);

        {
            // The counters see only processBlock. Filling the buffer and building the MIDI happen
            // outside the scope.
            CountingScope counting;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (allocations, 0) << "block " << block;
            ASSERT_EQ (mutexLocks, 0) << "block " << block;
        }
    }
}

// Six rates times five block sizes gives 30 cases, named for example "44100Hz_512".
INSTANTIATE_TEST_SUITE_P (EveryRateAndBlockSize, RateAndBlockTest,
                          ::testing::ValuesIn (
                              []
{
    std::vector<RateAndBlock> cases;

    for (auto rate : hostRates)
        for (auto size : blockSizes)
            cases.push_back ({ rate, size });

    return cases;
}()),
                          [] (const ::testing::TestParamInfo<RateAndBlock>& testInfo)
{ return std::to_string ((int) testInfo.param.rate) + "Hz_" + std::to_string (testInfo.param.blockSize); });

//==============================================================================
TEST (ProcessBlockLocks, ControllerEventsLockOnlyInTheFrameworksHostNotification)
{
    SeededProcessor processor;
    prepare (processor, 48000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    // Measures the lock cost of a single framework notification, so the block test can express its
    // expectation in notifications.
    int locksPerNotification = 0;
    {
        CountingScope counting;
        processor.params[0]->sendValueChangedMessageToListeners (0.5f);
        locksPerNotification = mutexLocks;
        ASSERT_EQ (allocations, 0);
    }
    EXPECT_EQ (locksPerNotification, 1);   // the parameter's listener lock

    std::mt19937 random (5);

    for (int block = 0; block < 20; ++block)
    {
        auto midi = controllerEvents (random, 12, 256);
        // The note-on and the unmapped CC 64 must cost no locks, so 12 mapped events cost exactly
        // 12 notifications.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 4);   // no mapping

        CountingScope counting;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (allocations, 0) << "block " << block;
        // Events that hit the same parameter twice still notify twice each.
        EXPECT_EQ (mutexLocks, 12 * locksPerNotification) << "block " << block;
    }
}

TEST (ProcessBlockLocks, TheOnlyOtherLockIsRandsOncePerWowStep)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);
    processor.params[5]->setValue (1.0f);   // Speed 1: the wow oscillator steps at 7.1 Hz

    // A 44100-sample block at 44100 Hz is one second, larger than the prepared 512. At 7.1 steps
    // per second that gives 6 to 8 rand calls.
    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int second = 0; second < 10; ++second)
    {
        CountingScope counting;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (mutexLocks, 0);
        EXPECT_GE (randCalls, 6) << "second " << second;
        EXPECT_LE (randCalls, 8) << "second " << second;
    }
}

//==============================================================================
namespace
{
    float randomParameterValue (std::mt19937& random)
    {
        // Of the ten kinds: one each for NaN, +inf, -inf, huge values up to ±3e38, and subnormal
        // multiples of denorm_min (zero included); two give values in ±20; the remaining four give
        // in-range values in [0, 1).
        std::uniform_int_distribution<int> kind (0, 9);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-20.0f, 20.0f);

        switch (kind (random))
        {
            case 0: return notANumber;
            case 1: return inf;
            case 2: return -inf;
            case 3: return (unit (random) < 0.5f ? -1.0f : 1.0f) * 3.0e38f * unit (random);
            case 4: return std::numeric_limits<float>::denorm_min() * (float) (random() % 1000);
            case 5:
            case 6: return wide (random);
            default: return unit (random);
        }
    }

    /** The sample at which the echo of an impulse peaks, with dry gains at 0 and only head 3 on. */
    int64_t impulseEchoPeak (SpoolwarpAudioProcessor& processor, double rate, double settleSeconds)
    {
        // The settle loop plays silence for settleSeconds in 512-sample blocks, for example ceil(8
        // × 44100 / 512) = 690 blocks. The scan then takes 0.4 s of channel 0 after a stereo
        // impulse at its first sample.
        setAll (processor, { 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f });

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int64_t s = 0; s < (int64_t) (settleSeconds * rate); s += buffer.getNumSamples())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        int64_t peakAt = -1;
        float peak = 0.0f;

        for (int64_t s = 0; s < (int64_t) (0.4 * rate); s += buffer.getNumSamples())
        {
            buffer.clear();

            if (s == 0)
            {
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }

            processor.processBlock (buffer, midi);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The first 100 samples are skipped, so the impulse itself and very short paths
                // are not taken as the echo. An echo later than 0.4 s is missed.
                if (s + i > 100 && std::abs (buffer.getSample (0, i)) > peak)
                {
                    peak = std::abs (buffer.getSample (0, i));
                    peakAt = s + i;
                }
            }
        }

        // A peak of 0.01 or less counts as no echo and gives -1.
        return peak > 0.01f ? peakAt : -1;
    }

    // Head 3's delay in host samples at speed 1: five tape steps per engine sample.
    double headThreeDelay (const SpoolwarpAudioProcessor& processor)
    {
        const auto& d = *processor.engine->dsp;
        // Dividing the head offset difference by 5 gives engine samples, and multiplying by
        // decimation + 1 gives host samples. For example, 5000 steps with decimation 1 give 1000 ×
        // 2 = 2000.
        return (double) (d.headOffset[3] - d.headOffset[0]) / 5.0 * (double) (processor.decimation + 1);
    }
}

class RandomAutomationTest : public ::testing::TestWithParam<double>
{
};

TEST_P (RandomAutomationTest, OutputStaysSoundAndTheEchoRecovers)
{
    const double rate = GetParam();
    SeededProcessor processor;
    prepare (processor, rate);

    std::mt19937 random (2024);
    int64_t position = 0;
    juce::AudioBuffer<float> buffer (2, 32);
    const int64_t total = (int64_t) (150.0 * rate);   // minutes of audio

    for (int64_t block = 0; position < total; ++block)
    {
        juce::MidiBuffer midi;

        // Even blocks set every parameter directly and notify listeners, NaN and infinities
        // included. Odd blocks send one controller event per parameter count instead.
        if (block % 2 == 0)
        {
            for (auto* parameter : processor.params)
            {
                const float v = randomParameterValue (random);
                parameter->setValue (v);
                parameter->sendValueChangedMessageToListeners (v);
            }
        }
        else
        {
            midi = controllerEvents (random, numFxParams, 32);
        }

        fillInput (buffer, random, position);
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (isSoundOutput (buffer)) << "at sample " << position;
    }

    // Read from the automated processor's engine before impulseEchoPeak resets the parameters.
    const auto expected = headThreeDelay (processor);
    // Absurd Speed values drive the motor far beyond its range; its inertia brings the tape back
    // to speed within about half a minute, so the recovered processor settles for longer.
    const auto speedAfterAutomation = processor.engine->dsp->smoothedSpeed;
    // The fresh processor needs only 8 s of settling, while the automated one gets 45 s to bring
    // its motor back to speed.
    const auto recovered = impulseEchoPeak (processor, rate, 45.0);
    SeededProcessor fresh;
    prepare (fresh, rate);
    const auto reference = impulseEchoPeak (fresh, rate, 8.0);

    // The tolerance is 2% plus 20 samples. For example, an expected delay of 10000 samples accepts
    // 9780 to 10220.
    EXPECT_NEAR ((double) reference, expected, 0.02 * expected + 20.0);
    EXPECT_NEAR ((double) recovered, expected, 0.02 * expected + 20.0) << "speed after the automation " << speedAfterAutomation;
}

INSTANTIATE_TEST_SUITE_P (BothEngineRates, RandomAutomationTest, ::testing::Values (44100.0, 96000.0),
                          [] (const ::testing::TestParamInfo<double>& testInfo) { return std::to_string ((int) testInfo.param) + "Hz"; });

//==============================================================================
TEST (SampleRateChanges, AnyOrderRebuildsOnlyWhenTheEngineRateChanges)
{
    constexpr double rates[] = { 22050.0, 32000.0, 44100.0,  48000.0,  50000.0,  64000.0,
                                 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    // The comparison is exact: only 48000, 96000, 192000 and 384000 map to a 48000 Hz engine.
    // Every other listed rate, including 32000, 50000 and 64000, maps to 44100.
    const auto engineRateFor = [] (double rate)
    {
        const auto is = [rate] (double multiple) { return std::equal_to<double>() (rate, multiple); };
        return (is (48000.0) || is (96000.0) || is (192000.0) || is (384000.0)) ? 48000.0f : 44100.0f;
    };

    SeededProcessor processor;
    std::mt19937 random (77);
    std::uniform_int_distribution<int> pick (0, (int) std::size (rates) - 1);
    juce::AudioBuffer<float> buffer (2, 700);
    juce::MidiBuffer midi;
    float previousEngineRate = 0.0f;
    int expectedBuilds = 0;
    int64_t position = 0;

    for (int change = 0; change < 300; ++change)
    {
        const double rate = rates[pick (random)];
        prepare (processor, rate);

        // The first change always counts as a build, because previousEngineRate starts at 0. After
        // that, for example, 44100 followed by 88200 shares one engine and adds no build.
        if (std::not_equal_to<float>() (engineRateFor (rate), previousEngineRate))
            ++expectedBuilds;

        previousEngineRate = engineRateFor (rate);
        ASSERT_EQ (processor.enginesBuilt, expectedBuilds) << rate << " Hz";
        ASSERT_EQ (processor.engineRate, previousEngineRate);

        // releaseResources on every third change must not force a rebuild: the next prepare at the
        // same engine rate still expects the same count.
        if (change % 3 == 0)
            processor.releaseResources();

        setAll (processor, loudSettings);
        fillInput (buffer, random, position);
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (isSoundOutput (buffer)) << rate << " Hz";
    }
}

TEST (SampleRateChanges, AbsurdRatesGiveADefinedDecimationAndSoundOutput)
{
    struct Case
    {
        double rate;
        int32_t decimation;
    };
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<int32_t>::max() },   // INT32_MIN - 1, wrapped
        { std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max() },
        { 1.0e300, std::numeric_limits<int32_t>::max() },
        { 1.0e15, std::numeric_limits<int32_t>::max() },
        { 0.0, -1 },
        { -96000.0, -3 },
        { 1.0e9, 22674 },
    };

    // Each absurd rate must still give a 44100 Hz engine, the tabulated decimation, and sound
    // output from a block of ordinary input.
    for (const auto& c : cases)
    {
        SeededProcessor processor;
        prepare (processor, c.rate);
        EXPECT_EQ (processor.engineRate, 44100.0f) << c.rate;
        EXPECT_EQ (processor.decimation, c.decimation) << c.rate;

        juce::AudioBuffer<float> buffer (2, 512);
        std::mt19937 random (1);
        int64_t position = 0;
        fillInput (buffer, random, position);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (isSoundOutput (buffer)) << c.rate;
    }
}

//==============================================================================
namespace
{
    // Compares raw bit patterns, so NaN equals itself and -0 differs from +0, making ASSERT_EQ an
    // exact test.
    std::vector<uint32_t> parameterBits (const SpoolwarpAudioProcessor& processor)
    {
        std::vector<uint32_t> bits;

        for (auto* parameter : processor.params)
        {
            const float v = parameter->getValue();
            uint32_t b;
            std::memcpy (&b, &v, sizeof (b));
            bits.push_back (b);
        }

        return bits;
    }

    void randomise (SpoolwarpAudioProcessor& processor, std::mt19937& random)
    {
        // Each parameter gets one of four kinds: a 128-step MIDI grid value, a value in [-3, 3),
        // such a value scaled by 2^-100 to 2^99 (for example ldexp(1.5, -100) ≈ 1.2e-30), or
        // exactly 0 or 1.
        std::uniform_real_distribution<float> value (-3.0f, 3.0f);
        std::uniform_int_distribution<int> steps (0, 127);

        for (int i = 0; i < numFxParams; ++i)
        {
            switch (random() % 4)
            {
                case 0: processor.params[i]->setValue ((float) steps (random) / 127.0f); break;
                case 1: processor.params[i]->setValue (value (random)); break;
                case 2: processor.params[i]->setValue (std::ldexp (value (random), (int) (random() % 200) - 100)); break;
                default: processor.params[i]->setValue ((float) (random() % 2)); break;
            }
        }
    }

    /** Well-formed UTF-8 as the Unicode standard tabulates it: for each lead byte, the ranges its
        continuation bytes may take.
    */
    bool isWellFormedUtf8 (const std::string& text)
    {
        // A lead byte range, the allowed range of the first continuation byte, and the sequence
        // length. Later continuation bytes are always 0x80 to 0xbf.
        struct Form
        {
            unsigned char leadLow, leadHigh, secondLow, secondHigh;
            int length;
        };

        // Lead bytes 0x80 to 0xc1 and 0xf5 to 0xff match no form and are rejected. The narrowed
        // second-byte ranges reject overlong forms, encoded surrogates and code points above
        // U+10FFFF, so "\xed\xa0\x80" fails on 0xa0.
        static constexpr Form forms[] {
            { 0x00, 0x7f, 0x80, 0xbf, 1 }, { 0xc2, 0xdf, 0x80, 0xbf, 2 }, { 0xe0, 0xe0, 0xa0, 0xbf, 3 },
            { 0xe1, 0xec, 0x80, 0xbf, 3 }, { 0xed, 0xed, 0x80, 0x9f, 3 }, { 0xee, 0xef, 0x80, 0xbf, 3 },
            { 0xf0, 0xf0, 0x90, 0xbf, 4 }, { 0xf1, 0xf3, 0x80, 0xbf, 4 }, { 0xf4, 0xf4, 0x80, 0x8f, 4 },
        };

        const auto byteAt = [&text] (size_t i) { return (unsigned char) text[i]; };

        for (size_t i = 0; i < text.size();)
        {
            const auto* form = std::find_if (std::begin (forms), std::end (forms),
                                             [&] (const Form& f) { return byteAt (i) >= f.leadLow && byteAt (i) <= f.leadHigh; });

            // A sequence cut short by the end of the text is rejected. For example, a lone "\xc3"
            // needs two bytes.
            if (form == std::end (forms) || i + (size_t) form->length > text.size())
                return false;

            for (size_t k = 1; k < (size_t) form->length; ++k)
            {
                const bool second = k == 1;

                if (byteAt (i + k) < (second ? form->secondLow : 0x80) || byteAt (i + k) > (second ? form->secondHigh : 0xbf))
                    return false;
            }

            i += (size_t) form->length;
        }

        return true;
    }

    /** The values a loader following the framework's parser would leave, or the current values when
        the text is not a state of ours.
    */
    std::vector<uint32_t> valuesAfterLoading (SpoolwarpAudioProcessor& processor, const std::vector<unsigned char>& bytes)
    {
        // Starts from the current values, so every path that rejects the block, and every
        // parameter the text does not name, keeps what the target already had.
        auto expected = parameterBits (processor);
        const auto size = (int64_t) bytes.size();

        if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes.data()) != 0x21324356)
            return expected;

        // The length field is read as signed 32-bit, so a field with its top bit set is negative
        // and rejected together with zero.
        const auto length = (int64_t) (int32_t) juce::ByteOrder::littleEndianInt (bytes.data() + 4);

        if (length <= 0)
            return expected;

        const auto* begin = reinterpret_cast<const char*> (bytes.data()) + 8;
        // The text ends at the first zero byte, or at whichever is shorter of the length field and
        // the bytes present. For example, a field of 1000 in a 300-byte block reads at most 292
        // bytes.
        const std::string text (begin, std::find (begin, begin + std::min (size - 8, length), '\0'));

        if (! isWellFormedUtf8 (text))
            return expected;

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));

        // The root tag is compared without regard to case. A document under any other root changes
        // nothing.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("OrqPRESET"))
            return expected;

        for (const auto* child : xml->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase ("PARAM"))
                continue;

            const int index = SpoolwarpAudioProcessor::getIntParamIdFromTextId (child->getStringAttribute ("ID"));

            const float v = (float) child->getStringAttribute ("ValueFloat").getDoubleValue();
            const float limited = juce::jlimit (0.0f, 1.0f, v);

            // A negative index or a non-finite value skips the child. Any other value is stored
            // clamped to [0, 1].
            if (index >= 0 && std::isfinite (v))
                std::memcpy (&expected[(size_t) index], &limited, sizeof (limited));
        }

        return expected;
    }
}

TEST (StateRobustness, SaveLoadSaveGivesIdenticalBytes)
{
    std::mt19937 random (31);
    SpoolwarpAudioProcessor source, target;

    for (int trial = 0; trial < 2000; ++trial)
    {
        // The target is randomised before each load, so the loaded state must overwrite every
        // parameter. stateOf also checks that saving replaces a block's old contents.
        randomise (source, random);
        const auto first = stateOf (source);

        randomise (target, random);
        loadState (target, first);
        ASSERT_EQ (parameterBits (target), parameterBits (source)) << "trial " << trial;
        ASSERT_EQ (stateOf (target), first) << "trial " << trial;
    }
}

TEST (StateRobustness, HugeValuesAreSavedAtTheEndsOfTheRange)
{
    const float values[] = { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 3.0e7f, -3.0e7f };

    for (const float v : values)
    {
        SpoolwarpAudioProcessor processor;
        // Saved values are clamped to the range ends: the knob's MIDI value becomes 127 or 0, and
        // the switch's becomes 1 or 0.
        processor.params[2]->setValue (v);   // a knob
        processor.params[8]->setValue (v);   // a switch
        const auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (processor).data(), (int) stateOf (processor).size());
        ASSERT_NE (xml, nullptr);

        const bool high = v > 0.0f;
        EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("ValueFloat"), high ? "1.0" : "0.0") << v;
        EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("ValueMidi"), high ? "127" : "0") << v;
        EXPECT_EQ (xml->getChildElement (8)->getStringAttribute ("ValueMidi"), high ? "1" : "0") << v;
    }
}

TEST (StateRobustness, MutatedBlocksChangeNothingUnlessTheyAreStates)
{
    std::mt19937 random (4321);
    SpoolwarpAudioProcessor source, target;
    int accepted = 0;

    for (int trial = 0; trial < 30000; ++trial)
    {
        randomise (source, random);
        auto bytes = stateOf (source);

        // Six mutation kinds take turns by trial number, and each block is judged against
        // valuesAfterLoading rather than expected to fail.
        switch (trial % 6)
        {
            case 0:   // a few bit flips anywhere, header included
            case 1:
                // One to four random bit flips. Two flips can hit the same bit and cancel out.
                for (int flips = 1 + (int) (random() % 4); --flips >= 0;)
                    bytes[random() % bytes.size()] ^= (unsigned char) (1u << (random() % 8));
                break;
            case 2:   // truncated
                // Always strictly shorter than the saved block, down to empty.
                bytes.resize (random() % bytes.size());
                break;
            case 3:   // a different length field
                // Replaces one byte of the four-byte length field.
                bytes[4 + random() % 4] = (unsigned char) random();
                break;
            case 4:   // garbage bytes after a valid header
                for (size_t i = 8; i < bytes.size(); ++i)
                    if (random() % 16 == 0)
                        bytes[i] = (unsigned char) random();
                break;
            default:   // markup cut and spliced
            {
                // Copies up to 63 bytes within the payload; the source and destination may
                // overlap.
                const auto from = 8 + random() % (bytes.size() - 8);
                const auto to = 8 + random() % (bytes.size() - 8);
                const auto length = random() % 64;
                for (size_t i = 0; i < length && from + i < bytes.size() && to + i < bytes.size(); ++i)
                    bytes[to + i] = bytes[from + i];
                break;
            }
        }

        randomise (target, random);
        const auto before = parameterBits (target);
        const auto expected = valuesAfterLoading (target, bytes);
        loadState (target, bytes);
        ASSERT_EQ (parameterBits (target), expected) << "trial " << trial;
        // Counts trials where loading changed something, to show the mutations often still produce
        // loadable states.
        accepted += parameterBits (target) != before ? 1 : 0;
    }

    EXPECT_GT (accepted, 5000);   // the mutations leave many blocks valid
}

TEST (StateRobustness, GarbageNeverChangesAParameter)
{
    const std::string garbage[] = {
        "",
        "<",
        ">",
        "<<<<",
        "</OrqPRESET>",
        "<OrqPRESET",
        "<OrqPRESET><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"",
        "<?xml",
        "<?xml version=\"1.0\"",
        "<!-- <OrqPRESET><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/></OrqPRESET>",
        "<OrqPRESET><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>",
        "<![CDATA[<OrqPRESET>]]>",
        "&#x",
        "<OrqPRESET>&#x",
        "<OrqPRESET>&#",
        "<OrqPRESET>&",
        "<OrqPRESET ID='",
        "\xff\xfe\xfd",
        "<OrqPRESET>\xc3",
        "<Other><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/></Other>",
    };

    // Each text is loaded twice into the same processor, so a wrong parameter change from either
    // load shows up in parameter 0. Several texts hold a complete-looking PARAM with 0.5 that must
    // not apply, because the document is unfinished, commented out, inside CDATA or under another
    // root.
    for (const auto& text : garbage)
    {
        SpoolwarpAudioProcessor processor;
        processor.params[0]->setValue (0.25f);
        loadState (processor, wrapState (text));

        auto truncated = wrapState (text);
        // The length field still counts the whole text, so the text now runs to the end of the
        // block with no terminator.
        truncated.pop_back();   // no final zero byte
        loadState (processor, truncated);

        EXPECT_EQ (processor.params[0]->getValue(), 0.25f) << text;
    }
}
