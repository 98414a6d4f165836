/*
 * Drives a small concrete subclass of MRVAbstractDSP through host-style blocks and checks the
 * parameter flags, transport state, derived setups, latency sum, child forwarding and destruction
 * order that the base provides. Host changes go in through setters, show up as flags while
 * process() runs, and are cleared by the time the next block starts. Products and their stages
 * append labels to one shared Log, so a comparison checks both which callbacks ran and in what
 * order. Each test declares its Log before the products, because they keep a reference to it.
 */
#include "dsp/productbase/MRVAbstractDSP.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// Each index equals the entry's position, which lets the tests compare table[i] with seen[i]. The
// default of -18 differs from the meter's initial 0, so a meter value copied from parameter 1 can
// be recognised.
constexpr ParameterShortInfo table[] = {
    { .index = 0, .minValue = 0.0f, .maxValue = 1.0f, .defaultValue = 1.0f },
    { .index = 1, .minValue = -60.0f, .maxValue = 0.0f, .defaultValue = -18.0f },
    { .index = 2, .minValue = 0.0f, .maxValue = 100.0f, .defaultValue = 50.0f },
};
// Must match the number of rows in table: it is passed to the base next to the array and bounds
// the loops that index it.
constexpr unsigned numParameters = 3;

// A registered component of the product: logs its resets.
struct Stage : MRVAudioBaseM
{
    // Nothing else links a stage to its product: handing the setup to MRVAudioBaseM is enough for
    // the product's reset() to reach it.
    Stage (const MRVAudioSetup& s, Log& into, std::string label)
        : MRVAudioBaseM (s), log (into), name (std::move (label))
    {}
    void reset() override { log.push_back (name); }
    Log& log;
    std::string name;
};

struct Options
{
    // Tests override single fields with designated initialisers, so these defaults describe the
    // plain product: not oversampled and with no latency of its own.
    unsigned blockSize = 256;
    double sampleRate = 48000.0;
    unsigned factor = 0;
    unsigned latency = 0;
    // Empty by default, so asking setParameter for mapping throws std::bad_function_call.
    MRVAbstractDSP::ValueMapper mapper {};
};

// A small product DSP: two stages built from the base's setups, its own
// latency, and a record of what process() saw.
class TestProduct : public MRVAbstractDSP
{
public:
    // The base is constructed before the members, so generalSetup() and monoSetup() can already be
    // used to build the stages. The 4 passed to the base is the meter id count that the registry
    // test expects.
    explicit TestProduct (Log& into, const Options& o = {}, std::string label = "product")
        : MRVAbstractDSP (o.blockSize, o.sampleRate, 2, 6, 0, QWChannelSet::stereo, QWChannelSet::surround5_1,
                          QWChannelSet::none, o.factor, table, numParameters, 1, 4, o.mapper, {}),
          log (into), name (std::move (label)), input (generalSetup(), into, name + ".input"),
          output (monoSetup(), into, name + ".output")
    {
        setLatencySamples (o.latency);
        setLatencySamples (o.latency + 100); // ignored: the first setting holds
        // With the capacity in place, copying the states in process() does not allocate, which the
        // zero-allocation check on a whole block depends on.
        seen.reserve (numParameters);
    }

    // Copies the states mid-block so a test can still inspect the flags after endBlock has run.
    // The buffers are not touched, which is why runBlock can pass null pointers and zero frames.
    void process (MRVAudioBuffer<float>*, MRVAudioBuffer<float>*, MRVAudioBuffer<float>*, unsigned, bool) override
    {
        seen = getParameterStates();
        getHostMeterValues()[0] = getParameterState (1).value;
    }
    void restart() override { log.push_back (name + ".restart"); }
    void channelTypesChanged() override { log.push_back (name + ".channelTypes"); }

    using MRVAbstractDSP::addChild;

    Log& log;
    std::string name;
    // Keep these after name, since their labels are built from it during construction, and keep
    // input before output, since the expected reset order follows it.
    Stage input, output;
    std::vector<MRVParameterState> seen;
};

// One block as the host drives it.
template <typename Setters>
void runBlock (MRVAbstractDSP& dsp, Setters&& setters)
{
    // The setters run first so that process() sees the flags they raise; endBlock comes last
    // because it ends the life of those flags.
    setters();
    dsp.beginBlock();
    dsp.process (nullptr, nullptr, nullptr, 0, false);
    dsp.processHostRate (nullptr, 0);
    dsp.endBlock();
}

// A block without host changes; run on a new product, it uses up the flags raised at construction.
void runBlock (MRVAbstractDSP& dsp)
{
    runBlock (dsp, [] {});
}

// Checks changed apart from the edges because they can differ: on a new product's first block
// changed is set while rose and fell are not.
bool flags (const MRVParameterState& s, bool changed, bool rose, bool fell)
{
    return s.changed == changed && s.rose == rose && s.fell == fell;
}

TEST (MRVAbstractDSP, HostRateAndSetupsFollowTheFactor)
{
    struct Case
    {
        unsigned factor, blockSize;
        double rate;
        unsigned hostBlock;
        double hostRate;
    };
    // Host values are the processing values divided by the factor, with block sizes rounded down:
    // 1023 / 2 gives 511 and 88200 / 2 gives 44100. Factor 0 means no oversampling and leaves both
    // as they are.
    for (const Case c : { Case { 2, 1024, 96000.0, 512, 48000.0 }, Case { 0, 1024, 96000.0, 1024, 96000.0 },
                          Case { 2, 1023, 88200.0, 511, 44100.0 } })
    {
        SCOPED_TRACE (c.factor);
        Log log;
        const TestProduct dsp (log, { .blockSize = c.blockSize, .sampleRate = c.rate, .factor = c.factor });
        EXPECT_EQ (dsp.isOversampled(), c.factor != 0);
        EXPECT_EQ (dsp.getHostBlockSize(), c.hostBlock);
        EXPECT_EQ (dsp.getHostSampleRate(), c.hostRate);

        // channels: general max(2 in, 6 out), input, mono, stereo, host rate.
        const MRVAudioSetup* setups[] = { &dsp.generalSetup(), &dsp.inputSetup(), &dsp.monoSetup(), &dsp.stereoSetup(),
                                          &dsp.hostRateSetup() };
        const unsigned channels[] = { 6, 2, 1, 2, 6 };
        for (int i = 0; i < 5; ++i)
        {
            // Only the last setup uses the host's block size and rate; the other four run at the
            // processing rate.
            const bool hostRate = i == 4;
            EXPECT_EQ (setups[i]->channelCount, channels[i]);
            EXPECT_EQ (setups[i]->blockSize, hostRate ? c.hostBlock : c.blockSize);
            EXPECT_EQ (setups[i]->sampleRate, hostRate ? c.hostRate : c.rate);
            // The setups share one resetter, so stages built from different setups are still reset
            // together.
            EXPECT_EQ (setups[i]->resetter, dsp.getResetter());
        }
    }
}

TEST (MRVAbstractDSP, ANewDSPSeesEveryParameterChangedAtItsDefault)
{
    Log log;
    TestProduct dsp (log);
    EXPECT_EQ (dsp.getHostMeterValues(), std::vector<float> { 0.0f });

    runBlock (dsp);
    ASSERT_EQ (dsp.seen.size(), numParameters);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (dsp.seen[i].value, table[i].defaultValue);
        // With previous equal to the value there is no direction to report, hence changed without
        // an edge.
        EXPECT_EQ (dsp.seen[i].previous, table[i].defaultValue);
        EXPECT_TRUE (flags (dsp.seen[i], true, false, false)) << i;
    }
    EXPECT_EQ (dsp.getHostMeterValues()[0], -18.0f);

    runBlock (dsp);
    for (const auto& s : dsp.seen)
        EXPECT_TRUE (flags (s, false, false, false));
}

TEST (MRVAbstractDSP, FlagsDescribeEveryChangeSinceThePreviousBlock)
{
    Log log;
    TestProduct dsp (log);
    runBlock (dsp);

    runBlock (dsp, [&] {
        dsp.setParameter (0, 1.0f, false);   // its current value: nothing
        dsp.setParameter (1, -6.0f, false);  // up
        dsp.setParameter (1, -18.0f, false); // and back down
        dsp.setParameter (2, 20.0f, false);  // down
    });
    EXPECT_TRUE (flags (dsp.seen[0], false, false, false));
    // Parameter 1 goes from -18 to -6 and back within one block. The flags accumulate over both
    // calls, so both edges are reported although the final value equals the starting one.
    EXPECT_TRUE (flags (dsp.seen[1], true, true, true));
    EXPECT_EQ (dsp.seen[1].value, -18.0f);
    // Here previous is the value before the latest call, not the value of the previous block.
    EXPECT_EQ (dsp.seen[1].previous, -6.0f);
    EXPECT_TRUE (flags (dsp.seen[2], true, false, true));
    EXPECT_EQ (dsp.seen[2].previous, 50.0f);

    runBlock (dsp);
    EXPECT_TRUE (flags (dsp.seen[1], false, false, false));
    // After a block without changes, previous has caught up with the value, from 50 to 20.
    EXPECT_EQ (dsp.seen[2].previous, 20.0f);
}

TEST (MRVAbstractDSP, TheMapperIsAppliedOnlyOnRequest)
{
    Log log;
    Options o;
    o.mapper = [] (unsigned, float v) { return std::round (v); };
    TestProduct dsp (log, o);
    runBlock (dsp);

    dsp.setParameter (2, 50.3f, true); // maps onto the current value
    EXPECT_FALSE (dsp.getParameterState (2).changed);
    // Mapped, 60.6 is stored as 61; the same input without mapping is stored unrounded.
    dsp.setParameter (2, 60.6f, true);
    EXPECT_EQ (dsp.getParameterState (2).value, 61.0f);
    dsp.setParameter (2, 60.6f, false);
    EXPECT_EQ (dsp.getParameterState (2).value, 60.6f);

    TestProduct unmapped (log);
    EXPECT_THROW (unmapped.setParameter (2, 1.0f, true), std::bad_function_call);
}

TEST (MRVAbstractDSP, RealtimePlaybackStartRestartsOnceOfflineNever)
{
    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline);
        Log log;
        TestProduct dsp (log);
        dsp.setNonRealtime (offline);
        runBlock (dsp, [&] { dsp.setPlaying (false); }); // a new DSP is marked changed but not playing
        runBlock (dsp, [&] { dsp.setPlaying (true); });
        EXPECT_EQ (log, offline ? Log {} : Log { "product.restart" });
        // Being offline suppresses only the restart; the playing state is still recorded.
        EXPECT_TRUE (dsp.getPlayingState().value);
        // Repeating the same state is not a new start, so the log does not grow.
        runBlock (dsp, [&] { dsp.setPlaying (true); });
        EXPECT_EQ (log.size(), offline ? 0u : 1u);
    }
}

TEST (MRVAbstractDSP, PlayingAndTempoEdgesLastOneBlock)
{
    Log log;
    TestProduct dsp (log);
    EXPECT_TRUE (dsp.isTempoChanged());

    dsp.setTempoAndPosition (4.0, 120.0);
    dsp.setPlaying (true);
    dsp.setPlaying (false);
    EXPECT_TRUE (dsp.isTempoChanged());
    const auto p = dsp.getPlayingState();
    // No block ends between the two calls, so both edges stay raised while value holds the later
    // call's false.
    EXPECT_TRUE (p.changed && p.started && p.stopped);
    EXPECT_FALSE (p.value);
    dsp.endBlock();
    EXPECT_FALSE (dsp.getPlayingState().changed || dsp.getPlayingState().started || dsp.getPlayingState().stopped);

    // Only the position moves here; the tempo stays at 120, so no tempo change is reported.
    dsp.setTempoAndPosition (8.0, 120.0);
    EXPECT_FALSE (dsp.isTempoChanged());
    EXPECT_EQ (dsp.getPosition(), 8.0);
    // NaN compares unequal to every number, so it counts as a change from 120.
    dsp.setTempoAndPosition (8.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (dsp.isTempoChanged());
}

// A product with one child: the child is reset, driven, configured and
// counted in the latency along with its parent.
TEST (MRVAbstractDSP, ChildrenFollowTheirParent)
{
    Log log;
    Options parentOptions, childOptions;
    parentOptions.latency = 64;
    childOptions.latency = 7;
    TestProduct dsp (log, parentOptions, "parent");
    auto child = std::make_shared<TestProduct> (log, childOptions, "child");
    dsp.addChild (child);

    // 64 from the parent plus 7 from the child; the extra 100 each constructor tries to set
    // afterwards does not count.
    EXPECT_EQ (dsp.getLatencySamples(), 71u);
    EXPECT_EQ (dsp.getLatencySamplesAlternate(), 71u);

    dsp.reset();
    // Reset finishes the parent, stages before restart, and only then enters the child.
    EXPECT_EQ (log, (Log { "parent.input", "parent.output", "parent.restart", "child.input", "child.output",
                           "child.restart" }));

    log.clear();
    dsp.setChannelTypes ({ 1, 2, 3, 4, 5, 6 });
    EXPECT_EQ (child->getChannelTypes(), dsp.getChannelTypes());
    // The opposite order to reset: the child is told of new channel types before the parent.
    EXPECT_EQ (log, (Log { "child.channelTypes", "parent.channelTypes" }));

    dsp.setTempoAndPosition (2.0, 90.0);
    dsp.setTimeInSeconds (1.5);
    dsp.setFrameRate (3);
    dsp.setWrapperType (2);
    dsp.setParameter (1, -3.0f, false); // parameters stay with the parent
    EXPECT_EQ (child->getTempo(), 90.0);
    EXPECT_EQ (child->getTimeInSeconds(), 1.5);
    EXPECT_EQ (child->getFrameRate(), 3);
    EXPECT_EQ (child->getWrapperType(), 2);
    EXPECT_EQ (child->getParameterState (1).value, -18.0f);

    log.clear();
    // Keeps log growth out of the allocation count. The labels also matter: "parent.restart" has
    // 14 characters and fits the inline string storage of common standard libraries, whereas a
    // much longer product name could allocate.
    log.reserve (8);
    const auto block = [&] {
        runBlock (dsp, [&] {
            dsp.setPlaying (true);
            dsp.setTempoAndPosition (3.0, 91.0);
            dsp.setParameter (2, 10.0f, false);
        });
    };
    EXPECT_EQ (test_support::allocationsDuring (block), 0u);
    EXPECT_EQ (log, (Log { "parent.restart", "child.restart" }));
    EXPECT_FALSE (child->getParameterState (0).changed); // its endBlock ran too
}

// Children are destroyed last first, after the latency sanitizer; the
// resetter and the meter registry outlive them all.
TEST (MRVAbstractDSP, DestroysTheSanitizerThenTheChildrenLastFirst)
{
    struct LoggedSanitizer : MRVLatencySanitizer<float>
    {
        LoggedSanitizer (const MRVAudioSetup& s, Log& into) : MRVLatencySanitizer<float> (s, 2, 1), log (into) {}
        ~LoggedSanitizer() override { log.push_back ("sanitizer"); }
        Log& log;
    };
    struct LoggedProduct : TestProduct
    {
        LoggedProduct (Log& into, std::string productName) : TestProduct (into, {}, std::move (productName)) {}
        // A destructor body runs before members and bases are destroyed, so each product logs its
        // name ahead of anything its base owns.
        ~LoggedProduct() override
        {
            // The base has not been torn down yet: its registry still exists.
            log.push_back (name + (getMeterMessaging() != nullptr ? "" : " without registry"));
        }
        using MRVAbstractDSP::installLatencySanitizer;
    };

    Log log;
    {
        auto parent = std::make_unique<LoggedProduct> (log, "parent");
        // The parent receives the only shared_ptr to each child, so the children die with it.
        for (const char* name : { "first", "second", "third" })
            parent->addChild (std::make_shared<LoggedProduct> (log, name));
        parent->installLatencySanitizer (std::make_unique<LoggedSanitizer> (parent->generalSetup(), log));
        // Leaves only entries written during destruction, which starts at the closing brace while
        // log is still alive.
        log.clear();
    }
    EXPECT_EQ (log, (Log { "parent", "sanitizer", "third", "second", "first" }));
}

// The flag-first order converts silently between float and bool, so it must
// not compile; the value-first order must, with float and double values.
template <typename D, typename V>
concept flagFirstCall = requires (D& d, V v)
{
    // The operands must depend on the template parameters: then an invalid call makes the concept
    // false instead of stopping the build.
    d.setParameter (0u, false, v);
};
template <typename D, typename V>
concept valueFirstCall = requires (D& d, V v)
{
    d.setParameter (0u, v, false);
};
static_assert (! flagFirstCall<MRVAbstractDSP, float> && ! flagFirstCall<MRVAbstractDSP, double>);
static_assert (valueFirstCall<MRVAbstractDSP, float> && valueFirstCall<MRVAbstractDSP, double>);

TEST (MRVAbstractDSP, AReplacementTakesOverTheTransportState)
{
    Log log;
    TestProduct old (log), replacement (log);
    old.setChannelTypes ({ 1, 2 });
    old.setTempoAndPosition (16.0, 140.0);
    old.setPlaying (true);
    old.setTimeInSeconds (6.0);
    old.setFrameRate (5);
    old.setWrapperType (1);
    old.setNonRealtime (true);

    // No block has run on old, so its start edge is still raised at this point and the replacement
    // must report it too.
    replacement.copyTransportStateFrom (old);
    EXPECT_EQ (replacement.getChannelTypes(), old.getChannelTypes());
    EXPECT_EQ (replacement.getPosition(), 16.0);
    EXPECT_EQ (replacement.getTempo(), 140.0);
    EXPECT_TRUE (replacement.isTempoChanged());
    EXPECT_TRUE (replacement.getPlayingState().value && replacement.getPlayingState().started);
    EXPECT_EQ (replacement.getTimeInSeconds(), 6.0);
    EXPECT_EQ (replacement.getFrameRate(), 5);
    EXPECT_EQ (replacement.getWrapperType(), 1);
    EXPECT_TRUE (replacement.isNonRealtime());
}

TEST (MRVAbstractDSP, TheMeterRegistryHasTheProductsIds)
{
    Log log;
    TestProduct dsp (log);
    const auto& meters = dsp.getMeterMessaging();
    ASSERT_NE (meters, nullptr);
    EXPECT_EQ (meters->getMeterIdCount(), 4u);
    // A new registry begins paused, so resume() is needed before it is put to use.
    EXPECT_TRUE (meters->isPaused());
}

} // namespace
