/*
 * Tests the processor's saved state from both sides: the exact bytes written for the default
 * parameters, the ValueMidi attribute written beside each ValueFloat, float values restored bit
 * for bit after a round trip, and loading that reaches the engine without notifying listeners. A
 * parameterized table then feeds hand-built blocks into a processor whose parameters were first
 * set to distinct values. The blocks range from short headers and odd L values to case variations,
 * limited or non-finite values, deep nesting and malformed UTF-8. Each case must change exactly
 * the listed parameters. The blocks are built with the shared fixture's wrapState and presetXml,
 * and results are compared through parameterValues and stateOf.
 */
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // The text a default processor must write, byte for byte; the table also loads it, where each
    // ValueFloat of 0.5039370059967041 must read back as 64.0f / 127.0f.
    const std::string defaultStateXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrqPRESET>"
                                        "<PARAM ID=\"pot_inl\" ValueFloat=\"1.0\" ValueMidi=\"127\">Input Left</PARAM>"
                                        "<PARAM ID=\"pot_inr\" ValueFloat=\"1.0\" ValueMidi=\"127\">Input Right</PARAM>"
                                        "<PARAM ID=\"pot_swl\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Swell</PARAM>"
                                        "<PARAM ID=\"btn_rpt\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Repeat</PARAM>"
                                        "<PARAM ID=\"btn_ton\" ValueFloat=\"1.0\" ValueMidi=\"127\">Tone</PARAM>"
                                        "<PARAM ID=\"btn_spd\" ValueFloat=\"0.5039370059967041\" ValueMidi=\"64\">Speed</PARAM>"
                                        "<PARAM ID=\"btn_hd1\" ValueFloat=\"0.0\" ValueMidi=\"0\">Head 1</PARAM>"
                                        "<PARAM ID=\"btn_hd2\" ValueFloat=\"0.0\" ValueMidi=\"0\">Head 2</PARAM>"
                                        "<PARAM ID=\"btn_hd3\" ValueFloat=\"1.0\" ValueMidi=\"1\">Head 3</PARAM>"
                                        "<PARAM ID=\"btn_tnd\" ValueFloat=\"0.0\" ValueMidi=\"0\">Tone Defeat</PARAM>"
                                        "<PARAM ID=\"btn_tog\" ValueFloat=\"1.0\" ValueMidi=\"1\">Delay On/Off</PARAM>"
                                        "</OrqPRESET>";

    /** Gives every parameter a distinct value that no state case below uses. */
    void setDistinctValues (SpoolwarpAudioProcessor& processor)
    {
        // The values run from 1/32 to 11/32, so a parameter a case leaves alone keeps a value that
        // the loaded block is unlikely to match by chance.
        for (int i = 0; i < numFxParams; ++i)
            processor.params[i]->setValue (0.03125f * (float) (i + 1));
    }
}

//==============================================================================
TEST (StateWriting, DefaultStateBytes)
{
    SpoolwarpAudioProcessor processor;
    const auto bytes = stateOf (processor);

    // 856 is the 8 header bytes, the 847 bytes of text and one final zero.
    ASSERT_EQ (bytes.size(), 856u);
    // The last four header bytes, 0x4f 0x03 0x00 0x00, taken least significant first give 0x034f =
    // 847, the text length asserted at the end of the test.
    const std::vector<unsigned char> header { 0x56, 0x43, 0x32, 0x21, 0x4f, 0x03, 0x00, 0x00 };
    EXPECT_EQ (std::vector<unsigned char> (bytes.begin(), bytes.begin() + 8), header);
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.end() - 1), defaultStateXml);
    EXPECT_EQ (bytes.back(), 0);
    EXPECT_EQ (defaultStateXml.size(), 847u);
}

TEST (StateWriting, ValueMidiTruncatesRangeTimesValue)
{
    SpoolwarpAudioProcessor processor;

    // Setting k / 127 for every k from 0 to 127 must write ValueMidi k, so the written number
    // rounds down without the float division pulling it one below.
    for (int k = 0; k <= 127; ++k)
    {
        processor.params[2]->setValue ((float) k / 127.0f);
        const auto bytes = stateOf (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("ValueMidi"), juce::String (k)) << "k " << k;
    }

    struct Case
    {
        int index;
        float value;
        const char* midi;
    };

    // 0.5 on Swell gives 127 × 0.5 = 63.5, written as 63. Head 3 and Head 1 write 1 at 1.0 and 0
    // at 0.5, as in the default text. Values outside 0 to 1 still write a number within 0 to 127.
    for (const auto& c :
         { Case { 2, 0.5f, "63" }, Case { 8, 1.0f, "1" }, Case { 6, 0.5f, "0" }, Case { 3, 2.5f, "127" }, Case { 4, -0.5f, "0" } })
    {
        processor.params[c.index]->setValue (c.value);
        const auto bytes = stateOf (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
        EXPECT_EQ (xml->getChildElement (c.index)->getStringAttribute ("ValueMidi"), c.midi);
    }
}

TEST (StateWriting, RoundTripRestoresEveryFloatExactly)
{
    // A fixed seed keeps the 200 rounds the same on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> normal (0.0f, 1.0f);
    std::uniform_real_distribution<float> wide (-1000.0f, 1000.0f);

    for (int round = 0; round < 200; ++round)
    {
        SpoolwarpAudioProcessor source;

        for (int i = 0; i < numFxParams; ++i)
        {
            // Every fourth round uses values from -1000 to 1000, well outside the parameter range.
            float value = round % 4 == 3 ? wide (random) : normal (random);

            // Every tenth round scales the value down by up to 2^-139, below the smallest normal
            // float, so values with few significant bits also have to survive the text form.
            if (round % 10 == 9)
                value = std::ldexp (normal (random), -(int) (random() % 140));

            source.params[i]->setValue (value);
        }

        SpoolwarpAudioProcessor target;
        // The target starts from its own defaults, so equal values can only come from the loaded
        // state.
        loadState (target, stateOf (source));
        ASSERT_EQ (parameterValues (target), parameterValues (source)) << "round " << round;
    }
}

//==============================================================================
TEST (StateReading, LoadingReachesTheEngineWithoutNotifyingTheHost)
{
    // Counts both kinds of listener callback, so any host notification during loading shows up as
    // a nonzero count.
    struct Recorder : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
        int changes = 0;
    };

    SpoolwarpAudioProcessor processor;
    Recorder recorder;
    processor.addListener (&recorder);
    // The block sets only btn_rpt, which is parameter 3.
    loadState (processor, wrapState (presetXml ("<PARAM ID=\"btn_rpt\" ValueFloat=\"0.5\"/>")));
    processor.removeListener (&recorder);

    EXPECT_EQ (processor.params[3]->getValue(), 0.5f);
    // The loaded 0.5 must already show in the engine as a feedback target of 0.25, without any
    // audio processing.
    EXPECT_EQ (processor.engine->dsp->feedbackTarget.get(), 0.25f);
    EXPECT_EQ (recorder.changes, 0);
}

TEST (StateReading, AStateOfNaNsLeavesTheDefaultsAndTheEcho)
{
    std::string children;

    // Every parameter gets ValueFloat nan, which loading skips, so nothing may change.
    for (const auto& row : FxParams)
        children += "<PARAM ID=\"" + std::string (row.textId) + "\" ValueFloat=\"nan\"/>";

    SeededProcessor loaded, untouched;
    loadState (loaded, wrapState (presetXml (children)));
    EXPECT_EQ (parameterValues (loaded), parameterValues (untouched));
    // Both the values and the state written afterwards must be identical to an untouched
    // processor's.
    EXPECT_EQ (stateOf (loaded), stateOf (untouched));

    // Both play an impulse alike: the dry signal and head 3's echo about a third of a second later.
    // One after the other, since the engines draw their wow from the one global rand().
    const auto play = [] (SpoolwarpAudioProcessor& processor)
    {
        // 40 blocks of 512 samples at 44100 Hz make 20480 samples, about 0.46 seconds, long enough
        // to hold the echo.
        prepare (processor, 44100.0);
        std::vector<float> output;

        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();

            // A single sample of 0.5 on the left channel of the first block is the impulse.
            if (block == 0)
                buffer.setSample (0, 0, 0.5f);

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        return output;
    };

    const auto heard = play (loaded);
    EXPECT_EQ (heard, play (untouched));

    float echo = 0.0f;

    // Samples from 10000 on, about 0.23 seconds in, lie past the dry impulse; the loudest of them
    // must be an audible echo above 0.01.
    for (size_t s = 10000; s < heard.size(); ++s)
        echo = std::max (echo, std::abs (heard[s]));

    EXPECT_GT (echo, 0.01f);
}

// One block to load and the parameters it must change, each as index and expected value.
struct StateCase
{
    const char* description;
    std::vector<unsigned char> bytes;
    std::vector<std::pair<int, float>> changes;   // parameters the block sets; all others keep their values
};

static void PrintTo (const StateCase& c, std::ostream* os)
{
    *os << c.description;
}

class StateReadingTest : public testing::TestWithParam<StateCase>
{
};

TEST_P (StateReadingTest, AppliesExactlyTheAcceptedElements)
{
    const auto& c = GetParam();
    SpoolwarpAudioProcessor processor;
    setDistinctValues (processor);

    // The expected values start from the distinct ones, and the case's changes are laid over them,
    // a later change to the same index replacing an earlier one.
    auto expected = parameterValues (processor);

    for (const auto& change : c.changes)
        expected[(size_t) change.first] = change.second;

    loadState (processor, c.bytes);
    EXPECT_EQ (parameterValues (processor), expected) << c.description;
}

static std::vector<StateCase> stateCases()
{
    // A single valid entry setting Repeat, parameter 3, to 0.75; most cases alter its wrapping or
    // surroundings and list that change only when loading must still succeed.
    const std::string one = "<PARAM ID=\"btn_rpt\" ValueFloat=\"0.75\">Repeat</PARAM>";
    const auto valid = wrapState (presetXml (one));
    std::vector<StateCase> cases;

    // Prefixes of 0 to 8 bytes of a valid block, none longer than the header, must all change
    // nothing.
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "block of 8 bytes or fewer", { valid.begin(), valid.begin() + (long) size }, {} });

    auto badMagic = valid;
    // Byte 3 of the header is changed so the magic number no longer matches.
    badMagic[3] = 0x22;
    cases.push_back ({ "wrong magic number", badMagic, {} });

    cases.push_back ({ "valid block", valid, { { 3, 0.75f } } });
    // The second argument to wrapState gives the L value written into the block.
    cases.push_back ({ "L of 0", wrapState (presetXml (one), 0), {} });
    // 0xffffffff and 0x80000000 are negative as 32-bit signed numbers and must be refused.
    cases.push_back ({ "negative L", wrapState (presetXml (one), 0xffffffff), {} });
    cases.push_back ({ "most negative L", wrapState (presetXml (one), 0x80000000), {} });
    // An L past the end of the data still loads: the text ends where the data ends.
    cases.push_back ({ "L beyond the data", wrapState (presetXml (one), 0x7fffffff), { { 3, 0.75f } } });
    cases.push_back ({ "L a little beyond the data", wrapState (presetXml (one), (int64_t) presetXml (one).size() + 5), { { 3, 0.75f } } });
    // Dropping the final zero byte still loads.
    cases.push_back ({ "no final zero byte", { valid.begin(), valid.end() - 1 }, { { 3, 0.75f } } });
    cases.push_back ({ "text that is not XML", wrapState ("not xml at all"), {} });
    cases.push_back ({ "unbalanced XML", wrapState ("<OrqPRESET><PARAM ID=\"btn_rpt\" ValueFloat=\"0.75\">"), {} });
    cases.push_back ({ "empty text", wrapState (""), {} });
    // The root tag must be OrqPRESET, though the next case shows letter case does not matter; a
    // longer name is refused.
    cases.push_back ({ "root with another tag", wrapState (presetXml (one, "OrqPRESETS")), {} });
    cases.push_back ({ "root tag in another case", wrapState (presetXml (one, "orqpreset")), { { 3, 0.75f } } });
    cases.push_back ({ "no XML declaration", wrapState ("<OrqPRESET>" + one + "</OrqPRESET>"), { { 3, 0.75f } } });
    // The PARAM tag's letter case does not matter, but the ID attribute's name and its value must
    // match exactly, as the next three cases show.
    cases.push_back (
        { "PARAM tag in another case", wrapState (presetXml ("<param ID=\"pot_inr\" ValueFloat=\"0.25\"/>")), { { 1, 0.25f } } });
    cases.push_back ({ "ID attribute in another case", wrapState (presetXml ("<PARAM id=\"pot_inr\" ValueFloat=\"0.25\"/>")), {} });
    cases.push_back ({ "missing ID", wrapState (presetXml ("<PARAM ValueFloat=\"0.25\"/>")), {} });
    cases.push_back ({ "unknown ID", wrapState (presetXml ("<PARAM ID=\"pot_xyz\" ValueFloat=\"0.25\"/>")), {} });
    cases.push_back ({ "ID in another case", wrapState (presetXml ("<PARAM ID=\"POT_INR\" ValueFloat=\"0.25\"/>")), {} });
    // A ValueFloat attribute that is absent or spelled in another case reads as 0, so the
    // parameter is set to 0 rather than left alone.
    cases.push_back (
        { "ValueFloat in another case", wrapState (presetXml ("<PARAM ID=\"pot_inr\" valuefloat=\"0.25\"/>")), { { 1, 0.0f } } });
    cases.push_back ({ "missing ValueFloat", wrapState (presetXml ("<PARAM ID=\"btn_hd3\" ValueMidi=\"1\"/>")), { { 8, 0.0f } } });
    cases.push_back ({ "ValueFloat not a number", wrapState (presetXml ("<PARAM ID=\"btn_hd3\" ValueFloat=\"on\"/>")), { { 8, 0.0f } } });
    // Leading spaces are skipped and text after the number is ignored, so 0.625 loads.
    cases.push_back ({ "ValueFloat with spaces and a suffix",
                       wrapState (presetXml ("<PARAM ID=\"btn_hd3\" ValueFloat=\"  0.625xyz\"/>")),
                       { { 8, 0.625f } } });
    // Loaded values are limited to the range 0 to 1, both for large values such as 3e38 and for
    // negative ones.
    cases.push_back (
        { "ValueFloat 2.5 limited to 1", wrapState (presetXml ("<PARAM ID=\"pot_swl\" ValueFloat=\"2.5\"/>")), { { 2, 1.0f } } });
    cases.push_back (
        { "ValueFloat 3e38 limited to 1", wrapState (presetXml ("<PARAM ID=\"pot_swl\" ValueFloat=\"3e38\"/>")), { { 2, 1.0f } } });
    cases.push_back (
        { "ValueFloat negative limited to 0", wrapState (presetXml ("<PARAM ID=\"pot_swl\" ValueFloat=\"-0.5\"/>")), { { 2, 0.0f } } });
    // nan, inf and -inf are skipped, and so is 1e39, which is beyond the float range; only pot_inr
    // and btn_tog change.
    cases.push_back ({ "non-finite values skipped, finite ones loaded",
                       wrapState (presetXml ("<PARAM ID=\"pot_inl\" ValueFloat=\"nan\"/><PARAM ID=\"pot_inr\" ValueFloat=\"0.25\"/>"
                                             "<PARAM ID=\"pot_swl\" ValueFloat=\"inf\"/><PARAM ID=\"btn_rpt\" ValueFloat=\"-inf\"/>"
                                             "<PARAM ID=\"btn_ton\" ValueFloat=\"1e39\"/><PARAM ID=\"btn_tog\" ValueFloat=\"0.0\"/>")),
                       { { 1, 0.25f }, { 10, 0.0f } } });
    cases.push_back ({ "ValueMidi and name ignored",
                       wrapState (presetXml ("<PARAM ID=\"btn_ton\" ValueFloat=\"0.5\" ValueMidi=\"3\">Other</PARAM>")),
                       { { 4, 0.5f } } });
    cases.push_back ({ "partial state",
                       wrapState (presetXml ("<PARAM ID=\"btn_tog\" ValueFloat=\"0.0\"/><PARAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>")),
                       { { 10, 0.0f }, { 0, 0.5f } } });
    cases.push_back ({ "duplicates: the later wins",
                       wrapState (presetXml ("<PARAM ID=\"btn_spd\" ValueFloat=\"0.25\"/><PARAM ID=\"btn_spd\" ValueFloat=\"0.875\"/>")),
                       { { 5, 0.875f } } });
    // Only PARAM elements directly under the root are read: the PROGRAM element, the PARAM inside
    // GROUP, the PARAM nested in Head 1's element and loose text all change nothing, while Head 1
    // itself loads.
    cases.push_back ({ "PROGRAM and nested elements ignored",
                       wrapState (presetXml ("<PROGRAM ID=\"pot_inl\" ValueFloat=\"0.5\"/>"
                                             "<GROUP><PARAM ID=\"pot_inr\" ValueFloat=\"0.5\"/></GROUP>"
                                             "<PARAM ID=\"btn_hd1\" ValueFloat=\"1.0\"><PARAM ID=\"btn_hd2\" ValueFloat=\"1.0\"/></PARAM>"
                                             "loose text")),
                       { { 6, 1.0f } } });
    // Wraps element in depth GROUP levels.
    const auto nested = [] (int depth, const std::string& element)
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<GROUP>";

        text += element;

        for (int i = 0; i < depth; ++i)
            text += "</GROUP>";

        return text;
    };

    // Nesting too deep refuses the whole block, including the valid entry beside it.
    cases.push_back ({ "elements nested deeper than the parser can go", wrapState (presetXml (one + nested (100000, ""))), {} });
    // The root plus 256 GROUP levels is one level past the limit, so nothing loads.
    cases.push_back ({ "nested deeper than 256 levels", wrapState (presetXml (one + nested (256, ""))), {} });
    // The root plus 255 GROUP levels is the deepest accepted nesting, and the entry loads.
    cases.push_back ({ "nested 256 levels deep", wrapState (presetXml (one + nested (255, ""))), { { 3, 0.75f } } });
    // Text that is not well-formed UTF-8 is refused as a whole, wherever the bytes stand; the
    // shortest and longest well-formed sequences of each length load.
    const auto withName = [] (const std::string& bytes)
    { return presetXml ("<PARAM ID=\"btn_rpt\" ValueFloat=\"0.75\">Rep" + bytes + "eat</PARAM>"); };
    const std::pair<const char*, const char*> malformed[] {
        { "lead byte before lead bytes", "\xed\xed\xed" },
        { "two-byte lead before ASCII", "\xc3\x41" },
        { "three-byte lead before ASCII", "\xe1\x41\x41" },
        { "three-byte sequence cut short", "\xe2\x82" },
        { "four-byte sequence cut short", "\xf0\x9f\x98" },
        { "high surrogate", "\xed\xa0\x80" },
        { "low surrogate", "\xed\xbf\xbf" },
        { "overlong slash in two bytes", "\xc0\xaf" },
        { "overlong two-byte form", "\xc1\xbf" },
        { "overlong slash in three bytes", "\xe0\x80\xaf" },
        { "overlong three-byte form", "\xe0\x9f\xbf" },
        { "overlong four-byte form", "\xf0\x8f\xbf\xbf" },
        { "above U+10FFFF", "\xf4\x90\x80\x80" },
        { "lead byte F5", "\xf5\x80\x80\x80" },
        { "byte FF", "\xff" },
        { "lone continuation byte", "\x80" },
        { "continuation bytes after a full sequence", "\xc3\xa9\xa9" },
    };

    // Each malformed sequence is placed inside the Repeat entry's name, which loading otherwise
    // ignores, so only the UTF-8 check can refuse it.
    for (const auto& [description, bytes] : malformed)
        cases.push_back ({ description, wrapState (withName (bytes)), {} });

    cases.push_back ({ "malformed bytes in an attribute",
                       wrapState (presetXml ("<PARAM ID=\"btn_rpt\" ValueFloat=\"0.75\" X=\"\xed\xa0\x80\"/>")),
                       {} });
    // Malformed bytes after the root element closes still refuse the block.
    cases.push_back ({ "malformed bytes after the root", wrapState (presetXml (one) + "\xc0\xaf"), {} });
    cases.push_back ({ "sequence cut short at the end", wrapState (presetXml (one) + "\xf0\x9f\x98"), {} });
    // L ends the text after the first byte of the two-byte sequence, so the sequence is cut short.
    cases.push_back ({ "sequence cut short by L", wrapState (presetXml (one) + "\xc3\xa9", (int64_t) presetXml (one).size() + 1), {} });
    // The zero byte ends the text inside the three-byte sequence, so the bytes after it do not
    // complete it.
    cases.push_back ({ "sequence cut short by a zero byte", wrapState (presetXml (one) + std::string ("\xe2\x82\0\xac", 4)), {} });
    cases.push_back (
        { "well-formed boundaries",
          wrapState (withName ("\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf")),
          { { 3, 0.75f } } });
    // The default text loads every parameter; the pots at 1.0 read as 1.0, and those written as
    // 0.5039370059967041 read as 64 / 127.
    cases.push_back ({ "the default state",
                       wrapState (defaultStateXml),
                       { { 0, 1.0f },
                         { 1, 1.0f },
                         { 2, 64.0f / 127.0f },
                         { 3, 64.0f / 127.0f },
                         { 4, 1.0f },
                         { 5, 64.0f / 127.0f },
                         { 6, 0.0f },
                         { 7, 0.0f },
                         { 8, 1.0f },
                         { 9, 0.0f },
                         { 10, 1.0f } } });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryCase, StateReadingTest, testing::ValuesIn (stateCases()),
                          [] (const testing::TestParamInfo<StateCase>& testInfo)
{
    auto name = juce::String (testInfo.param.description)
                    .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
                    .replaceCharacter (' ', '_');
    // Descriptions repeat, for example the nine short blocks, so the case index is added to keep
    // each test name unique.
    return (name + "_" + juce::String (testInfo.index)).toStdString();
});
