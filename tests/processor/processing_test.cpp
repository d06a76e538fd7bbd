/*
 * Drives SpoolwarpAudioProcessor through prepareToPlay and processBlock, and compares its output
 * sample by sample with a reference engine from makeReferenceEngine that is run on the same input
 * and passed through limited. The tests check how the host rate chooses the engine rate and
 * decimation, when an engine is rebuilt and which values it receives, and what happens when
 * allocation fails. They also cover mono, disabled and missing input channels, non-finite samples
 * and parameter values, and the output limiter itself, including where its plain formula breaks
 * down.
 */
#include "OutputLimit.h"
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** A stereo test signal with a different ramp on each side. */
    juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int s = 0; s < numSamples; ++s)
                buffer.setSample (channel, s, 0.001f * (float) ((s * (channel + 3)) % 700) - 0.3f);

        return buffer;
    }

    void process (SpoolwarpAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        // A fresh empty MIDI buffer for each block, so that no event reaches the processor.
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void expectAllFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, s))) << "channel " << channel << " sample " << s;
    }
}

//==============================================================================
TEST (ProcessorIdentity, NameMidiTailAndEditor)
{
    SpoolwarpAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Spoolwarp");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
}

TEST (ProcessorIdentity, OneProgramWithAFixedName)
{
    SpoolwarpAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The processor has a single program, so both the change of program and the rename below leave
    // everything as it was.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "Mine");

    for (int index : { 0, 1, -1 })
        EXPECT_EQ (processor.getProgramName (index), "This plugin has no programs.");
}

TEST (ProcessorIdentity, StereoInputAndOutputBusesDisabledByDefault)
{
    SpoolwarpAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    for (bool isInput : { true, false })
    {
        const auto* bus = processor.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        // Neither bus starts enabled, so the tests that need a particular layout set it with
        // setBusesLayout.
        EXPECT_FALSE (bus->isEnabledByDefault());
    }
}

TEST (ProcessorConstruction, FirstEngineAt44100AndNoEngineRateYet)
{
    SpoolwarpAudioProcessor processor;

    ASSERT_NE (processor.engine, nullptr);
    // The constructor builds an engine at 44100 Hz; its tape of 242550 samples is 5.5 s at that
    // rate.
    EXPECT_EQ (processor.engine->dsp->sampleRate, 44100.0f);
    EXPECT_EQ (processor.engine->dsp->tapeLength, 242550u);
    // An engineRate of 0 marks that no prepareToPlay has chosen an engine rate yet.
    EXPECT_EQ (processor.engineRate, 0.0f);
    EXPECT_FALSE (processor.engineUnavailable);
    EXPECT_EQ (processor.editorScale, 1.0f);
}

TEST (ProcessorConstruction, FirstEngineKeepsItsConstructionDefaults)
{
    SpoolwarpAudioProcessor processor;
    const auto& dsp = *processor.engine->dsp;

    // The construction engine does not receive parameter values: Input Left reads 0 here although
    // its default is 1.
    EXPECT_EQ (dsp.inputLeftTarget.get(), 0.0f);
    EXPECT_EQ (dsp.baseSpeed.get(), 0.0f);
    EXPECT_FALSE (dsp.headEnabled[2].get());
}

//==============================================================================
struct RateCase
{
    // The expected result for one host rate; a decimation of -1 appears for host rates below the
    // engine rate.
    double hostRate;
    float engineRate;
    int decimation;
};

// gtest calls PrintTo to show a RateCase in failure messages, in place of raw bytes.
static void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.hostRate << " Hz: engine " << c.engineRate << " Hz, decimation " << c.decimation;
}

// The index suffix keeps names unique where the truncated rate repeats, as it does for 96000 and
// 96000.5.
static std::string rateName (const testing::TestParamInfo<RateCase>& info)
{
    return std::to_string ((int) info.param.hostRate) + "Hz_" + std::to_string (info.index);
}

class HostRateTest : public testing::TestWithParam<RateCase>
{
};

TEST_P (HostRateTest, EngineRateAndDecimation)
{
    const auto& c = GetParam();

    // Starting from each engine family covers both paths: for example, 96000 after 44100 rebuilds
    // the engine, while 96000 after 48000 keeps it.
    for (double previousRate : { 44100.0, 48000.0 })
    {
        SeededProcessor processor;
        processor.prepareToPlay (previousRate, 512);
        const auto* previousEngine = processor.engine.get();
        // Decides whether the second prepareToPlay must build a new engine.
        const bool engineRateChanges = std::not_equal_to<float>() (processor.engineRate, c.engineRate);

        processor.prepareToPlay (c.hostRate, 512);

        EXPECT_EQ (processor.engineRate, c.engineRate);
        EXPECT_EQ (processor.decimation, c.decimation);
        EXPECT_EQ (processor.engine->dsp->sampleRate, c.engineRate);
        EXPECT_FALSE (processor.engineUnavailable);
        EXPECT_EQ (processor.engine.get() != previousEngine, engineRateChanges) << "from " << previousRate << " Hz";
        // The first prepareToPlay always builds an engine, so enginesBuilt is 1, or 2 when the
        // second call changes the engine rate.
        EXPECT_EQ (processor.enginesBuilt, engineRateChanges ? 2 : 1);
    }
}

// Exact multiples of 48000 give a 48000 engine, and every other rate gives 44100. Every case fits
// decimation = floor(hostRate / engineRate) - 1: 176400 gives 4 - 1 = 3, 64000 gives 1 - 1 = 0,
// 96000.5 gives 2 - 1 = 1, and 22050 gives 0 - 1 = -1.
INSTANTIATE_TEST_SUITE_P (AllHostRates, HostRateTest,
                          testing::Values (RateCase { 44100.0, 44100.0f, 0 }, RateCase { 48000.0, 48000.0f, 0 },
                                           RateCase { 88200.0, 44100.0f, 1 }, RateCase { 96000.0, 48000.0f, 1 },
                                           RateCase { 176400.0, 44100.0f, 3 }, RateCase { 192000.0, 48000.0f, 3 },
                                           RateCase { 352800.0, 44100.0f, 7 }, RateCase { 384000.0, 48000.0f, 7 },
                                           RateCase { 22050.0, 44100.0f, -1 }, RateCase { 32000.0, 44100.0f, -1 },
                                           RateCase { 50000.0, 44100.0f, 0 }, RateCase { 64000.0, 44100.0f, 0 },
                                           RateCase { 47999.0, 44100.0f, 0 }, RateCase { 96000.5, 44100.0f, 1 }),
                          rateName);

//==============================================================================
TEST (EngineRebuild, FirstPrepareAt44100StillRebuildsAndPushesEveryValue)
{
    SeededProcessor processor;
    const auto* firstEngine = processor.engine.get();

    // Although the construction engine already runs at 44100, engineRate is still 0, so the first
    // prepare builds a new engine and pushes every value to it; inputLeftTarget becomes 1, where
    // it was 0 at construction.
    processor.prepareToPlay (44100.0, 512);

    EXPECT_NE (processor.engine.get(), firstEngine);
    EXPECT_EQ (processor.engineRate, 44100.0f);

    const auto reference = makeReferenceEngine (44100.0f, processor);
    const auto& dsp = *processor.engine->dsp;
    const auto& expected = *reference->dsp;

    EXPECT_EQ (dsp.inputLeftTarget.get(), expected.inputLeftTarget.get());
    EXPECT_EQ (dsp.inputRightTarget.get(), expected.inputRightTarget.get());
    EXPECT_EQ (dsp.wetLevelTarget.get(), expected.wetLevelTarget.get());
    EXPECT_EQ (dsp.feedbackTarget.get(), expected.feedbackTarget.get());
    EXPECT_EQ (dsp.toneCoef.get(), expected.toneCoef.get());
    EXPECT_EQ (dsp.baseSpeed.get(), expected.baseSpeed.get());
    EXPECT_EQ (dsp.modOsc->phaseIncrement.get(), expected.modOsc->phaseIncrement.get());
    EXPECT_EQ (dsp.headMixGain.get(), expected.headMixGain.get());
    EXPECT_EQ (dsp.toneOn.get(), expected.toneOn.get());
    EXPECT_EQ (dsp.motorOn.get(), expected.motorOn.get());

    for (int head = 0; head < 3; ++head)
        EXPECT_EQ (dsp.headEnabled[head].get(), expected.headEnabled[head].get());

    EXPECT_EQ (dsp.inputLeftTarget.get(), 1.0f);
    EXPECT_TRUE (dsp.headEnabled[2].get());
}

TEST (EngineRebuild, RateChangeGivesAFreshTapeAndTheCurrentValues)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);

    auto buffer = makeSignal (2, 512);
    process (processor, buffer);
    // Processing has moved the tape on, so its return to 0 after the rebuild shows that the tape
    // is fresh.
    EXPECT_GT (processor.engine->dsp->tapePos.get(), 0u);

    processor.params[3]->setValue (0.5f);
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.engine->dsp->tapePos.get(), 0u);
    // 264000 samples is 5.5 s at 48000 Hz, the same length as at 44100 Hz, and feedback 0.5
    // arrives as 0.25.
    EXPECT_EQ (processor.engine->dsp->tapeLength, 264000u);
    EXPECT_EQ (processor.engine->dsp->feedbackTarget.get(), 0.25f);
}

TEST (EngineRebuild, SameEngineRateKeepsTheTapeAndPushesNothing)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);

    auto buffer = makeSignal (2, 512);
    process (processor, buffer);
    const auto tapePos = processor.engine->dsp->tapePos.get();

    processor.engineUnavailable = true;
    processor.params[0]->setValue (0.25f);   // stored, not applied
    // 88200 maps to a 44100 engine, which is the rate already running, so the engine and tape are
    // kept and nothing is pushed: Input Left stays 1 and not 0.25. The prepare still clears
    // engineUnavailable.
    processor.prepareToPlay (88200.0, 512);

    EXPECT_EQ (processor.enginesBuilt, 1);
    EXPECT_EQ (processor.engine->dsp->tapePos.get(), tapePos);
    EXPECT_EQ (processor.engine->dsp->inputLeftTarget.get(), 1.0f);
    EXPECT_FALSE (processor.engineUnavailable);
}

TEST (EngineRebuild, ReleaseResourcesClearsFiltersAndKeepsTheEngine)
{
    SeededProcessor processor;
    processor.params[9]->setValue (1.0f);   // tone filter in the feedback path
    prepare (processor, 44100.0);

    // Thirty-two blocks move every filter state away from zero; the check below confirms that
    // before releaseResources is tested.
    for (int block = 0; block < 32; ++block)
    {
        auto buffer = makeSignal (2, 512);
        process (processor, buffer);
    }

    const auto* engine = processor.engine.get();
    const auto& dsp = *engine->dsp;
    const auto tapePos = dsp.tapePos.get();

    const auto filterStates = [&dsp]
    {
        return std::vector<float> { dsp.headFilterA.buf0, dsp.headFilterA.buf1, dsp.headFilterB.buf0,  dsp.headFilterB.buf1,
                                    dsp.hissFilter.buf0,  dsp.hissFilter.buf1,  dsp.lowCutFilter.buf0, dsp.lowCutFilter.buf1,
                                    dsp.toneLow.get(),    dsp.toneBand.get(),   dsp.toneHigh.get() };
    };

    for (float state : filterStates())
        ASSERT_NE (state, 0.0f);

    processor.engineUnavailable = true;
    processor.releaseResources();

    EXPECT_EQ (processor.engine.get(), engine);
    EXPECT_FALSE (processor.engineUnavailable);
    EXPECT_EQ (dsp.tapePos.get(), tapePos);
    // releaseResources zeroes all eleven filter states but keeps the engine and its tape position.
    EXPECT_EQ (filterStates(), std::vector<float> (11, 0.0f));
}

//==============================================================================
TEST (EngineAllocationFailure, KeepsTheOldEngineAndRetriesOnTheNextPrepare)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);
    const auto* engine = processor.engine.get();

    // While this flag is set, building an engine fails; the processor keeps the old engine, its
    // rate and its flag, and setValue still reaches that engine.
    processor.failEngineAllocation = true;
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.engine.get(), engine);
    EXPECT_EQ (processor.engineRate, 44100.0f);
    EXPECT_FALSE (processor.engineUnavailable);

    processor.params[3]->setValue (0.5f);
    EXPECT_EQ (engine->dsp->feedbackTarget.get(), 0.25f);

    auto buffer = makeSignal (2, 512);
    process (processor, buffer);
    EXPECT_GT (engine->dsp->tapePos.get(), 0u);

    processor.failEngineAllocation = false;
    // With the flag cleared, the retry at the same rate builds the 48000 engine, and the current
    // feedback of 0.5 arrives as 0.25.
    processor.prepareToPlay (48000.0, 512);

    EXPECT_NE (processor.engine.get(), engine);
    EXPECT_EQ (processor.engineRate, 48000.0f);
    EXPECT_EQ (processor.engine->dsp->feedbackTarget.get(), 0.25f);
}

TEST (EngineAllocationFailure, DecimationFollowsTheEngineThatKeepsRunning)
{
    struct Case
    {
        double firstRate, failingRate;
        int32_t decimation;
    };

    // Decimation is worked out against the engine that keeps running, not against the rate that
    // failed: 96000 / 44100 gives 1, 88200 / 48000 gives 0, 176400 / 48000 gives 2 and 384000 /
    // 44100 gives 7, each floored and less one.
    for (const auto& c :
         { Case { 44100.0, 96000.0, 1 }, Case { 48000.0, 88200.0, 0 }, Case { 48000.0, 176400.0, 2 }, Case { 44100.0, 384000.0, 7 } })
    {
        SeededProcessor processor;
        processor.prepareToPlay (c.firstRate, 512);
        const auto runningRate = processor.engine->dsp->sampleRate;

        processor.failEngineAllocation = true;
        processor.prepareToPlay (c.failingRate, 512);

        EXPECT_EQ (processor.engine->dsp->sampleRate, runningRate) << c.failingRate;
        EXPECT_EQ (processor.decimation, c.decimation) << c.firstRate << " then " << c.failingRate;
    }
}

TEST (EngineAllocationFailure, FirstPrepareFailingKeepsTheFirstEngineWithEveryValue)
{
    SeededProcessor processor;
    processor.params[5]->setValue (0.25f);
    const auto* engine = processor.engine.get();

    processor.failEngineAllocation = true;
    // A failure on the very first prepare leaves engineRate at 0 and decimation at 0. Unlike
    // construction alone, it still pushes every current value to the construction engine.
    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.engine.get(), engine);
    EXPECT_EQ (processor.engineRate, 0.0f);
    EXPECT_FALSE (processor.engineUnavailable);
    EXPECT_EQ (processor.decimation, 0);

    // The kept engine holds what a newly built engine would have received.
    const auto reference = makeReferenceEngine (44100.0f, processor);
    const auto controls = [] (const CCSpoolwarpDSP& d)
    {
        return std::vector<float> { d.inputLeftTarget,
                                    d.inputRightTarget,
                                    d.wetLevelTarget,
                                    d.feedbackTarget,
                                    d.toneCoef,
                                    d.baseSpeed,
                                    (float) d.modOsc->phaseIncrement,
                                    (float) d.headEnabled[0],
                                    (float) d.headEnabled[1],
                                    (float) d.headEnabled[2],
                                    d.headMixGain,
                                    d.toneOn,
                                    d.motorOn };
    };
    EXPECT_EQ (controls (*engine->dsp), controls (*reference->dsp));
    // With Speed at 0.25, baseSpeed is 0.65 * 0.25 + 0.35 = 0.5125.
    EXPECT_EQ (engine->dsp->baseSpeed.get(), 0.65f * 0.25f + 0.35f);

    processor.failEngineAllocation = false;
    // engineRate is still 0, so even a prepare at 44100 builds a new engine.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_NE (processor.engine.get(), engine);
    EXPECT_EQ (processor.engineRate, 44100.0f);
}

//==============================================================================
class DecimationTest : public testing::TestWithParam<RateCase>
{
};

TEST_P (DecimationTest, EngineRunsOnOneSampleInDecimationPlusOne)
{
    const auto& c = GetParam();
    // Every decimation + 1 samples go through the engine, and jmax keeps the step at 1 for -1:
    // decimations -1, 0, 1, 3 and 7 give steps 1, 1, 2, 4 and 8.
    const int step = juce::jmax (1, c.decimation + 1);

    SeededProcessor processor;
    prepare (processor, c.hostRate);

    const auto input = makeSignal (2, 512);
    // Three blocks from the same input show that the engine state and the choice of samples carry
    // across block boundaries.
    std::vector<juce::AudioBuffer<float>> outputs (3, input);

    for (auto& buffer : outputs)
        process (processor, buffer);

    // Built after the run, so that its random draws repeat those of the processor's engine.
    auto reference = makeReferenceEngine (c.engineRate, processor);

    for (size_t block = 0; block < outputs.size(); ++block)
    {
        for (int s = 0; s < input.getNumSamples(); ++s)
        {
            float l = input.getSample (0, s);
            float r = input.getSample (1, s);

            // Only every step-th sample goes through the engine and the limiter; the samples
            // between them pass through unchanged.
            if (s % step == 0)
            {
                reference->Process (l, r);
                l = limited (l);
                r = limited (r);
            }

            ASSERT_EQ (outputs[block].getSample (0, s), l) << "block " << block << " sample " << s;
            ASSERT_EQ (outputs[block].getSample (1, s), r) << "block " << block << " sample " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryDecimation, DecimationTest,
                          testing::Values (RateCase { 44100.0, 44100.0f, 0 }, RateCase { 96000.0, 48000.0f, 1 },
                                           RateCase { 176400.0, 44100.0f, 3 }, RateCase { 384000.0, 48000.0f, 7 },
                                           RateCase { 32000.0, 44100.0f, -1 }),
                          rateName);

TEST (BlockProcessing, CountRestartsWithEveryBlock)
{
    SeededProcessor processor;
    prepare (processor, 96000.0);

    // Blocks of three samples at 96000 use a step of 2. If the count ran on across blocks, the
    // second block would process its middle sample; restarting at 0 processes samples 0 and 2 of
    // every block.
    const auto input = makeSignal (2, 3);
    std::vector<juce::AudioBuffer<float>> outputs (4, input);

    for (auto& buffer : outputs)
        process (processor, buffer);

    auto reference = makeReferenceEngine (48000.0f, processor);

    for (size_t block = 0; block < outputs.size(); ++block)
    {
        for (int s = 0; s < 3; ++s)
        {
            float l = input.getSample (0, s);
            float r = input.getSample (1, s);

            if (s != 1)
            {
                reference->Process (l, r);
                l = limited (l);
                r = limited (r);
            }

            ASSERT_EQ (outputs[block].getSample (0, s), l) << "block " << block << " sample " << s;
            ASSERT_EQ (outputs[block].getSample (1, s), r) << "block " << block << " sample " << s;
        }
    }
}

TEST (BlockProcessing, MonoInputFeedsBothSidesOfTheEngine)
{
    SeededProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // Mono input on a stereo output: the buffer's right channel is cleared as a host would leave
    // it, and the processor must feed the left input to both sides of the engine.
    processor.prepareToPlay (96000.0, 512);
    // Input Right at 0.5 against Input Left's default of 1 makes the two sides come out different,
    // which outputsDiffer checks, so a right side that was merely copied from the left would fail.
    processor.params[1]->setValue (0.5f);   // Input Right

    const auto input = makeSignal (1, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.copyFrom (0, 0, input, 0, 0, 512);
    buffer.clear (1, 0, 512);
    process (processor, buffer);

    auto reference = makeReferenceEngine (48000.0f, processor);

    bool outputsDiffer = false;

    for (int s = 0; s < 512; ++s)
    {
        float l = input.getSample (0, s);
        float r = l;

        if (s % 2 == 0)
        {
            reference->Process (l, r);
            l = limited (l);
            r = limited (r);
            outputsDiffer = outputsDiffer || std::not_equal_to<float>() (l, r);
        }

        ASSERT_EQ (buffer.getSample (0, s), l) << "sample " << s;
        ASSERT_EQ (buffer.getSample (1, s), r) << "sample " << s;
    }

    EXPECT_TRUE (outputsDiffer);
}

TEST (BlockProcessing, ProcessedSamplesAreLimitedAndOthersAreNot)
{
    SeededProcessor processor;
    prepare (processor, 88200.0);

    juce::AudioBuffer<float> input (2, 512);

    for (int s = 0; s < 512; ++s)
    {
        // Constant inputs beyond full scale: the odd samples, which are not processed, keep 1.5
        // and -3.0, and the engine's outputs beyond ±1 come out at exactly ±1.
        input.setSample (0, s, 1.5f);
        input.setSample (1, s, -3.0f);
    }

    std::vector<juce::AudioBuffer<float>> outputs (8, input);

    for (auto& buffer : outputs)
        process (processor, buffer);

    auto reference = makeReferenceEngine (44100.0f, processor);
    int fullScaleSamples = 0;

    for (size_t block = 0; block < outputs.size(); ++block)
    {
        for (int s = 0; s < 512; ++s)
        {
            const float l = outputs[block].getSample (0, s);
            const float r = outputs[block].getSample (1, s);

            if (s % 2 == 1)
            {
                ASSERT_EQ (l, 1.5f);
                ASSERT_EQ (r, -3.0f);
                continue;
            }

            float engineLeft = 1.5f;
            float engineRight = -3.0f;
            reference->Process (engineLeft, engineRight);

            ASSERT_EQ (l, limited (engineLeft)) << "block " << block << " sample " << s;
            ASSERT_EQ (r, limited (engineRight)) << "block " << block << " sample " << s;

            if (engineLeft > 1.0f)
            {
                ASSERT_EQ (l, 1.0f);
            }

            if (engineRight < -1.0f)
            {
                ASSERT_EQ (r, -1.0f);
            }

            if (std::equal_to<float>() (l, 1.0f) && std::equal_to<float>() (r, -1.0f))
                ++fullScaleSamples;
        }
    }

    // At 88200, 8 blocks of 512 samples process 2048 samples; more than 500 of them must hit full
    // scale on both sides, so that the clamping cases above are really exercised.
    EXPECT_GT (fullScaleSamples, 500);
}

TEST (BlockProcessing, OutputsWithoutAnInputAreClearedFirst)
{
    SeededProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (88200.0, 512);

    auto buffer = makeSignal (2, 64);
    // With the input disabled, the output channels are cleared before processing, so this signal,
    // scaled 100 times to up to about 40, must vanish: odd samples come out exactly 0, and
    // processed samples show only the engine's small output below 0.01.
    buffer.applyGain (100.0f);
    process (processor, buffer);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int s = 0; s < 64; ++s)
        {
            if (s % 2 == 1)
                ASSERT_EQ (buffer.getSample (channel, s), 0.0f);
            else
                ASSERT_LT (std::abs (buffer.getSample (channel, s)), 0.01f);
        }
    }
}

TEST (BlockProcessing, EngineUnavailableSilencesProcessedSamplesOnly)
{
    SeededProcessor processor;
    prepare (processor, 96000.0);

    const auto input = makeSignal (2, 64);
    auto buffer = input;
    // While the engine is unavailable, the processed (even) samples are set to 0 and the engine
    // does not run, leaving tapePos at 0; the odd samples stay as the input.
    processor.engineUnavailable = true;
    process (processor, buffer);

    EXPECT_EQ (processor.engine->dsp->tapePos.get(), 0u);

    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (buffer.getSample (channel, s), s % 2 == 0 ? 0.0f : input.getSample (channel, s));
}

//==============================================================================
TEST (UnsoundInput, NonFiniteInputSamplesNeverReachTheOutput)
{
    SeededProcessor processor;
    prepare (processor, 96000.0);

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = makeSignal (2, 512);

        for (int s = 0; s < 24; ++s)
        {
            // Positions 100 to 123 alternate between channels by s % 2, and the value by s % 3.
            // Channel 1 therefore gets +inf at 101 (s = 1), NaN at 103 (s = 3) and -inf at 105 (s
            // = 5); all three are odd and so unprocessed.
            const float bad = s % 3 == 0 ? notANumber : (s % 3 == 1 ? inf : -inf);
            buffer.setSample (s % 2, 100 + s, bad);
        }

        process (processor, buffer);
        expectAllFinite (buffer);

        // Unprocessed (odd) samples: infinities become full scale, NaN becomes silence.
        EXPECT_EQ (buffer.getSample (1, 101), 1.0f);
        EXPECT_EQ (buffer.getSample (1, 103), 0.0f);
        EXPECT_EQ (buffer.getSample (1, 105), -1.0f);
    }
}

TEST (UnsoundInput, OverflowingParameterValuesNeverReachTheOutput)
{
    // Each bad value is loaded into each continuous parameter through saved state, using a fresh
    // processor every time; 1e39 and -1e39 overflow a float, and 3e38 is finite but huge.
    for (const char* bad : { "1e39", "-1e39", "3e38", "nan" })
    {
        for (const char* textId : { "pot_inl", "pot_inr", "pot_swl", "btn_rpt", "btn_ton", "btn_spd" })
        {
            SeededProcessor processor;
            prepare (processor, 44100.0);

            juce::XmlElement state ("OrqPRESET");
            auto* element = state.createNewChildElement ("PARAM");
            element->setAttribute ("ID", textId);
            element->setAttribute ("ValueFloat", bad);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (state, block);
            processor.setStateInformation (block.getData(), (int) block.getSize());

            // The NaN case is also given to setValue directly, in case the text "nan" is not read
            // as a NaN.
            if (juce::String (bad) == "nan")
                processor.params[SpoolwarpAudioProcessor::getIntParamIdFromTextId (textId)]->setValue (notANumber);

            for (int i = 0; i < 4; ++i)
            {
                auto buffer = makeSignal (2, 512);
                process (processor, buffer);
                expectAllFinite (buffer);
            }
        }
    }
}

TEST (UnsoundInput, FiniteValuesOutsideTheUnitRangeReachTheNextEngineLimited)
{
    SeededProcessor processor;
    // Values set before the first prepare are stored clamped, 2.5 as 1 and -1e30 as 0, and the new
    // engine receives those clamped values.
    processor.params[0]->setValue (2.5f);
    processor.params[3]->setValue (-1e30f);
    processor.prepareToPlay (44100.0, 512);

    EXPECT_EQ (processor.params[0]->getValue(), 1.0f);
    EXPECT_EQ (processor.engine->dsp->inputLeftTarget.get(), 1.0f);
    EXPECT_EQ (processor.engine->dsp->feedbackTarget.get(), 0.0f);
}

// Within full scale the formula, bit for bit; beyond it full scale of the sign, where the formula
// itself would end one step inside (just above 1), at 0 (from 2^24 + 4 on) or at 2 (near 2^24).
TEST (OutputLimit, TheFormulaWithinFullScaleAndFullScaleBeyond)
{
    // In exact arithmetic this clamps to [-1, 1]. In floats, for justAbove = 1 + 2^-23, x + 1
    // rounds to 2 while x - 1 is exact, giving 1 - 2^-24 = 0.99999994. For 2^24 + 4, both x + 1
    // and x - 1 round to 2^24 + 4, giving 0.
    const auto formula = [] (float x) { return (std::abs (x + 1.0f) - std::abs (x - 1.0f)) * 0.5f; };
    const float justAbove = std::nextafter (1.0f, 2.0f);

    // Within full scale the result is the formula's: 1e-10 gives 0, because 1e-10 + 1 rounds to 1
    // and 1e-10 - 1 rounds to -1.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },      { 0.5f, 0.5f },        { -0.25f, -0.25f }, { 1.0f, 1.0f },        { -1.0f, -1.0f },   { 1e-10f, 0.0f },
        { justAbove, 1.0f }, { -justAbove, -1.0f }, { 1.5f, 1.0f },     { 16777220.0f, 1.0f }, { -3.3e7f, -1.0f }, { 1e30f, 1.0f },
        { -3e38f, -1.0f },   { inf, 1.0f },         { -inf, -1.0f },    { notANumber, 0.0f },
    };

    for (const auto& [x, expected] : cases)
        EXPECT_EQ (ExactMaths::BitsOf (limitOutput (x)), ExactMaths::BitsOf (expected)) << x;

    EXPECT_EQ (formula (justAbove), 0.99999994f);
    EXPECT_EQ (formula (16777220.0f), 0.0f);
    EXPECT_EQ (formula (1e30f), 0.0f);

    // A stride of 4099 samples about a million bit patterns spread over all 2^32; only patterns
    // with |x| <= 1 are compared, and NaN patterns fail that test and are skipped.
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 4099)
    {
        const auto u = (uint32_t) bits;
        float x;
        std::memcpy (&x, &u, sizeof (x));

        if (std::abs (x) <= 1.0f)
        {
            ASSERT_EQ (ExactMaths::BitsOf (limitOutput (x)), ExactMaths::BitsOf (formula (x))) << x;
        }
    }
}

TEST (UnsoundInput, BlockWithoutChannelsDoesNothingButReadMidi)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);

    juce::AudioBuffer<float> buffer (0, 256);
    juce::MidiBuffer midi;
    // CC 8 is Input Left's controller. Its value of 0 moves Input Left from its default of 1 to 0,
    // and the event is taken out of the buffer, while the engine does not run.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, 0), 0);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.engine->dsp->tapePos.get(), 0u);
    EXPECT_EQ (processor.params[0]->getValue(), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (UnsoundInput, BufferWithFewerChannelsThanTheBuses)
{
    SeededProcessor processor;
    prepare (processor, 44100.0);

    // A one-channel buffer against stereo buses: the left input also feeds the engine's right
    // side, only channel 0 is checked, and at 44100 every sample is processed.
    const auto input = makeSignal (1, 256);
    auto buffer = input;
    process (processor, buffer);

    auto reference = makeReferenceEngine (44100.0f, processor);

    for (int s = 0; s < 256; ++s)
    {
        float l = input.getSample (0, s);
        float r = l;
        reference->Process (l, r);
        ASSERT_EQ (buffer.getSample (0, s), limited (l)) << "sample " << s;
    }
}
