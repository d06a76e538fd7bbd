/*
 * Checks the processor's parameter table FxParams, and the parameter objects built from it,
 * against an expected table row by row, using a suite parameterised over every index. Further
 * tests cover lookup by text id, conversion between text and values, and setValue: it clamps the
 * value to the unit range, ignores non-finite values, forwards the value to the DSP engine, and
 * only stores it while the engine is flagged unavailable, so that the next engine built by
 * prepareToPlay receives it.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
    // One expected row: range is the largest MIDI value, defaultMidi the default on that scale,
    // midiCC the controller number, and defaultValue the normalised default the parameter object
    // starts at.
    struct Row
    {
        const char* textId;
        const char* name;
        int range;
        int defaultMidi;
        int midiCC;
        float defaultValue;
    };

    constexpr float knobHalf = 0.50393700599670410156f;   // 64 / 127 in single precision

    // Each defaultValue is defaultMidi divided by range: 127/127 gives 1, 64/127 gives knobHalf,
    // and 0/1 and 1/1 give 0 and 1 for the switches.
    const Row expectedRows[] = {
        { "pot_inl", "Input Left", 127, 127, 8, 1.0f }, { "pot_inr", "Input Right", 127, 127, 9, 1.0f },
        { "pot_swl", "Swell", 127, 64, 7, knobHalf },   { "btn_rpt", "Repeat", 127, 64, 92, knobHalf },
        { "btn_ton", "Tone", 127, 127, 93, 1.0f },      { "btn_spd", "Speed", 127, 64, 91, knobHalf },
        { "btn_hd1", "Head 1", 1, 0, 12, 0.0f },        { "btn_hd2", "Head 2", 1, 0, 13, 0.0f },
        { "btn_hd3", "Head 3", 1, 1, 14, 1.0f },        { "btn_tnd", "Tone Defeat", 1, 0, 15, 0.0f },
        { "btn_tog", "Delay On/Off", 1, 1, 16, 1.0f },
    };

    // Fixed char fields must hold the text followed by zeros up to the end of the array, not just
    // a terminator followed by leftover bytes. For "Head 1" in a field of size 16, bytes 6 to 15
    // must all be 0.
    template <size_t size>
    void expectZeroPadded (const char (&field)[size], const char* text)
    {
        const auto length = std::strlen (text);
        // Leaves room for at least one terminating zero; a failure here returns from this helper
        // only, so the caller goes on to its later checks.
        ASSERT_LT (length, size);
        EXPECT_EQ (std::memcmp (field, text, length), 0);

        for (size_t i = length; i < size; ++i)
            EXPECT_EQ (field[i], 0) << "byte " << i << " of " << text;
    }
}

//==============================================================================
class ParameterRowTest : public testing::TestWithParam<int>
{
protected:
    // gtest builds a new fixture for each test, so every parameterised case starts from a newly
    // constructed processor.
    SpoolwarpAudioProcessor processor;
};

TEST_P (ParameterRowTest, TableRowMatches)
{
    const int i = GetParam();
    const auto& row = FxParams[i];
    const auto& expected = expectedRows[i];

    expectZeroPadded (row.group, "dly_prm");
    expectZeroPadded (row.textId, expected.textId);
    expectZeroPadded (row.name, expected.name);
    EXPECT_EQ (row.range, expected.range);
    EXPECT_EQ (row.defaultMidi, expected.defaultMidi);
    EXPECT_EQ (row.midiCC, expected.midiCC);
}

TEST_P (ParameterRowTest, ParameterStartsAtItsDefault)
{
    const int i = GetParam();
    auto* parameter = processor.params[i];
    ASSERT_NE (parameter, nullptr);

    // Exact float equality holds because the table's knobHalf is the same single-precision value
    // as 64/127.
    EXPECT_EQ (parameter->getValue(), expectedRows[i].defaultValue);
    EXPECT_EQ (parameter->getDefaultValue(), expectedRows[i].defaultValue);
    EXPECT_EQ (parameter->getParameterIndex(), i);
    EXPECT_EQ (parameter->range, expectedRows[i].range);
    EXPECT_EQ (parameter->textId, expectedRows[i].textId);
    EXPECT_EQ (processor.getParameters()[i], parameter);
}

TEST_P (ParameterRowTest, HostSeesAContinuousAutomatableParameter)
{
    const int i = GetParam();
    const auto& parameter = *processor.params[i];

    EXPECT_EQ (parameter.getName (4), expectedRows[i].name);
    EXPECT_EQ (parameter.getName (1024), expectedRows[i].name);
    EXPECT_EQ (parameter.getLabel(), "");
    // The largest int, where a discrete parameter would report its number of steps.
    EXPECT_EQ (parameter.getNumSteps(), 2147483647);
    EXPECT_FALSE (parameter.isDiscrete());
    EXPECT_FALSE (parameter.isBoolean());
    EXPECT_FALSE (parameter.isOrientationInverted());
    EXPECT_TRUE (parameter.isAutomatable());
    EXPECT_TRUE (parameter.isMetaParameter());
    EXPECT_EQ (parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (parameter.getAllValueStrings().isEmpty());
}

TEST_P (ParameterRowTest, TextIdFindsItsRow)
{
    const int i = GetParam();
    // The lookup gives the row index, so every text id must find exactly its own row.
    EXPECT_EQ (SpoolwarpAudioProcessor::getIntParamIdFromTextId (expectedRows[i].textId), i);
}

// Range(0, numFxParams) runs indices 0 to 10; HasElevenRows pins that count, so a row added to
// FxParams without an expected row fails there instead of reading past expectedRows.
INSTANTIATE_TEST_SUITE_P (AllRows, ParameterRowTest, testing::Range (0, numFxParams));

TEST (ParameterTable, HasElevenRows)
{
    EXPECT_EQ (numFxParams, 11);
    SpoolwarpAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 11);
}

//==============================================================================
TEST (TextIdLookup, UnknownTextIdsGiveMinusOne)
{
    // The match is exact and case-sensitive: a different case, surrounding spaces, a prefix, an
    // extra character, the display name, the group id and the empty string all give -1.
    for (const char* textId :
         { "POT_INL", "Pot_inl", "pot_inl ", " pot_inl", "pot_", "pot_in", "btn_hd", "", "pot_inlx", "Input Left", "dly_prm" })
        EXPECT_EQ (SpoolwarpAudioProcessor::getIntParamIdFromTextId (textId), -1) << "'" << textId << "'";
}

//==============================================================================
TEST (ParameterText, ValueShownWithTwoDecimals)
{
    SpoolwarpAudioProcessor processor;
    const auto& parameter = *processor.params[2];

    // The length argument does not shorten the text: even a length of 1 gives "0.50" for knobHalf.
    EXPECT_EQ (parameter.getText (knobHalf, 1), "0.50");
    EXPECT_EQ (parameter.getText (1.0f, 1024), "1.00");
    EXPECT_EQ (parameter.getText (0.0f, 2), "0.00");
    EXPECT_EQ (parameter.getCurrentValueAsText(), "0.50");
}

TEST (ParameterText, TextReadAsAnUnscaledNumber)
{
    struct Case
    {
        const char* text;
        float value;
    };

    // The text is read as a plain number with no scaling or clamping: "75" gives 75, and leading
    // spaces and a trailing unit are skipped. Text with no number, or empty text, gives 0.
    const Case cases[] = {
        { "0.25", 0.25f }, { "75", 75.0f }, { "  0.5", 0.5f }, { "0.75 dB", 0.75f }, { "-2", -2.0f }, { "abc", 0.0f }, { "", 0.0f },
    };

    SpoolwarpAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.params[6]->getValueForText (c.text), c.value) << "'" << c.text << "'";
}

//==============================================================================
TEST (ParameterValue, KeptWithinTheUnitRangeAndApplied)
{
    struct Case
    {
        int index;
        float given, stored;
        float (*engineField) (const CCSpoolwarpDSP&);
        float engineValue;
    };

    const auto feedback = [] (const CCSpoolwarpDSP& d) { return d.feedbackTarget.get(); };
    const auto wet = [] (const CCSpoolwarpDSP& d) { return d.wetLevelTarget.get(); };
    const auto inputLeft = [] (const CCSpoolwarpDSP& d) { return d.inputLeftTarget.get(); };
    const auto head1 = [] (const CCSpoolwarpDSP& d) { return d.headEnabled[0].get() ? 1.0f : 0.0f; };

    // Out-of-range values are stored clamped, so 2 and 2e19 give 1, and -3 gives 0. The engine
    // value is mapped from the stored one: feedback 0.5 gives 0.25, wet 1 gives 0.9, and a head is
    // enabled at 0.5 but not at 0.
    const Case cases[] = {
        { 3, 2.0f, 1.0f, feedback, 1.0f },        { 3, 2e19f, 1.0f, feedback, 1.0f }, { 3, 0.5f, 0.5f, feedback, 0.25f },
        { 3, -3.0f, 0.0f, feedback, 0.0f },       { 2, 3e38f, 1.0f, wet, 0.9f },      { 2, 1e10f, 1.0f, wet, 0.9f },
        { 2, -1e20f, 0.0f, wet, 0.0f },           { 0, 1e8f, 1.0f, inputLeft, 1.0f }, { 0, -0.25f, 0.0f, inputLeft, 0.0f },
        { 0, 1.0000001f, 1.0f, inputLeft, 1.0f }, { 6, 0.5f, 0.5f, head1, 1.0f },     { 6, -0.5f, 0.0f, head1, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so that a value set in an earlier case cannot carry
        // over.
        SpoolwarpAudioProcessor processor;
        processor.params[c.index]->setValue (c.given);
        EXPECT_EQ (processor.params[c.index]->getValue(), c.stored) << c.index << " given " << c.given;
        EXPECT_EQ (c.engineField (*processor.engine->dsp), c.engineValue) << c.index << " given " << c.given;
    }
}

TEST (ParameterValue, NonFiniteValuesLeaveTheParameterAndTheEngineAsTheyWere)
{
    SpoolwarpAudioProcessor processor;
    auto& dsp = *processor.engine->dsp;
    // Valid values are set first, so that the loop can show they survive each non-finite value.
    // params[8] is Head 3, whose 0.5 turns on headEnabled[2].
    processor.params[0]->setValue (0.25f);
    processor.params[8]->setValue (0.5f);

    for (const float bad :
         { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        processor.params[0]->setValue (bad);
        processor.params[8]->setValue (bad);

        EXPECT_EQ (processor.params[0]->getValue(), 0.25f) << bad;
        EXPECT_EQ (processor.params[8]->getValue(), 0.5f) << bad;
        EXPECT_EQ (dsp.inputLeftTarget.get(), 0.25f) << bad;
        EXPECT_TRUE (dsp.headEnabled[2].get()) << bad;
    }
}

TEST (ParameterValue, WhileEngineUnavailableOnlyTheValueChangesUntilTheNextEngine)
{
    SpoolwarpAudioProcessor processor;
    const auto* firstEngine = processor.engine.get();

    // While the flag is set, setValue only stores the value; the engine built at construction
    // keeps its own inputRightTarget of 0 rather than the row default of 1.
    processor.engineUnavailable = true;
    processor.params[1]->setValue (0.375f);
    EXPECT_EQ (processor.params[1]->getValue(), 0.375f);
    EXPECT_EQ (processor.engine->dsp->inputRightTarget.get(), 0.0f);

    // The first prepareToPlay builds a new engine, which receives the stored 0.375.
    processor.prepareToPlay (44100.0, 512);
    ASSERT_NE (processor.engine.get(), firstEngine);
    EXPECT_EQ (processor.engine->dsp->inputRightTarget.get(), 0.375f);
}
