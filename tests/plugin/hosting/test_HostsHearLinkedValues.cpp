// What hosts hear of the values the plug-in changes itself: a follower its
// link moves (Soft Clip Output, held by Soft Clip In/Out Link to the negated
// Soft Clip Input), a value the plug-in would not take (the follower while
// held, a parameter the channel layout fixes). Through the built binaries in
// plain hosts of the tests' own, that read the plug-in as real hosts do:
//
//   - LV2 (PlainLv2Host, on lilv): the host reads every patch:Set the
//     plug-in writes on its control output, as jalv and Ardour do. What it
//     holds of every parameter must be what the plug-in saves.
//   - VST3 (PlainVst3Host, no IRunLoop, the handler given before or after
//     the halves connect; the halves connected to each other, or through
//     the host's messages, handed on once both are connected): the host
//     reads the edit controller, and the plug-in's edits reach its
//     component handler.
//   - JUCE's hosting of both formats, which hands values set off its UI
//     thread, and values the plug-in tells it, back to the plug-in from
//     queues of its own: after random values the host reads what the
//     instance holds and keeps reading it, and a fresh instance given those
//     values one by one, as hosts restore a project, holds exactly them.

#include "plugin/QWKStateBlob.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/plugin/hosting/PlainLv2Host.h"
#include "tests/plugin/hosting/PlainVst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hosts_hear_linked_values
{

using hosting_test::BuiltPlugin;
using hosting_test::PlainLv2Host;
using hosting_test::PlainVst3Host;

constexpr double rate = 48000.0;
constexpr int block = 256;

// The normalised value of every parameter in a state the plug-in saved (the
// VST3 component's state is the same bytes followed by JUCE's trailer).
std::vector<float> savedValues (const std::string& bytes, std::size_t count)
{
    // "VC2!", the text's length, the text, a zero byte.
    std::uint32_t length = 0;
    if (bytes.size() >= 8) std::memcpy (&length, bytes.data() + 4, 4);
    const auto document = juce::QWKStateBlob::read (bytes.data(), (int) std::min<std::size_t> (bytes.size(), 9 + length));
    if (document == nullptr) throw std::runtime_error ("the plug-in saved no state of ours");
    std::vector<float> values (count, std::nanf (""));
    for (std::size_t i = 0; i < count; ++i)
        values[i] = (float) document->getDoubleAttribute ("_" + juce::String ((int) i), std::nan (""));
    return values;
}

struct Product
{
    const char* name;
    BuiltPlugin lv2, vst3;
};

const Product products[] = {
    { "Ostrel", hosting_test::compressorLV2, hosting_test::compressorVST3 },
    { "OstrelSoftClip", hosting_test::softClipperLV2, hosting_test::softClipperVST3 },
};

std::string productName (const ::testing::TestParamInfo<Product>& info) { return info.param.name; }
void PrintTo (const Product& p, std::ostream* os) { *os << p.name; }

constexpr const char* linkName = "Soft Clip In/Out Link";
constexpr const char* inputName = "Soft Clip Input";
constexpr const char* outputName = "Soft Clip Output";

// Both gains span -30 to +30 dB: Soft Clip Input at 0.6 (+6 dB) gives the
// output 0.4 (-6 dB).
constexpr float inputAt = 0.6f, followerAt = 0.4f;

// Every parameter the LV2 host holds against what the plug-in saves; the
// rows that differ, as text.
std::string lv2Disagreements (PlainLv2Host& host)
{
    const auto saved = savedValues (host.saveState(), host.parameters().size());
    std::ostringstream rows;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (! (std::abs (host.hostValue (i) - saved[i]) <= 1.0e-6f))
            rows << "\n  " << host.parameters()[i].name << ": the host holds " << host.hostValue (i)
                 << ", the plug-in saves " << saved[i];
    return rows.str();
}

class Lv2HostHears : public ::testing::TestWithParam<Product>
{
protected:
    PlainLv2Host host { GetParam().lv2.path, GetParam().lv2.lv2Uri, rate, block };
};

TEST_P (Lv2HostHears, WhereTheLinkMovesTheFollower)
{
    const auto link = host.indexOf (linkName), input = host.indexOf (inputName), output = host.indexOf (outputName);
    host.set (link, 1.0f);
    host.set (input, inputAt);
    for (int b = 0; b < 4; ++b)
        host.run (block);
    EXPECT_GT (host.valuesHeard (output), 0) << "no patch:Set of " << outputName;
    EXPECT_NEAR (host.hostValue (output), followerAt, 1.0e-6f);
    EXPECT_EQ (lv2Disagreements (host), "");

    // The input moves while linked, then the link is switched off: the
    // output keeps the value it followed, and the host holds it.
    host.set (input, 0.25f);
    host.run (block);
    host.set (link, 0.0f);
    host.run (block);
    EXPECT_NEAR (host.hostValue (output), 0.75f, 1.0e-6f);
    EXPECT_EQ (lv2Disagreements (host), "");
}

TEST_P (Lv2HostHears, TheValueInForceOfAFollowerItSets)
{
    const auto link = host.indexOf (linkName), output = host.indexOf (outputName);
    host.set (link, 1.0f);
    host.run (block);
    // The default input (0 dB) holds the output at 0 dB (0.5).
    for (int k = 0; k < 20; ++k)
    {
        host.set (output, 0.1648f + 0.01f * (float) k);
        host.run (block);
    }
    EXPECT_NEAR (host.hostValue (output), 0.5f, 1.0e-6f);
    EXPECT_EQ (lv2Disagreements (host), "");
}

// Seeded random values, every parameter, the link trio more often than the
// rest, several a block; then two blocks without values. What the host holds
// of every parameter must be what the plug-in saves: the follower, and the
// parameters the stereo layout fixes (the centre and LFE links of both, the
// compressor's surround links), which refuse every value the host sends.
TEST_P (Lv2HostHears, EveryValueTheHostKeepsAfterRandomValues)
{
    const char* env = std::getenv ("OSTREL_LINKED_SEEDS");
    const int seeds = env != nullptr ? std::max (1, std::atoi (env)) : 3;
    const auto link = host.indexOf (linkName), input = host.indexOf (inputName), output = host.indexOf (outputName);
    const std::size_t trio[] = { link, input, output };
    for (int seed = 1; seed <= seeds; ++seed)
    {
        std::mt19937 random ((unsigned) seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int b = 0; b < 300; ++b)
        {
            for (int k = (int) (random() % 4); k > 0; --k)
            {
                const std::size_t p = random() % 3 == 0 ? trio[random() % 3] : random() % host.parameters().size();
                const auto& declared = host.parameters()[p];
                const float u = random() % 8 == 0 ? (float) (random() % 2) : unit (random);
                host.set (p, declared.minimum + (declared.maximum - declared.minimum) * u);
            }
            host.run (block);
        }
        host.run (block);
        host.run (block);
        EXPECT_EQ (lv2Disagreements (host), "") << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltLv2, Lv2HostHears, ::testing::ValuesIn (products), productName);

// ---- VST3 -----------------------------------------------------------------------

struct Vst3Case
{
    Product product;
    PlainVst3Host::HandlerOrder order;
    // Through messages, JUCE's edit controller makes itself known to the
    // component in one that names it ("JuceVST3EditController"): the host
    // is told through that controller.
    PlainVst3Host::Connection connection = PlainVst3Host::Connection::direct;
};

void PrintTo (const Vst3Case& c, std::ostream* os)
{
    *os << c.product.name
        << (c.order == PlainVst3Host::HandlerOrder::beforeConnecting ? ", handler before connecting"
                                                                     : ", handler after connecting")
        << (c.connection == PlainVst3Host::Connection::direct ? "" : ", halves connected through messages");
}

std::string vst3CaseName (const ::testing::TestParamInfo<Vst3Case>& info)
{
    return std::string (info.param.product.name)
           + (info.param.order == PlainVst3Host::HandlerOrder::beforeConnecting ? "_HandlerBeforeConnecting"
                                                                                : "_HandlerAfterConnecting")
           + (info.param.connection == PlainVst3Host::Connection::direct ? "" : "_ThroughMessages");
}

class Vst3HostHears : public ::testing::TestWithParam<Vst3Case>
{
protected:
    PlainVst3Host host { GetParam().product.vst3.path, rate, block, GetParam().order, GetParam().connection };

    // Waits (blocks running, as a host's do) until the controller reads
    // what the plug-in saves for the parameter and the plug-in has told the
    // handler that value; 20 s at most. The saved value.
    double settledValue (std::size_t parameter)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        double saved = 0.0;
        for (;;)
        {
            saved = savedValues (host.saveState(), host.parameterCount())[parameter];
            const auto edits = host.editsOf (parameter);
            const bool told = ! edits.empty() && std::abs (edits.back() - saved) <= 1.0e-6;
            if ((std::abs (host.controllerValue (parameter) - saved) <= 1.0e-6 && told)
                || std::chrono::steady_clock::now() > deadline)
                return saved;
            host.process();
            std::this_thread::yield();
        }
    }
};

TEST_P (Vst3HostHears, TheValueInForceOfAFollowerItSets)
{
    const auto link = host.indexOf (linkName), output = host.indexOf (outputName);
    host.setThroughController (link, 1.0);
    host.process();
    // The host's UI thread sets the held output again and again; the default
    // input (0 dB) holds it at 0 dB (0.5).
    for (int k = 0; k < 1000; ++k)
        host.setThroughController (output, 0.1648 + 0.0003 * (double) (k % 100));
    const double saved = settledValue (output);
    EXPECT_NEAR (saved, 0.5, 1.0e-6);
    EXPECT_NEAR (host.controllerValue (output), saved, 1.0e-6);
    const auto edits = host.editsOf (output);
    ASSERT_FALSE (edits.empty()) << "the plug-in made no performEdit of " << outputName;
    EXPECT_NEAR (edits.back(), saved, 1.0e-6);
}

TEST_P (Vst3HostHears, WhereTheLinkMovesTheFollower)
{
    const auto link = host.indexOf (linkName), input = host.indexOf (inputName), output = host.indexOf (outputName);
    // Through the controller (the host's UI thread), then through a block
    // (the host's automation, transport standing).
    host.setThroughController (link, 1.0);
    host.setThroughController (input, inputAt);
    EXPECT_NEAR (settledValue (output), followerAt, 1.0e-6);
    EXPECT_NEAR (host.controllerValue (output), followerAt, 1.0e-6);
    host.process ({ { input, 0.25 } });
    EXPECT_NEAR (settledValue (output), 0.75, 1.0e-6);
    EXPECT_NEAR (host.controllerValue (output), 0.75, 1.0e-6);
}

std::vector<Vst3Case> vst3Cases()
{
    std::vector<Vst3Case> cases;
    for (const auto& p : products)
    {
        for (auto order : { PlainVst3Host::HandlerOrder::beforeConnecting, PlainVst3Host::HandlerOrder::afterConnecting })
            cases.push_back ({ p, order });
        cases.push_back ({ p, PlainVst3Host::HandlerOrder::afterConnecting, PlainVst3Host::Connection::throughQueuedMessages });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BuiltVst3, Vst3HostHears, ::testing::ValuesIn (vst3Cases()), vst3CaseName);

// ---- VST3: the host's automation stays the host's ------------------------------

// A host that plays its transport sends its automation with the blocks; in a
// touch or latch mode it takes the plug-in's edits as the user's. Nothing a
// playing block brings is told back as an edit, whether the host runs its
// blocks on its UI thread (as one rendering on its main thread does) or on
// a thread of its own; a value the host sets through the controller is
// still told back at once.
struct AutomationCase
{
    Product product;
    std::vector<const char*> moving;
    bool blocksOnTheUIThread;
};

void PrintTo (const AutomationCase& c, std::ostream* os)
{
    *os << c.product.name
        << (c.blocksOnTheUIThread ? ", blocks on the host's UI thread" : ", blocks on a thread of their own");
}

class Vst3HostAutomates : public ::testing::TestWithParam<AutomationCase>
{
};

TEST_P (Vst3HostAutomates, AndHearsNoneOfItBack)
{
    const auto& c = GetParam();
    constexpr int bigBlock = 512;
    PlainVst3Host host (c.product.vst3.path, rate, bigBlock, PlainVst3Host::HandlerOrder::afterConnecting);
    const auto onBlockThread = [&] (const std::function<void()>& blocks) {
        if (c.blocksOnTheUIThread)
            blocks();
        else
            std::thread (blocks).join();
    };
    std::vector<std::size_t> moving;
    for (const auto* name : c.moving)
        moving.push_back (host.indexOf (name));

    // Values on every moving parameter's grid (a 200th is three 600ths).
    host.setPlaying (true);
    onBlockThread ([&] {
        for (int b = 0; b < 100; ++b)
        {
            std::vector<std::pair<std::size_t, double>> changes;
            for (std::size_t k = 0; k < moving.size(); ++k)
                changes.push_back ({ moving[k], (40 + (b + 17 * (int) k) % 100) / 200.0 });
            host.process (changes);
        }
    });

    // The transport stands; then, in two blocks, two values of a parameter
    // that did not move, which the host hears back. Once the second is
    // heard, whatever the playing blocks left to tell from the plug-in's
    // message thread has been told.
    host.setPlaying (false);
    onBlockThread ([&] { host.process(); });
    const auto marker = host.indexOf (inputName);
    for (const double m : { 0.31, 0.37 })
    {
        onBlockThread ([&] { host.process ({ { marker, m } }); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        const auto heard = [&] {
            const auto edits = host.editsOf (marker);
            return ! edits.empty() && std::abs (edits.back() - m) <= 1.0e-6;
        };
        while (! heard() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (heard()) << "the standing transport's value " << m << " was not told back";
    }
    for (std::size_t k = 0; k < moving.size(); ++k)
        EXPECT_EQ (host.editsOf (moving[k]).size(), 0u) << c.moving[k] << ": the host heard its automation back";

    host.setThroughController (moving[0], 0.55);
    const auto edits = host.editsOf (moving[0]);
    ASSERT_EQ (edits.size(), 1u) << "a value set through the controller is told back at once";
    EXPECT_NEAR (edits.back(), 0.55, 1.0e-6);
}

std::vector<AutomationCase> automationCases()
{
    std::vector<AutomationCase> cases;
    for (const bool uiThread : { true, false })
    {
        cases.push_back ({ products[0], { "Soft Clip Drive", "Threshold" }, uiThread });
        cases.push_back ({ products[1], { "Soft Clip Drive" }, uiThread });
    }
    return cases;
}

std::string automationCaseName (const ::testing::TestParamInfo<AutomationCase>& c)
{
    return std::string (c.param.product.name)
           + (c.param.blocksOnTheUIThread ? "_BlocksOnTheUIThread" : "_BlocksOnTheirOwnThread");
}

INSTANTIATE_TEST_SUITE_P (BuiltVst3, Vst3HostAutomates, ::testing::ValuesIn (automationCases()), automationCaseName);

// ---- JUCE's hosting: a project restored value by value -------------------------

// What a hosted instance's host reads of every parameter.
std::vector<float> readBack (juce::AudioPluginInstance& plugin, const std::vector<juce::AudioProcessorParameter*>& rows)
{
    std::vector<float> values;
    for (auto* p : rows)
        values.push_back (p->getValue());
    return values;
}

std::string differences (const ParameterTable& table, const std::vector<float>& a, const std::vector<float>& b,
                         const char* aName, const char* bName)
{
    std::ostringstream rows;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            rows << "\n  " << table.descriptor (i).name << ": " << aName << " " << a[i] << ", " << bName << " " << b[i];
    return rows.str();
}

std::size_t findRow (const ParameterTable& table, const char* name)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::string (table.descriptor (i).name) == name) return i;
    throw std::runtime_error (std::string ("no row ") + name);
}

class HostRestoresValueByValue : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    std::unique_ptr<hosting_test::HostedRun> load()
    {
        juce::String error;
        auto instance = loader.load (GetParam(), rate, block, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        auto run = std::make_unique<hosting_test::HostedRun> (std::move (instance), rate, block);
        run->prepare();
        return run;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

// The held instance takes seeded random values from the host's UI thread
// (the link trio often among them) with blocks between, as a user's edits
// and automation reach it, the host's loop running now and then. Then the
// host reads every value; the held instance must go on holding exactly
// those, and a fresh instance given them in parameter order must hold
// exactly them too.
TEST_P (HostRestoresValueByValue, AndEndsWithExactlyThoseValues)
{
    const auto& table = hosting_test::renderProductOf (GetParam()).table();
    const auto link = findRow (table, linkName), input = findRow (table, inputName), output = findRow (table, outputName);
    const char* env = std::getenv ("OSTREL_LINKED_SEEDS");
    const int seeds = env != nullptr ? std::max (1, std::atoi (env)) : 3;
    for (int seed = 1; seed <= seeds; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto held = load();
        const auto heldRows = hosting_test::rowParameters (*held->plugin, table);
        std::mt19937 random ((unsigned) seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (int b = 0; b < 600; ++b)
        {
            for (int k = 0; k < 8; ++k)
            {
                const std::size_t trio[] = { link, input, output };
                const std::size_t r = random() % 3 == 0 ? trio[random() % 3] : random() % table.size();
                if (std::string (table.descriptor (r).name) == "HQ Mode") continue;
                heldRows[r]->setValue (random() % 8 == 0 ? (float) (random() % 2) : unit (random));
            }
            ASSERT_TRUE (held->process (1));
            if (b % 50 == 0) hosting_test::runMessageLoop();
        }

        const auto values = readBack (*held->plugin, heldRows);
        auto fresh = load();
        const auto freshRows = hosting_test::rowParameters (*fresh->plugin, table);
        for (std::size_t r = 0; r < freshRows.size(); ++r)
            freshRows[r]->setValue (values[r]);
        for (int round = 0; round < 3; ++round)
        {
            hosting_test::runMessageLoop();
            ASSERT_TRUE (held->process (4) && fresh->process (4));
        }
        hosting_test::runMessageLoop();
        EXPECT_EQ (differences (table, values, readBack (*held->plugin, heldRows), "read", "read later"), "");
        EXPECT_EQ (differences (table, values, readBack (*fresh->plugin, freshRows), "given", "the fresh one reads"), "");
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostRestoresValueByValue,
                          ::testing::Values (hosting_test::compressorVST3, hosting_test::compressorLV2,
                                             hosting_test::softClipperVST3, hosting_test::softClipperLV2),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) {
                              return std::string (c.param.product) + "_" + c.param.format;
                          });

} // namespace hosts_hear_linked_values
