#include "plugin/QWKStateBlob.h"
#include "tests/params/BareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace test_QWKStateBlob
{

namespace
{

using juce::QWKPluginState;
namespace Blob = juce::QWKStateBlob;

constexpr int parameterCount = 57;

// A parameter that stores whatever it is given, unlike JUCE's own, which
// clamp: so the tests see what the blob code hands over.
class RawParameter : public juce::AudioProcessorParameterWithID
{
public:
    explicit RawParameter (int index)
        : AudioProcessorParameterWithID (juce::ParameterID { juce::String (index), 1 }, "P" + juce::String (index))
    {}
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.25f; }
    float getValueForText (const juce::String& t) const override { return t.getFloatValue(); }

    float value = 0.25f;
};

// A processor with parameters "0" ... "56" and a state record: the blob code
// sees nothing but JUCE's parameter interface, so this stands for either
// product. Counts the host notifications per parameter.
class Rig : public params_test::BareProcessor, private juce::AudioProcessorListener
{
public:
    Rig() : state (parameterCount, "3.12.2")
    {
        for (int i = 0; i < parameterCount; ++i)
            addParameter (new RawParameter (i));
        addListener (this);
        notified.assign (parameterCount, 0);
    }
    ~Rig() override { removeListener (this); }

    float value (int i) const { return getParameters()[i]->getValue(); }
    void set (int i, float v) { getParameters()[i]->setValue (v); }
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int i = 0; i < parameterCount; ++i)
            v.push_back (value (i));
        return v;
    }

    juce::MemoryBlock blob() const
    {
        juce::MemoryBlock block;
        Blob::write (*this, state, block);
        return block;
    }

    void getStateInformation (juce::MemoryBlock& dest) override { Blob::write (*this, state, dest); }
    void setStateInformation (const void* data, int size) override { Blob::restore (*this, state, data, size); }

    QWKPluginState state;
    std::vector<int> notified;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++notified[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
};

std::vector<char> bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const char*> (block.getData());
    return { p, p + block.getSize() };
}

// Frames an XML text as the host blob (header, length, text, zero byte),
// written out by hand rather than through JUCE.
std::vector<char> frame (const std::string& text)
{
    std::vector<char> out { 'V', 'C', '2', '!' };
    const auto n = (std::uint32_t) text.size();
    for (int b = 0; b < 4; ++b)
        out.push_back ((char) ((n >> (8 * b)) & 0xff));
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
    return out;
}

std::string textOf (const juce::MemoryBlock& block)
{
    const auto bytes = bytesOf (block);
    return std::string (bytes.begin() + 8, bytes.end() - 1);
}

TEST (StateBlob, FreshBlobHasTheFramingAndTheDocumentInOrder)
{
    Rig rig;
    const auto bytes = bytesOf (rig.blob());
    ASSERT_GT (bytes.size(), 9u);

    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VC2!");
    const std::uint32_t length = (std::uint8_t) bytes[4] | (std::uint8_t) bytes[5] << 8 | (std::uint8_t) bytes[6] << 16
                                 | (std::uint32_t) (std::uint8_t) bytes[7] << 24;
    EXPECT_EQ (length, bytes.size() - 9);
    EXPECT_EQ (bytes.back(), 0);

    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text.find ('\n'), std::string::npos); // one line
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    // Root with _0 ... _56 in order, then the record with its four
    // properties in order, and no MIDI map.
    std::size_t at = text.find ("<MYPLUGINSETTINGS ");
    ASSERT_NE (at, std::string::npos);
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto next = text.find (" _" + std::to_string (i) + "=\"0.25\"", at);
        ASSERT_NE (next, std::string::npos) << i;
        at = next;
    }
    for (const char* key : { "<PluginState ", "LastPresetRecorded=\"\"", "AdvancedPaneIsOpen=\"0\"",
                             "InstantiationVersion=\"3.12.2\"", "ParameterLockStates=\"{" })
    {
        const auto next = text.find (key, at);
        ASSERT_NE (next, std::string::npos) << key;
        at = next;
    }
    EXPECT_EQ (text.find ("MidiMap"), std::string::npos);
    EXPECT_EQ (text.find (" _57="), std::string::npos);
}

TEST (StateBlob, ReadsWhatJuceReadsAndWritesWhatJuceWrites)
{
    Rig rig;
    rig.set (3, 1.0f);
    rig.set (4, 0.0f);
    rig.set (5, 1.0e-7f);
    rig.state.setMidiMap ({ { { QWKMidiMessageType::controller, 7 }, 26 } });
    const auto block = rig.blob();

    // Writing: the same bytes as JUCE's framing of our document.
    juce::MemoryBlock viaJuce;
    juce::AudioProcessor::copyXmlToBinary (*Blob::makeDocument (rig, rig.state), viaJuce);
    EXPECT_EQ (block, viaJuce);

    // Reading a well-formed blob: the same document as JUCE's reader.
    const auto ours = Blob::read (block.getData(), (int) block.getSize());
    const auto juces = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (juces, nullptr);
    EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false));

    // A blob framed by hand from the same text reads the same.
    const auto byHand = frame (textOf (block));
    EXPECT_EQ (byHand, bytesOf (block));
}

TEST (StateBlob, RoundTripRestoresEveryValueLockAndMapping)
{
    Rig source;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < parameterCount; ++i)
        source.set (i, unit (random));
    source.set (0, 0.0f);
    source.set (1, 1.0f);
    std::vector<bool> locks (parameterCount, false);
    locks[2] = locks[30] = locks[56] = true;
    source.state.setParameterLockStates (locks);
    const MidiMap map { { { QWKMidiMessageType::pitchBend, -1 }, 0 },
                        { { QWKMidiMessageType::controller, 7 }, 26 },
                        { { QWKMidiMessageType::note, 60 }, 56 } };
    source.state.setMidiMap (map);
    source.state.setLastPresetRecorded ("5d1e0f5a-0000-4000-8000-000000000001");
    source.state.setAdvancedPaneOpen (true);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    Rig restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (restored.values(), source.values()); // exact to single precision
    EXPECT_EQ (restored.state.getParameterLockStates(), locks);
    EXPECT_EQ (restored.state.getMidiMap(), map);
    EXPECT_TRUE (restored.state.getRecord().isEquivalentTo (&source.state.getRecord(), false));
    EXPECT_EQ (restored.notified, std::vector<int> (parameterCount, 1));
}

TEST (StateBlob, StoredValuesAreCheckedOneByOne)
{
    struct Case
    {
        const char* text; // null: attribute absent
        float expected;   // the rig's current value is 0.25
    };
    const Case cases[] = {
        { nullptr, 0.25f },  { "0.75", 0.75f }, { "2.5", 1.0f },  { "-1", 0.0f },  { "1e999", 0.25f },
        { "-1e999", 0.25f }, { "nan", 0.25f },  { "inf", 0.25f }, { "abc", 0.0f }, { "", 0.0f },
    };
    Rig rig;
    auto document = Blob::makeDocument (rig, rig.state);
    for (std::size_t c = 0; c < std::size (cases); ++c)
    {
        const auto name = "_" + juce::String ((int) c);
        if (cases[c].text == nullptr)
            document->removeAttribute (name);
        else
            document->setAttribute (name, cases[c].text);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*document, block);

    rig.setStateInformation (block.getData(), (int) block.getSize());
    for (std::size_t c = 0; c < std::size (cases); ++c)
        EXPECT_EQ (rig.value ((int) c), cases[c].expected) << (cases[c].text ? cases[c].text : "(absent)");
    // Every parameter is announced, also the one without a stored value.
    EXPECT_EQ (rig.notified, std::vector<int> (parameterCount, 1));
}

TEST (StateBlob, WithoutARecordTheValuesAreRestoredAndTheRecordKept)
{
    Rig rig;
    rig.state.setMidiMap ({ { { QWKMidiMessageType::controller, 1 }, 1 } });
    rig.state.setLastPresetRecorded ("current");
    const auto before = rig.state.getRecord();

    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MYPLUGINSETTINGS _4=\"0.5\"/>";
    const auto blob = frame (text);
    rig.setStateInformation (blob.data(), (int) blob.size());

    EXPECT_EQ (rig.value (4), 0.5f);
    EXPECT_TRUE (rig.state.getRecord().isEquivalentTo (&before, false));
    EXPECT_EQ (rig.state.getMidiMap(), (MidiMap { { { QWKMidiMessageType::controller, 1 }, 1 } }));
}

TEST (StateBlob, MalformedBlobsChangeNothing)
{
    Rig source;
    for (int i = 0; i < parameterCount; ++i)
        source.set (i, 0.9f);
    source.state.setLastPresetRecorded ("from-the-blob");
    const auto good = bytesOf (source.blob());
    const auto text = textOf (source.blob());

    auto withLength = [&] (std::uint32_t n) {
        auto b = good;
        std::memcpy (b.data() + 4, &n, 4); // the test machine is little-endian, as the format
        return b;
    };
    auto replaced = [&] (const std::string& from, const std::string& to) {
        auto t = text;
        t.replace (t.find (from), from.size(), to);
        return frame (t);
    };
    auto withByte = [&] (std::size_t at, char byte) {
        auto t = text;
        t[at] = byte;
        return frame (t);
    };
    const auto inText = text.find ("_3=") + 1;

    struct Case
    {
        const char* what;
        std::vector<char> bytes;
    };
    const std::vector<Case> cases = {
        { "empty", {} },
        { "header only", { good.begin(), good.begin() + 8 } },
        { "truncated in the text", { good.begin(), good.begin() + (long) good.size() / 2 } },
        { "truncated by one text byte", { good.begin(), good.end() - 2 } },
        { "wrong magic",
          [&] {
              auto b = good;
              b[3] = '?';
              return b;
          }() },
        { "length past the end", withLength ((std::uint32_t) good.size()) },
        { "huge length", withLength (0xffffffffu) },
        { "negative as int", withLength (0x80000000u) },
        { "zero length", withLength (0) },
        { "zero byte in the text", withByte (inText, 0) },
        { "not UTF-8", withByte (inText, (char) 0xC3) },
        { "lead byte at the end",
          [&] {
              auto b = frame (text + "\xF0");
              return b;
          }() },
        { "cut inside the root tag", frame ("<?xml version=\"1.0\"?><MYPLUGINSETTINGS _0=\"1\"") },
        { "not XML", frame ("MYPLUGINSETTINGS _0=1") },
        { "another root", replaced ("MYPLUGINSETTINGS", "OTHERSETTINGS") },
        { "root in lower case", replaced ("MYPLUGINSETTINGS", "mypluginsettings") },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        const auto before = rig.state.getRecord();
        EXPECT_FALSE (Blob::restore (rig, rig.state, c.bytes.data(), (int) c.bytes.size())) << c.what;
        EXPECT_EQ (rig.values(), std::vector<float> (parameterCount, 0.25f)) << c.what;
        EXPECT_TRUE (rig.state.getRecord().isEquivalentTo (&before, false)) << c.what;
        EXPECT_EQ (rig.notified, std::vector<int> (parameterCount, 0)) << c.what;
    }

    // JUCE's own reader takes a length past the end as "up to the end" and
    // would have restored a value from that blob; ours refuses it.
    const auto cut = withLength ((std::uint32_t) good.size() + 100);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (cut.data(), (int) cut.size()), nullptr);
    EXPECT_EQ (Blob::read (cut.data(), (int) cut.size()), nullptr);
}

// JUCE's parser recurses once per nesting level and expands a document type
// declaration's entities recursively: the blob is scanned first, and text
// whose nesting is too deep, or that the scan cannot follow exactly as the
// parser would, is refused before the parser sees it. What JUCE's writer
// produces (and harmless markup it never writes) still reads.
TEST (StateBlob, NestingIsBoundedBeforeTheParserSeesIt)
{
    Rig source;
    source.set (3, 0.9f);
    const auto text = textOf (source.blob());
    const auto rootOpened = text.find ('>', text.find ("<MYPLUGINSETTINGS")) + 1;
    const auto declarationEnd = text.find ("?>") + 2;
    const auto inside = [&] (const std::string& extra) {
        auto t = text;
        t.insert (rootOpened, extra);
        return t;
    };
    const auto nested = [] (int levels, const std::string& open, const std::string& close) {
        std::string t;
        for (int i = 0; i < levels; ++i)
            t += open;
        for (int i = 0; i < levels; ++i)
            t += close;
        return t;
    };
    const int deepest = Blob::maxNestingDepth - 1; // below the root

    const struct
    {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        { "as written", text, true },
        { "nested to the bound", inside (nested (deepest, "<Nest>", "</Nest>")), true },
        { "one level past the bound", inside (nested (deepest + 1, "<Nest>", "</Nest>")), false },
        { "100,000 levels", inside (nested (100'000, "<Nest>", "</Nest>")), false },
        { "attributes in both quotes", inside (nested (deepest, R"(<Nest a="1" b='2'>)", "</Nest>")), true },
        // A scan that took no notice of quotes would count these as closed.
        { "\"/>\" inside values", inside (nested (deepest + 1, R"(<Nest a="/>" b='/>'>)", "</Nest>")), false },
        { "\">\" inside values", inside (nested (deepest + 1, R"(<Nest a=">">)", "</Nest>")), false },
        { "comments, instructions, CDATA",
          inside (R"(<!-- <Nest><Nest> --><?note <Nest>?><Nest><![CDATA[<Nest><Nest>]]></Nest>)"), true },
        { "a gap after <", inside (nested (deepest + 1, "< Nest>", "</Nest>")), false },
        { "a stray character in a tag", inside (R"(<Nest !><Nest></Nest></Nest>)"), false },
        { "an attribute without a value", inside (R"(<Nest a></Nest>)"), false },
        { "an unterminated value", inside (R"(<Nest a="1></Nest>)"), false },
        { "a closing tag without its element", inside ("</Nest></Nest><Nest>"), false },
        { "an unterminated comment", inside ("<!-- "), false },
        // The parser looks for the comment's end only after "<!--": the
        // elements after "-->" are real, whatever the quote before it.
        { "a comment that seems to end at once",
          inside (R"(<!--><Nest a=" -->)" + nested (deepest + 1, "<Nest>", "</Nest>") + R"("></Nest>)"), false },
        { "references as JUCE writes them",
          inside (R"(<Nest a="&amp;&lt;&gt;&quot;&apos;&#12354;&#x41;" b='&QUOT;'>&amp;&#10;</Nest>)"), true },
        // The parser reads an unknown entity's name up to the next ";", over
        // any tags in between, and parses a name that begins with "<".
        { "an unknown entity", inside ("<Nest>&nbsp;</Nest>"), false },
        { "an entity name of elements", inside ("&" + nested (deepest + 1, "<Nest>", "</Nest>") + ";"), false },
        { "a character reference without its end", inside ("<Nest>&#12</Nest>"), false },
        { "a character reference over a closing tag", inside (nested (deepest + 1, "<Nest>&#1", "</Nest>;")), false },
        { "a recursive entity",
          [&] {
              auto t = text;
              t.insert (declarationEnd, R"(<!DOCTYPE MYPLUGINSETTINGS [<!ENTITY a "&a;">]>)");
              return t;
          }(),
          false },
        { "text past the size bound", inside (std::string (Blob::maxDocumentBytes, ' ')), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        const auto bytes = frame (c.text);
        EXPECT_EQ (Blob::restore (rig, rig.state, bytes.data(), (int) bytes.size()), c.accepted);
        EXPECT_EQ (rig.value (3), c.accepted ? 0.9f : 0.25f);
    }
}

// Random damage to a well-formed blob, and hostile values in well-formed
// documents: never a crash (the sanitizer stage runs this too), and
// afterwards every value is finite and in range and the MIDI map names only
// real parameters.
TEST (StateBlob, MutatedBlobsLeaveAConsistentState)
{
    Rig source;
    source.state.setMidiMap (
        { { { QWKMidiMessageType::controller, 7 }, 26 }, { { QWKMidiMessageType::note, 60 }, 0 } });
    const auto good = bytesOf (source.blob());

    const char* hostileValues[] = { "nan",   "-nan", "inf",          "-inf", "1e39",      "-1e39", "1e-50",   "1e308",
                                    "0x1p3", "  7",  "3.4028235e38", "-0",   "1.0000001", "",      "\xC3\xA9" };
    const char* hostileMaps[] = {
        "[[[1,7],-5]]",        "[[[1,7],99999999999999999999]]",
        "[[[1,7],57]]",        "[[[2147483648,7],1]]",
        "[[[1,7],1.5e10]]",    "[[[null,7],1]]",
        "[[[1,7],true]]",      "{\"0\":[[1,7],2]}",
        "[[[1,7],2],[[1,7]]]", "[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]",
        "[[[1,7],2]",          "[1,2,3]",
        "[[1,7],2]",           "[[[-1,-1],0]]",
    };

    std::mt19937 random (20261213);
    auto pick = [&] (std::size_t n) { return std::uniform_int_distribution<std::size_t> (0, n - 1) (random); };

    for (int round = 0; round < 3000; ++round)
    {
        std::vector<char> bytes;
        switch (round % 5)
        {
            case 0: // byte flips anywhere, header included
            {
                bytes = good;
                for (std::size_t k = 1 + pick (8); k > 0; --k)
                    bytes[pick (bytes.size())] ^= (char) (1 + pick (255));
                break;
            }
            case 1: // truncation
                bytes.assign (good.begin(), good.begin() + (long) pick (good.size()));
                break;
            case 2: // random length field
            {
                bytes = good;
                const auto n = (std::uint32_t) random();
                std::memcpy (bytes.data() + 4, &n, 4);
                break;
            }
            case 3: // hostile parameter values
            {
                auto doc = Blob::makeDocument (source, source.state);
                for (int k = 0; k < 8; ++k)
                    doc->setAttribute ("_" + juce::String ((int) pick (parameterCount)),
                                       juce::String::fromUTF8 (hostileValues[pick (std::size (hostileValues))]));
                juce::MemoryBlock block;
                juce::AudioProcessor::copyXmlToBinary (*doc, block);
                bytes = bytesOf (block);
                break;
            }
            default: // hostile MIDI maps and lock states
            {
                auto doc = Blob::makeDocument (source, source.state);
                auto* record = doc->getChildByName ("PluginState");
                record->setAttribute ("MidiMap", hostileMaps[pick (std::size (hostileMaps))]);
                record->setAttribute ("ParameterLockStates", hostileMaps[pick (std::size (hostileMaps))]);
                juce::MemoryBlock block;
                juce::AudioProcessor::copyXmlToBinary (*doc, block);
                bytes = bytesOf (block);
                break;
            }
        }

        Rig rig;
        const bool accepted = Blob::restore (rig, rig.state, bytes.data(), (int) bytes.size());
        // The hostile contents come in well-formed blobs: they must get past
        // the framing to test anything.
        if (round % 5 >= 3)
        {
            ASSERT_TRUE (accepted) << "round " << round;
        }
        for (int i = 0; i < parameterCount; ++i)
        {
            const float v = rig.value (i);
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "round " << round << " parameter " << i;
        }
        for (const auto& [key, index] : rig.state.getMidiMap())
            ASSERT_LT (index, (std::uint32_t) parameterCount) << "round " << round;
        ASSERT_EQ (rig.state.getParameterLockStates().size(), (std::size_t) parameterCount);
    }
}

} // namespace

} // namespace test_QWKStateBlob
