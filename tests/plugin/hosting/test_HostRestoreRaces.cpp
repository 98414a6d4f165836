// A state restore that meets value changes from other threads, through the
// built VST3 and LV2 of both products in JUCE's hosting classes. Whichever
// write wins, once the writers have stopped and the next block has run, the
// host, the state the plug-in saves next and the sound agree:
//
//   - RestoreMeetsAnAutomationWrite: a state saved with the output gain at
//     -10 dB is restored on the message thread while a second thread sets
//     -30 dB, at a moment drawn across the restore's own duration, many
//     times over. The gain the host reads back must be one of the two, the
//     saved state must hold that gain and the output must sit at its level.
//   - ValuesMoveWhileStatesAreSavedAndRestored: a second thread sets values
//     of every row every ~100 µs while the audio thread processes and the
//     message thread saves and restores states. What the host reads of every
//     row must be what the saved state holds, and the instance must sound
//     like a fresh one given the values the host reads.
//   - RestoresIntoAnInstanceInUse: two instances restore each other's
//     states while values of both move; the last state restored must be
//     exactly what the instance then holds.
//
// JUCE's VST3 host hands a value set off its message thread to the plug-in's
// edit controller later, from a timer (its state calls flush what waits). A
// value set while a restore runs may so reach the plug-in after the restored
// values, after the host itself has taken those as its own: the plug-in then
// holds the late value and the host the restored one, until the plug-in
// tells the host what it holds.

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"
#include "params/QWChannelSet.h"
#include "tests/plugin/hosting/BuiltPlugins.h"
#include "tests/plugin/hosting/HostedSound.h"
#include "tests/support/Noise.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace host_restore_races
{

using hosting_test::BuiltPlugin;

constexpr double rate = 48000.0;
constexpr int block = 256;

int repeats (int fallback)
{
    const char* text = std::getenv ("OSTREL_HOSTING_SEEDS");
    return text != nullptr && std::atoi (text) > 0 ? fallback * std::atoi (text) : fallback;
}

const BuiltPlugin allPlugins[] = { hosting_test::compressorVST3, hosting_test::compressorLV2,
                                   hosting_test::softClipperVST3, hosting_test::softClipperLV2 };

unsigned rowNamed (const ParameterTable& table, const char* name)
{
    for (unsigned i = 0; i < table.size(); ++i)
        if (std::string (table.descriptor (i).name) == name) return i;
    throw std::runtime_error (std::string ("no row ") + name);
}

// A hosted instance that processes the steady test signal from its frame 0
// on, on whichever thread calls process (one at a time).
class Instance
{
public:
    Instance (hosting_test::PluginLoader& loader, const BuiltPlugin& p)
        : plugin (p), product (hosting_test::renderProductOf (p)), table (product.table())
    {
        juce::String error;
        auto instance = loader.load (p, rate, block, error);
        if (instance == nullptr) throw std::runtime_error (error.toStdString());
        run = std::make_unique<hosting_test::HostedRun> (std::move (instance), rate, block);
        rows = hosting_test::rowParameters (host(), table);
    }

    juce::AudioPluginInstance& host() { return *run->plugin; }

    // One block, as a host's audio callback runs it (under the processor's
    // callback lock, which JUCE's hosts take).
    bool process (int blocks = 1)
    {
        const juce::ScopedLock lock (host().getCallbackLock());
        return run->process (blocks);
    }

    float plainOf (unsigned row) const { return hosting_test::actingPlain (table, row, rows[row]->getValue()); }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock saved;
        host().getStateInformation (saved);
        return saved;
    }

    void restore (const juce::MemoryBlock& saved) { host().setStateInformation (saved.getData(), (int) saved.getSize()); }

    // The mean square of channel c over the last n frames processed.
    double meanSquare (int c, long n) const
    {
        const auto& y = run->output (c);
        double sum = 0.0;
        for (std::size_t i = y.size() - (std::size_t) n; i < y.size(); ++i)
            sum += (double) y[i] * y[i];
        return sum / (double) n;
    }

    const BuiltPlugin& plugin;
    const MRVRenderProduct& product;
    const ParameterTable& table;
    std::unique_ptr<hosting_test::HostedRun> run;
    std::vector<juce::AudioProcessorParameter*> rows;
};

// What a saved state holds, as a host finds it: restored into an instance
// of its own, which then runs two blocks (JUCE's LV2 host learns the
// plug-in's values from a run) before its rows are read.
class StateReader
{
public:
    StateReader (hosting_test::PluginLoader& loader, const BuiltPlugin& plugin) : reader (loader, plugin)
    {
        reader.run->prepare();
        reader.process (2);
    }

    std::vector<float> plainValues (const juce::MemoryBlock& saved)
    {
        reader.restore (saved);
        reader.process (2);
        hosting_test::runMessageLoop();
        std::vector<float> values;
        for (unsigned r = 0; r < reader.table.size(); ++r)
            values.push_back (reader.plainOf (r));
        return values;
    }

private:
    Instance reader;
};

// Runs the host's message loop, one block after each round, until `agreed`
// holds or `seconds` have passed; true when it holds.
bool untilAgreed (Instance& x, double seconds, const std::function<bool()>& agreed)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    for (;;)
    {
        hosting_test::runMessageLoop();
        if (! x.process()) return false;
        if (agreed()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

class HostRestoreRaces : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRunning;
    hosting_test::PluginLoader loader;
};

// ---- A restore against one automation write -------------------------------------

TEST_P (HostRestoreRaces, RestoreMeetsAnAutomationWrite)
{
    Instance x (loader, GetParam());
    StateReader reader (loader, GetParam());
    const unsigned gain = rowNamed (x.table, "Postprocess Output Gain");
    const auto normalised = [&] (float dB) { return plainToNormalised (x.table, gain, dB); };
    constexpr long window = 4800;

    x.run->prepare();
    ASSERT_TRUE (x.process (60));
    // The level at 0 dB: the output gain comes last, so every other gain
    // moves the level by its own amount.
    const double level0 = 10.0 * std::log10 (x.meanSquare (0, window));

    x.rows[gain]->setValueNotifyingHost (normalised (-10.0f));
    ASSERT_TRUE (x.process (4));
    const auto s1 = x.state();
    // How long a restore takes here: the second thread's write is spread
    // over it.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        x.restore (s1);
    const double restoreSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count() / 4.0;

    std::mt19937_64 random (0x5eed);
    const int interleavings = repeats (24);
    for (int k = 0; k < interleavings; ++k)
    {
        SCOPED_TRACE ("interleaving " + std::to_string (k));
        x.rows[gain]->setValueNotifyingHost (normalised (0.0f));
        ASSERT_TRUE (x.process (2));
        hosting_test::runMessageLoop();

        const auto delay = std::chrono::duration<double> (restoreSeconds * 1.5
                                                          * std::uniform_real_distribution<double> (0.0, 1.0) (random));
        std::atomic<bool> go { false };
        std::thread writer ([&] {
            while (! go.load())
                std::this_thread::yield();
            const auto until = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < until)
                ;
            x.rows[gain]->setValue (normalised (-30.0f));
        });
        go = true;
        x.restore (s1);
        writer.join();
        // The host's audio runs on, as it does while a user loads a session.
        ASSERT_TRUE (x.process());

        // Whichever write won: the host, the next saved state and the
        // sound agree once the next block has run, and stay so.
        float host = 0.0f, saved = 0.0f;
        double heard = 0.0;
        const auto agreed = [&] {
            host = x.plainOf (gain);
            saved = reader.plainValues (x.state())[gain];
            if (! x.process ((int) (0.3 * rate / block))) return false;
            heard = 10.0 * std::log10 (x.meanSquare (0, window)) - level0;
            return host == saved && std::fabs (heard - host) < 0.05;
        };
        const bool agree = untilAgreed (x, 10.0, agreed);
        EXPECT_TRUE (agree) << "the host reads " << host << " dB, the saved state holds " << saved
                            << " dB, the output sits at " << heard << " dB";
        EXPECT_TRUE (host == -10.0f || host == -30.0f) << host;
        if (! agree) return;
        ASSERT_TRUE (x.process (8));
        hosting_test::runMessageLoop();
        EXPECT_EQ (x.plainOf (gain), host) << "and it stays so";
        EXPECT_NEAR (10.0 * std::log10 (x.meanSquare (0, window)) - level0, host, 0.05) << "and it stays so";
    }
}

// ---- Values moving while states are saved and restored ----------------------

// The rows a host's automation moves here: every automatable row but HQ Mode
// (a switch renders seconds of fades), the link switches and their
// followers (a follower takes no value while its switch is on, and reads
// back what was set: HostStateRoundTrip covers those), rows the stereo
// layout fixes, the soft clipper's automatic gain compensation (it measures
// the programme, so its history is part of the sound) and the time
// constants, which the test holds short so that the sound settles soon.
std::vector<unsigned> movingRows (const Instance& x)
{
    const auto& table = x.table;
    std::vector<bool> excluded (table.size(), false);
    const auto stereo = (std::int32_t) QWChannelSet::stereo;
    for (unsigned r = 0; r < table.size(); ++r)
    {
        const auto& d = table.descriptor (r);
        if (d.isFollower)
        {
            excluded[r] = true;
            excluded[(std::size_t) d.followSwitch] = true;
        }
        if (! d.layoutAvailability.empty())
            if (const auto* rule = findLayoutAvailability (d, stereo, stereo);
                rule != nullptr && (rule->state == 0 || rule->state == 2))
                excluded[r] = true;
    }
    for (const char* name : { "HQ Mode", "Attack Time", "Release Time", "Soft Clip Limiter Slew",
                              "Soft Clip Sat Slew", "Soft Clip Gain Comp", "Reset Meters" })
        for (unsigned r = 0; r < table.size(); ++r)
            if (std::string (table.descriptor (r).name) == name) excluded[r] = true;

    std::vector<unsigned> moving;
    for (unsigned r = 0; r < table.size(); ++r)
        if (! excluded[r] && x.rows[r]->isAutomatable()) moving.push_back (r);
    return moving;
}

TEST_P (HostRestoreRaces, ValuesMoveWhileStatesAreSavedAndRestored)
{
    Instance x (loader, GetParam());
    StateReader reader (loader, GetParam());
    const auto moving = movingRows (x);
    // Short time constants, held: the sound settles within a second.
    for (const auto& [name, plain] : std::initializer_list<std::pair<const char*, float>> {
             { "Soft Clip Limiter Slew", 50.0f }, { "Soft Clip Sat Slew", 50.0f }, { "Soft Clip Gain Comp", 1.0f } })
    {
        const unsigned r = rowNamed (x.table, name);
        x.rows[r]->setValueNotifyingHost (plainToNormalised (x.table, r, plain));
    }
    if (std::string (x.product.id) == "0066")
        for (const auto& [name, plain] :
             std::initializer_list<std::pair<const char*, float>> { { "Attack Time", 5.0f }, { "Release Time", 60.0f } })
        {
            const unsigned r = rowNamed (x.table, name);
            x.rows[r]->setValueNotifyingHost (plainToNormalised (x.table, r, plain));
        }
    x.run->prepare();
    ASSERT_TRUE (x.process (4));

    std::mt19937_64 random (test_support::mix64 (0x7e57 + std::hash<std::string> {}(x.plugin.format)));
    const int runs = repeats (3);
    for (int k = 0; k < runs; ++k)
    {
        SCOPED_TRACE ("run " + std::to_string (k));
        std::atomic<bool> done { false };
        std::atomic<long> blocks { 0 };
        std::thread audio ([&] {
            while (! done)
            {
                if (! x.process()) break;
                ++blocks;
            }
        });
        std::thread automation ([&, r = std::mt19937_64 (random())] () mutable {
            while (! done)
            {
                auto* p = x.rows[moving[r() % moving.size()]];
                p->setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (r));
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });
        std::vector<juce::MemoryBlock> states;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (800);
        while (std::chrono::steady_clock::now() < end)
        {
            hosting_test::runMessageLoop();
            if (blocks.load() < 4) continue;
            if (states.empty() || random() % 2 == 0)
                states.push_back (x.state());
            else
                x.restore (states[random() % states.size()]);
        }
        done = true;
        automation.join();
        audio.join();

        // The host's values and the saved state's agree once the next block
        // has run.
        std::vector<float> host, saved;
        const auto agreed = [&] {
            host.clear();
            for (unsigned r = 0; r < x.table.size(); ++r)
                host.push_back (x.plainOf (r));
            saved = reader.plainValues (x.state());
            for (unsigned r : moving)
                if (host[r] != saved[r]) return false;
            return true;
        };
        if (! untilAgreed (x, 10.0, agreed))
        {
            for (unsigned r : moving)
                EXPECT_EQ (host[r], saved[r]) << x.table.descriptor (r).name << ": the host reads, the state holds";
        }
        if (HasFailure()) return;

        // And it sounds like a fresh instance given the values the host
        // reads: both hear the signal from its start again, and within 2 s
        // both channels agree within 0.1 dB over a quarter second.
        Instance fresh (loader, GetParam());
        for (unsigned r = 0; r < x.table.size(); ++r)
            if (x.rows[r]->isAutomatable()) fresh.rows[r]->setValueNotifyingHost (x.rows[r]->getValue());
        fresh.run->prepare();
        x.run->restartSignal();
        const long quarter = (long) (0.25 * rate);
        double apart[2] = {};
        bool alike = false;
        for (int q = 0; q < 8 && ! alike; ++q)
        {
            ASSERT_TRUE (x.process ((int) (quarter / block)));
            ASSERT_TRUE (fresh.process ((int) (quarter / block)));
            alike = q >= 1;
            for (int c = 0; c < 2; ++c)
            {
                const double a = x.meanSquare (c, quarter), b = fresh.meanSquare (c, quarter);
                apart[c] = a < 1e-12 && b < 1e-12 ? 0.0
                                                    : 10.0 * std::log10 (std::max (a, 1e-300) / std::max (b, 1e-300));
                alike = alike && std::fabs (apart[c]) <= 0.1;
            }
        }
        EXPECT_TRUE (alike) << apart[0] << " and " << apart[1] << " dB from a fresh instance given the host's values";
        if (HasFailure()) return;
    }
}

// ---- Restores into an instance in use --------------------------------------

// Two instances restore each other's states again and again while a second
// thread moves values of both (every automatable row but HQ Mode, the link
// switch and its follower among them) and an audio thread runs both. Once
// everything has stopped, B is given A's last state: B must then hold
// exactly that state's values, for the host and in its own next state,
// whatever was still on its way to it from before.
TEST_P (HostRestoreRaces, RestoresIntoAnInstanceInUse)
{
    Instance a (loader, GetParam()), b (loader, GetParam());
    StateReader reader (loader, GetParam());
    std::vector<unsigned> moved;
    for (unsigned r = 0; r < a.table.size(); ++r)
        if (a.rows[r]->isAutomatable() && std::string (a.table.descriptor (r).name) != "HQ Mode") moved.push_back (r);
    a.run->prepare();
    b.run->prepare();
    ASSERT_TRUE (a.process (4) && b.process (4));

    std::mt19937_64 random (test_support::mix64 (0x4e57 + std::hash<std::string> {}(a.plugin.format)));
    const int runs = repeats (3);
    for (int k = 0; k < runs; ++k)
    {
        SCOPED_TRACE ("run " + std::to_string (k));
        std::atomic<bool> done { false };
        std::thread audio ([&] {
            while (! done)
                if (! a.process() || ! b.process()) break;
        });
        std::thread automation ([&, r = std::mt19937_64 (random())] () mutable {
            while (! done)
            {
                auto& x = r() % 2 == 0 ? a : b;
                x.rows[moved[r() % moved.size()]]->setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (r));
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
        while (std::chrono::steady_clock::now() < end)
        {
            hosting_test::runMessageLoop();
            if (random() % 2 == 0)
                b.restore (a.state());
            else
                a.restore (b.state());
        }
        done = true;
        automation.join();
        audio.join();
        // The host's writes still queued reach the instances first: JUCE's
        // LV2 host sends a value it took with the next block, also when a
        // restore came in between (a write that then lands after the
        // restore, as the host ordered it).
        hosting_test::runMessageLoop();
        ASSERT_TRUE (a.process (2) && b.process (2));

        const auto last = a.state();
        b.restore (last);
        const auto expected = reader.plainValues (last);
        std::vector<float> host, saved;
        const auto agreed = [&] {
            host.clear();
            for (unsigned r = 0; r < b.table.size(); ++r)
                host.push_back (b.plainOf (r));
            saved = reader.plainValues (b.state());
            return host == expected && saved == expected;
        };
        // A's state in a fresh instance is the reference. B must come to
        // hold it and keep it while its message loop and blocks run on
        // (anything still on its way to B from before arrives meanwhile).
        bool agree = untilAgreed (b, 10.0, agreed);
        for (int round = 0; agree && round < 20; ++round)
        {
            hosting_test::runMessageLoop();
            agree = b.process (4) && agreed();
        }
        if (! agree)
            for (unsigned r = 0; r < b.table.size(); ++r)
            {
                EXPECT_EQ (host[r], expected[r]) << b.table.descriptor (r).name << ": the host reads, A's state holds";
                EXPECT_EQ (saved[r], expected[r]) << b.table.descriptor (r).name << ": B saves, A's state holds";
            }
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, HostRestoreRaces, ::testing::ValuesIn (allPlugins),
                          [] (const ::testing::TestParamInfo<BuiltPlugin>& c) {
                              return std::string (c.param.product) + "_" + c.param.format;
                          });

} // namespace host_restore_races
