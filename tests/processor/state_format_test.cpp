// The saved state's layout on its own: the document it writes, the entries it reads, the probe
// that keeps the framework's XML parser away from texts it cannot take safely, the linked
// framework's parser on the texts the probe accepts and refuses, and the text form of a byte
// block in the settings file.

#include "StateFormat.h"
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // The pot_swl entry, read back as row 2 with value 0.75; every text case hides it among other
    // markup so that a successful read is recognizable.
    const std::string swellAt075 = "<PARAM ID=\"pot_swl\" ValueFloat=\"0.75\">Swell</PARAM>";

    // Builds levels openers followed by as many closers, for example nest (2, "<G>", "</G>") gives
    // <G><G></G></G>.
    std::string nest (int levels, const std::string& open, const std::string& close)
    {
        return repeated (open, levels) + repeated (close, levels);
    }

    struct TextCase
    {
        const char* description;
        std::string xml;
        bool loads;   // the text is read, and its Swell entry with it
    };

    void PrintTo (const TextCase& c, std::ostream* os)
    {
        *os << c.description;
    }

    // Each case's loads flag must agree both with readEntries on the wrapped block and with
    // isSafeToParse on the bare text.
    std::vector<TextCase> textCases()
    {
        const std::string deep = nest (300, "<G>", "</G>");

        // The first two entries pin the nesting limit: the root plus 255 levels loads, one level
        // more is refused. Most of the later entries hide tags or closers where they do not count,
        // such as comments, CDATA, processing instructions and attribute values, so a probe that
        // counts them wrongly gives the wrong answer.
        return {
            { "root and 255 levels below it", presetXml (swellAt075 + nest (255, "<G>", "</G>")), true },
            { "root and 256 levels below it", presetXml (swellAt075 + nest (256, "<G>", "</G>")), false },
            { "a hundred thousand levels", presetXml (swellAt075 + nest (100000, "<G>", "</G>")), false },
            { "unclosed deep nesting", presetXml (swellAt075 + repeated ("<G>", 100000)), false },
            { "5000 extra siblings", presetXml (repeated ("<EXTRA a=\"1\"/><EXTRA>text</EXTRA>", 2500) + swellAt075), true },
            { "5000 extra siblings after the parameters", presetXml (swellAt075 + repeated ("<G><H/></G>", 5000)), true },
            { "tags inside comments", presetXml (swellAt075 + repeated ("<!-- <G><G><G> -->", 2000)), true },
            { "tags inside CDATA", presetXml (swellAt075 + repeated ("<![CDATA[<G><G><G>]]>", 2000)), true },
            { "tags inside processing instructions", presetXml (swellAt075 + repeated ("<?pi <G><G> ?>", 2000)), true },
            { "a processing instruction before text", presetXml (swellAt075 + "<?pi?>text"), false },
            { "a processing instruction before white space and an element", presetXml (swellAt075 + "<?pi?> <E/>"), true },
            { "tags inside attribute values", presetXml (repeated ("<E a=\"<G><G><G>\" b='>>><<<'/>", 2000) + swellAt075), true },
            { "closers inside comments do not close", presetXml (swellAt075 + nest (300, "<G><!-- </G> -->", "</G>")), false },
            { "closers inside attributes do not close", presetXml (swellAt075 + nest (300, "<G a=\"</G>\">", "</G>")), false },
            { "closers inside CDATA do not close", presetXml (swellAt075 + nest (300, "<G><![CDATA[</G>]]>", "</G>")), false },
            { "comments inside tags", presetXml (swellAt075 + nest (300, "<G <!-- > </G> --> >", "</G>")), false },
            { "a quote without an equals sign", presetXml (swellAt075 + repeated ("<E \"<G><G><G>\"/>", 200)), false },
            { "markup in an unknown entity", presetXml (swellAt075 + "&<G><G>;"), false },
            { "a document type", "<?xml version=\"1.0\"?><!DOCTYPE r [ <!ENTITY a \"&a;\"> ]><OrqPRESET>" + swellAt075 + "&a;</OrqPRESET>",
              false },
            { "a reference running into the end", presetXml (swellAt075) + "&#x", true },
            { "references and non-ASCII text",
              presetXml ("<PARAM ID=\"pot_swl\" ValueFloat=\"0.75\">Sw&#xe9;ll &amp; \xc3\xa9 &#233;</PARAM>"), true },
            { "deep after the root closes", presetXml (swellAt075) + deep, true },
            { "a truncated multi-byte character", presetXml (swellAt075) + "\xf0", false },
            { "a stray continuation byte", presetXml ("<PARAM ID=\"pot_swl\" ValueFloat=\"0.75\">\x80</PARAM>"), false },
        };
    }
}

//==============================================================================
TEST (StateDocument, ReadingBackTheWrittenDocumentGivesEveryValue)
{
    // Values step by 0.0625 from -0.125 upward, all exact in binary, and include negatives, so an
    // exact comparison also shows that readEntries returns the stored number without limiting it.
    StateFormat::Values values;

    for (int row = 0; row < numFxParams; ++row)
        values[(size_t) row] = 0.0625f * (float) row - 0.125f;

    juce::MemoryBlock block;
    // createDocument's element goes through the framework's own binary form, the same wrapping the
    // processor's saved state uses.
    juce::AudioProcessor::copyXmlToBinary (*StateFormat::createDocument (values), block);
    const auto entries = StateFormat::readEntries (block.getData(), (int) block.getSize());

    // One entry per parameter, in row order, is expected from a document that lists each of them
    // once.
    ASSERT_EQ (entries.size(), (size_t) numFxParams);

    for (int row = 0; row < numFxParams; ++row)
    {
        EXPECT_EQ (entries[(size_t) row].row, row);
        EXPECT_EQ (entries[(size_t) row].value, values[(size_t) row]);
    }
}

class StateTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (StateTextTest, UnsafeTextsAreRefusedAndEverythingElseIsRead)
{
    const auto& c = GetParam();
    const auto entries = StateFormat::readEntries (wrapState (c.xml).data(), (int) wrapState (c.xml).size());
    // Reading counts only when exactly one entry comes back, for row 2 with exactly 0.75;
    // std::equal_to compares the floats exactly.
    const bool swellRead = entries.size() == 1 && entries[0].row == 2 && std::equal_to<float>() (entries[0].value, 0.75f);
    EXPECT_EQ (swellRead, c.loads);
    // A refused text yields no entries at all, never a partial list.
    EXPECT_TRUE (swellRead || entries.empty());

    // isSafeToParse takes a juce::String, so only texts that are valid UTF-8 can be given to it;
    // the malformed cases are checked through readEntries alone.
    if (juce::CharPointer_UTF8::isValidString (c.xml.data(), (int) c.xml.size()))
    {
        const auto text = juce::String::fromUTF8 (c.xml.data(), (int) c.xml.size());
        EXPECT_EQ (StateFormat::isSafeToParse (text), c.loads);
        // Asking twice shows the probe keeps no state between calls.
        EXPECT_EQ (StateFormat::isSafeToParse (text), c.loads) << "a second look gives another answer";
    }
}

// gtest names allow only letters, digits and underscores, so everything else is dropped from the
// description and spaces become underscores.
INSTANTIATE_TEST_SUITE_P (Texts, StateTextTest, ::testing::ValuesIn (textCases()), [] (const ::testing::TestParamInfo<TextCase>& testInfo)
{
    return juce::String (testInfo.param.description)
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
        .replaceCharacter (' ', '_')
        .toStdString();
});

//==============================================================================
namespace
{
    // What the framework's parser does with a text that the probe refuses.
    enum class Hazard
    {
        none,               // parses, stays within the nesting limit and within the text
        tooDeep,            // nests elements more than 256 deep, the root included
        loops,              // never returns
        markupFromEntity,   // makes elements out of an unknown entity's name
        docTypeEntity,      // expands entities that the document declares
        readsPastTheEnd     // goes on reading after the text's terminating zero
    };

    struct ParserCase
    {
        const char* description;
        std::string xml;
        Hazard hazard;
    };

    void PrintTo (const ParserCase& c, std::ostream* os)
    {
        *os << c.description;
    }

    // Feeds the parser the text, its terminating zero and then more markup, which the parser
    // reads straight from its buffer: the markup shows up in the document only when the parser
    // reads past the end of the text.
    class TextFollowedByMarkup : public juce::InputSource
    {
    public:
        // The text is followed by a zero byte, a quote and > that close any open tag or attribute
        // value, a BEYOND element and closers for two G levels and the root. The refused cases
        // that run into the end open exactly those two G levels, so a parser that reads on past
        // the zero gets a complete document with BEYOND in it.
        explicit TextFollowedByMarkup (const std::string& text)
        {
            bytes.append (text.data(), text.size());
            // sizeof - 1 drops only the literal's own terminator; the zero written at its start
            // stays in the bytes.
            static const char markup[] = "\0\"><BEYOND/></G></G></OrqPRESET>";
            bytes.append (markup, sizeof (markup) - 1);
        }

        // The stream refers to bytes rather than copying them, so this source must outlive every
        // stream it hands out.
        juce::InputStream* createInputStream() override { return new juce::MemoryInputStream (bytes, false); }

        // No stream is given for any other name, so the parser cannot open a referenced file.
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }

        juce::int64 hashCode() const override { return 0; }

    private:
        juce::MemoryBlock bytes;
    };

    std::unique_ptr<juce::XmlElement> parseFollowedByMarkup (const std::string& text)
    {
        // The document starts with empty text, and setInputSource then gives it the custom source,
        // which the XmlDocument takes ownership of.
        juce::XmlDocument document (juce::String {});
        document.setInputSource (new TextFollowedByMarkup (text));
        return document.getDocumentElement();
    }

    // Levels of elements from the given one down, text nodes not counted.
    int depthOf (const juce::XmlElement& element)
    {
        int below = 0;

        // Only element children add depth; a leaf element returns 1, so a root with 255 nested
        // levels below it gives 256.
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                below = std::max (below, depthOf (*child));

        return 1 + below;
    }

    // The checks run in a fixed order, so when a document shows more than one hazard, reading past
    // the end is reported first, then a declared entity, then markup from an entity, then depth.
    Hazard observedHazard (const std::string& text)
    {
        const auto xml = parseFollowedByMarkup (text);

        // A failed parse is not a hazard: nothing reaches the caller.
        if (xml == nullptr)
            return Hazard::none;

        // BEYOND exists only in the bytes after the terminating zero.
        if (xml->toString().contains ("BEYOND"))
            return Hazard::readsPastTheEnd;

        // declared is the value the document type case gives its entity, so it appears in the text
        // only if the entity was expanded.
        if (xml->getAllSubText().contains ("declared"))
            return Hazard::docTypeEntity;

        if (xml->getChildByName ("FROM_ENTITY") != nullptr)
            return Hazard::markupFromEntity;

        // More than 256 levels, root included, counts as too deep; exactly 256 passes, matching
        // the accepted boundary case.
        return depthOf (*xml) > 256 ? Hazard::tooDeep : Hazard::none;
    }

    // Every text the probe accepts is expected to parse with no hazard; the refused list gives the
    // hazard each text must show. Some refused texts are variants of the text cases, using
    // FROM_ENTITY or declared so that observedHazard can recognize the outcome.
    std::vector<ParserCase> parserCases()
    {
        std::vector<ParserCase> cases;

        for (const auto& c : textCases())
            if (c.loads)
                cases.push_back ({ c.description, c.xml, Hazard::none });

        // 300 levels, each opened by the given text and closed by </G>; used where the opener
        // hides a closer that must not count.
        const auto deep = [] (const std::string& open) { return presetXml (swellAt075 + nest (300, open, "</G>")); };
        const std::vector<ParserCase> refused {
            { "root and 256 levels below it", presetXml (swellAt075 + nest (256, "<G>", "</G>")), Hazard::tooDeep },
            { "closers inside comments do not close", deep ("<G><!-- </G> -->"), Hazard::tooDeep },
            { "closers inside attributes do not close", deep ("<G a=\"</G>\">"), Hazard::tooDeep },
            { "closers inside CDATA do not close", deep ("<G><![CDATA[</G>]]>"), Hazard::tooDeep },
            { "comments inside tags", deep ("<G <!-- > </G> --> >"), Hazard::tooDeep },
            { "a processing instruction before text", presetXml (swellAt075 + "<?pi?>text"), Hazard::loops },
            { "markup in an unknown entity", presetXml (swellAt075 + "&<FROM_ENTITY/>;"), Hazard::markupFromEntity },
            { "a document type", "<!DOCTYPE OrqPRESET [ <!ENTITY a \"declared\"> ]><OrqPRESET>" + swellAt075 + "&a;</OrqPRESET>",
              Hazard::docTypeEntity },
            { "a hex reference running into the end", "<OrqPRESET><G><G>" + swellAt075 + "&#x", Hazard::readsPastTheEnd },
            { "a hex reference in an attribute running into the end", "<OrqPRESET><G><G a=\"&#x", Hazard::readsPastTheEnd },
        };

        cases.insert (cases.end(), refused.begin(), refused.end());
        return cases;
    }
}

class FrameworkParserTest : public ::testing::TestWithParam<ParserCase>
{
};

// The parser runs on a refused text in a child process, where it may loop or read past the end.
TEST_P (FrameworkParserTest, TheProbeRefusesExactlyTheTextsTheParserCannotTake)
{
    const auto& c = GetParam();
    // The probe must refuse exactly the texts with a hazard; texts without one parse here in the
    // test process.
    EXPECT_EQ (StateFormat::isSafeToParse (juce::String::fromUTF8 (c.xml.data(), (int) c.xml.size())), c.hazard == Hazard::none);

    if (c.hazard == Hazard::none)
    {
        EXPECT_EQ (observedHazard (c.xml), Hazard::none);
        return;
    }

    const auto observeInChild = [&c]
    {
        // A parse that never returns is ended by SIGALRM after five seconds.
        alarm (5);
        // _Exit ends the child without running destructors or exit handlers, so its exit status is
        // just the hazard number it observed.
        std::_Exit ((int) observedHazard (c.xml));
    };

    // The threadsafe style starts the child by running the test binary again rather than forking
    // the current process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // A looping text must end by the alarm signal; any other hazard must be seen as that same
    // hazard, and a child that observes none exits with 0 and fails the expectation.
    if (c.hazard == Hazard::loops)
        EXPECT_EXIT (observeInChild(), ::testing::KilledBySignal (SIGALRM), "");
    else
        EXPECT_EXIT (observeInChild(), ::testing::ExitedWithCode ((int) c.hazard), "");
}

TEST (FrameworkParser, TextsTheProbeAcceptsReadAsWithoutTheMarkupBeyond)
{
    for (const auto& c : parserCases())
    {
        if (c.hazard != Hazard::none)
            continue;

        // For each accepted text, parsing the text alone and parsing it followed by the extra
        // markup must give equivalent elements, which shows the parser stopped at the terminating
        // zero.
        const auto direct = juce::parseXML (juce::String::fromUTF8 (c.xml.data(), (int) c.xml.size()));
        const auto followed = parseFollowedByMarkup (c.xml);
        ASSERT_NE (direct, nullptr) << c.description;
        ASSERT_NE (followed, nullptr) << c.description;
        EXPECT_TRUE (direct->isEquivalentTo (followed.get(), false)) << c.description;
    }
}

INSTANTIATE_TEST_SUITE_P (Texts, FrameworkParserTest, ::testing::ValuesIn (parserCases()),
                          [] (const ::testing::TestParamInfo<ParserCase>& testInfo)
{
    return juce::String (testInfo.param.description)
        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
        .replaceCharacter (' ', '_')
        .toStdString();
});

//==============================================================================
TEST (StateText, OnlyTheFrameworksOwnFormOfAByteBlockIsSound)
{
    juce::MemoryBlock state;
    // A default processor's state, whose base64 form is the byte count, a dot and the encoded
    // data; data is the part after the dot.
    SpoolwarpAudioProcessor().getStateInformation (state);
    const auto text = state.toBase64Encoding();
    const auto data = text.fromFirstOccurrenceOf (".", false, false);

    // Counts with a sign, a leading space or no digits are refused; so is any count larger than
    // the data holds, up to values past 32 bits. The data must use only the framework's
    // characters, so =, a space and non-ASCII text are refused, as are text without a dot and
    // empty text. The empty block's own encoding is accepted.
    const std::pair<juce::String, bool> cases[] {
        { text, true },
        { juce::MemoryBlock().toBase64Encoding(), true },
        { "855." + data, true },    // fewer bytes than the data holds
        { "857." + data, false },   // more bytes than the data holds
        { "-1.AAAA", false },
        { "+3.AAAA", false },
        { " 3.AAAA", false },
        { "2000000000.AAAA", false },
        { "4294967353.AAAA", false },
        { "99999999999." + data, false },
        { ".AAAA", false },
        { "3.AA=A", false },
        { "3.AA A", false },
        { juce::String::fromUTF8 ("3.A\xc3\xa9"
                                  "AA"),
          false },
        { "VMjLg7z", false },
        { "", false },
    };

    for (const auto& [candidate, sound] : cases)
        EXPECT_EQ (StateFormat::isMemoryBlockText (candidate), sound) << candidate.substring (0, 40);
}
