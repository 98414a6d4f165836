// Construction, latency, channel groups and the parameter mappings of the
// soft-clip product's DSP.

#include "products/0067/dsp/MRV0067DSP.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/params/MRV0067HostParameters.h"
#include "tests/dsp/limiter/LimiterReference.h"
#include "tests/dsp/softclip/SoftClipReference.h"
#include "tests/products/0067/dsp/SoftClipRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace softclip_rig;

namespace
{

using LD = long double;

// ceil(fs · 0.008 / (2f)) · f, f = max(1, factor), from the definition.
unsigned lookaheadOf (double rate, unsigned factor)
{
    // A factor of 0 marks the host-rate instance and counts as 1 here, which also avoids a
    // division by zero.
    const LD f = std::max (1u, factor);
    // Half of 8 ms, rounded up to a whole multiple of f. At 44.1 kHz and factor 0 that is 352.8 /
    // 2 = 176.4, so 177; at 88.2 kHz and factor 2 it is 705.6 / 4 = 176.4, so 177 · 2 = 354. The
    // result is therefore even whenever f is 2.
    return (unsigned) (f * std::ceil ((LD) rate * 0.008L / (2.0L * f)));
}

// ---- Construction -------------------------------------------------------------------

struct BuildCase
{
    double rate; // the DSP's rate
    // 0 builds the host-rate instance, 2 the HQ one. It also decides whether the saturation
    // resampler is enabled, which ceiling applies and whether the latency is padded.
    unsigned factor;
    unsigned saturationFactor;
    unsigned truePeakFactor; // 1: no true-peak pass
    unsigned driveFft;
    // Four times driveFft in every row below, so the two sizes move together when a rate is added.
    unsigned tiltFft;
    unsigned captureStride;
    // The rows equal the rate in kHz rounded up: 44.1 gives 45, 88.2 gives 89, 264.6 gives 265.
    unsigned driveMeterWindow;
};

// Holds no state; each row arrives through GetParam. The plain TEST cases named Construction
// further down do not derive from this class, they only share its name.
class Construction : public ::testing::TestWithParam<BuildCase>
{};

TEST_P (Construction, SizesFactorsAndLatency)
{
    const BuildCase& b = GetParam();
    Rig rig ({ .rate = b.rate, .block = 256, .factor = b.factor });
    const MRV0067DSP& dsp = *rig.dsp;

    EXPECT_EQ (lookaheadOf (b.rate, b.factor), dsp.clipper().getLookahead());
    EXPECT_EQ (b.saturationFactor, dsp.xformer().mFactor);
    EXPECT_EQ (b.factor != 0, dsp.xformer().mEnabled);
    EXPECT_EQ (b.truePeakFactor, dsp.clipper().getTruePeakFactor());
    EXPECT_EQ (b.truePeakFactor > 1, dsp.clipper().hasTruePeak());
    EXPECT_EQ (b.driveFft, dsp.driveCurveEQ().mFftSize);
    EXPECT_EQ (b.tiltFft, dsp.emphasis().getTiltLength());
    EXPECT_EQ (b.captureStride, dsp.capture().getDecimation());
    EXPECT_EQ (b.driveMeterWindow, dsp.analogTHD().getHistoryLength());
    // The mode's bands glide over 0.5 s, the shelf's at the banks' default.
    EXPECT_EQ (2.0, dsp.emphasisBank()[1].getCrossfadeRate());
    EXPECT_EQ (2.0, dsp.deEmphasisBank()[0].getCrossfadeRate());
    // The rate is the reciprocal of the glide time: 2 stands for 0.5 s, so 6.67 is about 0.15 s.
    // The figure is rounded, hence the wide tolerance.
    EXPECT_NEAR (6.67, dsp.shelfBank()[0].getCrossfadeRate(), 0.01);
    // −0.05 dB is 0.99426 and −0.01 dB is 0.99885, the same limits the chain tests hold the output
    // to. A changed ceiling has to be changed there as well.
    EXPECT_DOUBLE_EQ (b.factor >= 2 ? std::pow (10.0, -0.05 / 20.0) : std::pow (10.0, -0.01 / 20.0),
                      dsp.clipper().getCeiling());

    // The section: lookahead, the true-peak pair and the saturation pair.
    const unsigned truePeakPair = dsp.clipper().hasTruePeak() ? dsp.clipper().truePeakResampler()->getLatency() : 0;
    // The HQ lookahead is a multiple of 2, so an odd section can only come from the two resampler
    // latencies. At the host rate there is no true-peak term.
    const unsigned section = lookaheadOf (b.rate, b.factor) + truePeakPair + (unsigned) dsp.xformer().getLatency();
    EXPECT_EQ (section, dsp.getSectionLatency());
    // In HQ Mode padded to a whole number of host samples.
    const unsigned pad = b.factor >= 2 ? section % 2 : 0;
    // At twice the host's rate an odd latency would be half a host sample, which a host cannot
    // compensate. One extra sample makes it even: a section of 401 would report 402.
    EXPECT_EQ (section + pad, dsp.getLatencySamples());
    // The padding stage exists only when there is something to pad, so callers have to expect a
    // null pointer both at the host rate and for an even HQ section.
    EXPECT_EQ (pad != 0, dsp.getLatencySanitizer() != nullptr);
    if (b.factor >= 2)
    {
        EXPECT_EQ (0u, dsp.getLatencySamples() % 2);
    }
}

// In the HQ rows the true-peak factor is half the saturation factor, and both shrink as the rate
// grows: 88.2 kHz · 16, 176.4 kHz · 8 and 352.8 kHz · 4 all reach 1411.2 kHz.
INSTANTIATE_TEST_SUITE_P (
    Rates, Construction,
    ::testing::Values (
        // Host rate.
        BuildCase { 44100, 0, 1, 1, 1024, 4096, 5, 45 }, BuildCase { 48000, 0, 1, 1, 1024, 4096, 5, 48 },
        BuildCase { 96000, 0, 1, 1, 2048, 8192, 10, 96 },
        // HQ Mode at 44.1, 48, 88.2 and 96 kHz.
        BuildCase { 88200, 2, 16, 8, 2048, 8192, 9, 89 }, BuildCase { 96000, 2, 16, 8, 2048, 8192, 10, 96 },
        BuildCase { 176400, 2, 8, 4, 4096, 16384, 18, 177 }, BuildCase { 192000, 2, 8, 4, 4096, 16384, 20, 192 },
        // 264.6 kHz counts as 2 × 88.2 kHz, 352.8 kHz as 4 ×.
        BuildCase { 264600, 2, 8, 4, 8192, 32768, 27, 265 }, BuildCase { 352800, 2, 4, 2, 8192, 32768, 36, 353 }));

TEST (Construction, ReportsTheLatencyTheProductStates)
{
    // Plain numbers rather than lookaheadOf, so a mistake shared by that helper and the DSP would
    // still show. They equal the lookahead alone, so the saturation stage must add no latency at
    // the host rate.
    EXPECT_EQ (177u, Rig ({ .rate = 44100 }).dsp->getLatencySamples());
    EXPECT_EQ (192u, Rig ({ .rate = 48000 }).dsp->getLatencySamples());
}

TEST (Construction, StartsFromTheTableDefaults)
{
    Rig rig ({});
    const auto& table = MRV0067::parameterShortInfos;
    for (unsigned i = 0; i < MRV0067Param::kParameterCount; ++i)
    {
        EXPECT_EQ (table[i].defaultValue, rig.dsp->getParameterState (i).value) << i;
        // No block has run yet, so every parameter still has to be marked as changed, including
        // those left at their defaults.
        EXPECT_TRUE (rig.dsp->getParameterState (i).changed) << i;
    }
    EXPECT_EQ (40u, rig.dsp->getParameterCount());
    EXPECT_EQ (4u, rig.dsp->getMeterMessaging()->getMeterIdCount());
    EXPECT_EQ (1u, rig.dsp->getHostMeterValues().size());
    // The first block selects a mode; until then there is none.
    EXPECT_EQ (nullptr, rig.dsp->currentMode());
    rig.block (64);
    // Compares addresses, not contents: currentMode has to point at the table's own entry, and a
    // copy with equal values would fail.
    EXPECT_EQ (&softClipModes[0].get(), rig.dsp->currentMode());
}

// The indices the DSP and the DSP host name point at the rows they mean,
// checked by short code.
TEST (Construction, HostParametersNameTheirRows)
{
    const auto& table = MRV0067::parameterShortInfos;
    // Looks the row up by its code and compares positions, so a row inserted into the table
    // without moving the constants is caught here.
    auto names = [&] (unsigned index, const char* code) { return findShortCode (table, code) == (std::int32_t) index; };
    const auto& host = kSoftClipHostParameters;
    EXPECT_TRUE (names (host.power, "power"));
    EXPECT_TRUE (names (host.inputGain, "ppig"));
    EXPECT_TRUE (names (host.outputGain, "ppog"));
    EXPECT_TRUE (names (host.resetMeters, "rstm"));
    EXPECT_TRUE (names (host.hq, "hq"));
    const char* gated[] = { "scll", "sclsg", "lfela", "lfelt", "ctrla", "ctrlt" };
    // Has to stop the test on failure, because the loop below reads six entries. The order counts
    // too: each gate is compared with the code at the same place in gated.
    ASSERT_EQ (6u, host.linkGates.size());
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_TRUE (names (host.linkGates[k].index, gated[k])) << gated[k];
    EXPECT_TRUE (names (MRV0067Param::kEmphasisFilterOnOff, "emfoo"));
    EXPECT_TRUE (names (MRV0067Param::kEmphasisBlend, "emb"));
}

// ---- Channel groups --------------------------------------------------------------------

struct GroupCase
{
    const char* name;
    unsigned channels;
    // One type code per channel, in channel order. The two lists below hold zero-based channel
    // positions, not type codes: in the 5.1 row type 3 sits at position 2, so centre is { 2 }.
    std::vector<int> types;
    std::vector<unsigned> centre;
    std::vector<unsigned> lfe;
};

TEST (ChannelGroups, CentreAndLfeChannelsGetTheirTrimsAndLimiterSets)
{
    const GroupCase cases[] = {
        { "mono", 1, { 3 }, { 0 }, {} }, // a lone centre channel is a centre channel
        { "stereo", 2, { 1, 2 }, {}, {} },
        { "LCR", 3, { 1, 2, 3 }, { 2 }, {} },
        { "5.1", 6, { 1, 2, 3, 4, 5, 6 }, { 2 }, { 3 } },
        { "7.1", 8, { 1, 2, 3, 4, 5, 6, 10, 11 }, { 2 }, { 3 } },
        { "top centres", 5, { 1, 2, 14, 17, 4 }, { 2, 3 }, { 4 } },
        { "LFE2 is no LFE", 3, { 1, 2, 19 }, {}, {} },
    };
    for (const GroupCase& g : cases)
    {
        SCOPED_TRACE (g.name);
        Rig rig ({ .inputs = g.channels, .outputs = g.channels }, g.types);
        const MRV0067DSP& dsp = *rig.dsp;
        EXPECT_EQ (g.centre, dsp.centreChannels());
        EXPECT_EQ (g.lfe, dsp.lfeChannels());
        EXPECT_EQ (! g.centre.empty(), dsp.centreLinkGain() != nullptr);
        EXPECT_EQ (! g.lfe.empty(), dsp.lfeLinkGain() != nullptr);
        // Depends on the channel count alone, unlike the centre and LFE gains, which exist only
        // when a channel of that type is present.
        EXPECT_EQ (g.channels == 2, dsp.stereoLinkGain() != nullptr);
        EXPECT_EQ (std::unordered_set<int> (g.centre.begin(), g.centre.end()), dsp.clipper().getCentreSet());
        EXPECT_EQ (std::unordered_set<int> (g.lfe.begin(), g.lfe.end()), dsp.clipper().getLfeSet());
    }
}

TEST (ChannelGroups, LinkAmountsReachTheLimiterOnlyWhereTheGroupExists)
{
    for (const bool surround : { false, true })
    {
        // With no types given, Rig passes 0 for all six channels, so neither group exists although
        // the channel count is the same in both passes.
        Rig rig ({ .inputs = 6, .outputs = 6 }, surround ? std::vector<int> { 1, 2, 3, 4, 5, 6 } : std::vector<int> {});
        rig.set (MRV0067Param::kCenterLinkAmount, 40.0f);
        rig.set (MRV0067Param::kLfeLinkAmount, 70.0f);
        rig.block (64);
        // 40 % arrives as 0.4 when there is a centre channel. Without one the limiter has to stay
        // at 1.0, whatever the parameter says; the LFE amount follows the same rule.
        EXPECT_DOUBLE_EQ (surround ? 0.4 : 1.0, rig.dsp->clipper().getCentreLinkAmount());
        EXPECT_DOUBLE_EQ (surround ? 0.7 : 1.0, rig.dsp->clipper().getLfeLinkAmount());
    }
}

// ---- Parameter mappings -----------------------------------------------------------------

TEST (Mappings, DriveGoesFromMinus80ToPlus40DecibelsThroughZeroAtAbout131Percent)
{
    struct Row
    {
        double drive, position, decibels;
    };
    // Position from the definition: 0.55 % per % to 100 %, 1.45 % above.
    auto position = [] (LD d) { return (d <= 100 ? 0.55L * d : 55.0L + 1.45L * (d - 100)) / 100.0L - 1.0L; };
    // The lower slope reaches 55 at 100 %, and the 45 still missing at 1.45 per percent take
    // another 31.03 %.
    const LD zero = 100.0L + 45.0L / 1.45L; // 131.03 %
    // The decibels follow from the position with 80 dB per unit below zero and 40 dB per unit
    // above. At 150 % the position is (55 + 72.5) / 100 − 1 = 0.275, which gives 11 dB; at 50 % it
    // is −0.725, which gives −58 dB.
    const Row rows[] = {
        { 0, -1, -80 },          { 100, -0.45, -36 }, { 200, 1, 40 },
        { (double) zero, 0, 0 }, { 50, -0.725, -58 }, { 150, 0.275, 11 },
    };
    for (const Row& r : rows)
    {
        EXPECT_NEAR (r.position, MRV0067DSP::drivePosition (r.drive), 1e-12) << r.drive;
        EXPECT_NEAR ((double) position (r.drive), MRV0067DSP::drivePosition (r.drive), 1e-14) << r.drive;
        EXPECT_NEAR (r.decibels, MRV0067DSP::driveGainDb (r.drive), 1e-10) << r.drive;
    }
    EXPECT_NEAR (131.03, (double) zero, 0.005);
    // Brackets the zero crossing closely: 131.0 % lies at about −0.04 dB and 131.1 % at about
    // +0.04 dB.
    EXPECT_LT (MRV0067DSP::driveGainDb (131.0), 0.0);
    EXPECT_GT (MRV0067DSP::driveGainDb (131.1), 0.0);
}

TEST (Mappings, ShapedMixIsARaisedCosine)
{
    for (double mix : { 0.0, 10.0, 25.0, 50.0, 75.0, 99.0, 100.0 })
    {
        const LD expected = (1.0L - std::cos (std::numbers::pi_v<LD> * mix / 100.0L)) / 2.0L;
        EXPECT_NEAR ((double) expected, MRV0067DSP::shapedMix (mix), 1e-15) << mix;
    }
    // The ends have to be exact, not merely close: at mix 0 nothing of the processed signal may be
    // added, and at 100 nothing of the dry one may remain.
    EXPECT_EQ (0.0, MRV0067DSP::shapedMix (0.0));
    EXPECT_EQ (1.0, MRV0067DSP::shapedMix (100.0));
}

TEST (Mappings, SlewCornerIs20kHzTimes1000ToTheMinusAmount)
{
    struct Row
    {
        double slew, amount;
    };
    // Above 100 % the amount is (slew − 100) / 100, rounded to three decimals: 100.06 gives 0.0006
    // and so 0.001, while 199.97 gives 0.9997 and so 1.
    const Row rows[] = {
        { 0, 0 },          { 50, 0 },    { 100, 0 },    { 100.04, 0 }, // below 0.0005 rounds to none
        { 100.06, 0.001 }, { 150, 0.5 }, { 175, 0.75 }, { 199.97, 1 }, { 200, 1 },
    };
    for (const Row& r : rows)
    {
        const double q = MRV0067DSP::slewAmount (r.slew);
        EXPECT_NEAR (r.amount, q, 1e-12) << r.slew;
        const LD corner = 20000.0L * std::pow (1000.0L, -(LD) q);
        // Compared as a quotient because the corner spans 20 Hz to 20 kHz, where one absolute
        // tolerance would be too loose at one end or too strict at the other.
        EXPECT_NEAR (1.0, MRV0067DSP::slewFrequency (q) / (double) corner, 1e-13) << r.slew;
    }
    EXPECT_NEAR (632.4555, MRV0067DSP::slewFrequency (MRV0067DSP::slewAmount (150)), 5e-5);
    EXPECT_NEAR (20.0, MRV0067DSP::slewFrequency (1.0), 1e-9);
    EXPECT_NEAR (20000.0, MRV0067DSP::slewFrequency (0.0), 1e-9);
}

TEST (Mappings, SaturationShelfCutsUpTo18Decibels)
{
    EXPECT_EQ (18.0f, MRV0067DSP::saturationShelfCutDb (0.0f));
    EXPECT_EQ (9.0f, MRV0067DSP::saturationShelfCutDb (50.0f));
    EXPECT_EQ (0.0f, MRV0067DSP::saturationShelfCutDb (100.0f));
    // The cut is 18 · (1 − slew / 100) and stops at 0. Without that stop, 200 % would give −18, a
    // boost.
    EXPECT_EQ (0.0f, MRV0067DSP::saturationShelfCutDb (200.0f));
}

// The saturation slew, per sample against the definition in long double.
TEST (Slew, FollowsTheGainWithARateThatDependsOnTheRatio)
{
    const double rate = 48000.0;
    for (const double slew : { 101.0, 150.0, 200.0 })
    {
        const double frequency = MRV0067DSP::slewFrequency (MRV0067DSP::slewAmount (slew));
        // Gains with rises, deep falls, a zero and a negative dip.
        std::vector<double> g (600);
        for (std::size_t i = 0; i < g.size(); ++i)
            g[i] = i < 100   ? 1.0
                   : i < 200 ? 0.2
                   : i < 300 ? 0.9
                   : i < 320 ? 0.0
                   : i < 330 ? -0.1
                             : 0.5 + 0.4 * std::sin (0.03 * (double) i);
        // slewClipGain works in place, so g is kept unchanged as the input for the reference loop.
        std::vector<double> out = g;
        double state = 1.0;
        MRV0067DSP::slewClipGain (out.data(), (unsigned) out.size(), state, frequency, rate);

        LD s = 1.0L;
        for (std::size_t i = 0; i < g.size(); ++i)
        {
            const LD x = g[i];
            const LD ratio = x / s;
            LD k = 0;
            if (ratio > 0)
            {
                // A smaller w means a smaller k and a faster move, so larger jumps are followed
                // faster. A rise to four times the state gives w = 0.25, a fall to a quarter gives
                // w = 0.5. A ratio of zero or below leaves k at 0, and the output jumps straight
                // to x.
                const LD w = ratio > 1 ? 1 / ratio : std::sqrt (ratio);
                k = std::exp (-std::log (20.0L) * (LD) frequency / (w * (LD) rate));
            }
            const LD y = x + (s - x) * k;
            // Only the state is floored. The output keeps y, so the zero and the −0.1 pass through
            // unchanged, while the next sample divides by the floored state.
            s = std::max (y, (LD) MRV0067DSP::kGainFloor);
            ASSERT_NEAR ((double) y, out[i], 1e-12) << slew << " % sample " << i;
        }
        EXPECT_NEAR ((double) s, state, 1e-12);
    }
}

// ---- The clip curve through the DSP --------------------------------------------------------

TEST (ClipCurve, EveryModeHasASmallSignalGainOfOne)
{
    Rig rig ({});
    for (unsigned m = 0; m < 4; ++m)
    {
        const auto state = MRVSoftClip::curveStateOf (softClipModes[m]);
        // A gain taken as output over input is 0 / 0 at x = 0. Both signed zeros must still give
        // 1, and a NaN would fail the comparison.
        const double x[] = { 0.0, -0.0, 1e-9, -1e-9, 1e-7, -1e-7 };
        double g[6];
        rig.dsp->computeClipGain (x, g, 6, state);
        for (double v : g)
            EXPECT_NEAR (1.0, v, 2e-6) << "mode " << m;
        EXPECT_NEAR (1.0, (double) softclip_test::smallSignalGain (state), 2e-6) << "mode " << m;
    }
}

TEST (ClipCurve, DetroitIsAsymmetric)
{
    Rig rig ({});
    const auto detroit = MRVSoftClip::curveStateOf (softClipModes[2]);
    // The negative half is raised slightly, to about −0.521, while the positive half is pressed
    // down to about 0.354. The rounded figures pin the curve itself, the reference below its
    // precision.
    const double x[] = { -0.5, 0.5 };
    double g[2];
    rig.dsp->computeClipGain (x, g, 2, detroit);
    EXPECT_NEAR (1.0421, g[0], 5e-5);
    EXPECT_NEAR (0.7075, g[1], 5e-5);
    EXPECT_NEAR ((double) softclip_test::clipGain (detroit, -0.5L), g[0], 1e-13);
    EXPECT_NEAR ((double) softclip_test::clipGain (detroit, 0.5L), g[1], 1e-13);
}

// ---- Settings that reach the stages ---------------------------------------------------------

TEST (Settings, AutoGainCompAt200PercentDriveLiftsSixDecibels)
{
    Rig rig ({});
    rig.set (MRV0067Param::kSoftClipDrive, 200.0f);
    rig.block (64);
    const auto& limiter = rig.dsp->clipper();
    // The knee formula in the hybrid-link test, 5 · d^2.78 + 1 dB, reaches 6 dB at full drive, d =
    // 1.
    const double sixDb = std::pow (10.0, 6.0 / 20.0);
    EXPECT_NEAR (1.0, limiter.detectTrim().getOutput(), 1e-12); // trim 0 dB
    EXPECT_NEAR (sixDb, limiter.kneeDrive().getOutput(), 1e-12);
    EXPECT_NEAR (sixDb, limiter.makeupTrim().getOutput(), 1e-12); // at mix 100 %, exponent 1
    EXPECT_NEAR (100.0, rig.dsp->driveGain().getOutput(), 1e-9);  // +40 dB
    EXPECT_EQ (MRV0067DSP::kAutoGainCompExponent, rig.dsp->gainCompExponent().getOutput());

    // Manual: the trim takes the knee away and nothing is made up.
    rig.set (MRV0067Param::kGainComp, 1.0f);
    // A change after the first block glides, so 40 · 512 = 20480 frames, about 0.43 s, pass before
    // the settled values are read.
    for (int b = 0; b < 40; ++b)
        rig.block (512);
    EXPECT_NEAR (1.0 / sixDb, limiter.detectTrim().getOutput(), 1e-12);
    EXPECT_NEAR (1.0, limiter.makeupTrim().getOutput(), 1e-12);
    EXPECT_EQ (0.0, rig.dsp->gainCompExponent().getOutput());
}

TEST (Settings, SlewPercentSetsTheCornerAndTheShelf)
{
    Rig rig ({});
    rig.set (MRV0067Param::kSatSlew, 150.0f);
    rig.block (64);
    EXPECT_NEAR (632.4555, rig.dsp->getSlewFrequency(), 5e-5);
    EXPECT_EQ (0.5, rig.dsp->getSlewAmount());
    EXPECT_EQ (0u, rig.dsp->shelfBank()[0].getNumStaged()); // no shelf from 100 % on

    // 0 %: −18 dB below 80 Hz and +6 dB overall, so −12 dB at DC and +6 dB
    // at Nyquist, from the staged sections' own transfer function.
    rig.set (MRV0067Param::kSatSlew, 0.0f);
    rig.block (64);
    EXPECT_EQ (0.0, rig.dsp->getSlewAmount());
    for (unsigned c = 0; c < 2; ++c)
    {
        const auto& bank = rig.dsp->shelfBank()[c];
        // Has to stop the test on failure, as the loop reads ten coefficients, five for each of
        // two sections.
        ASSERT_EQ (2u, bank.getNumStaged());
        LD dc = 1, nyquist = 1;
        for (unsigned s = 0; s < 2; ++s)
        {
            const double* k = bank.getStaged() + 5 * s; // b0 b1 b2 a1 a2
            // At DC z is 1, so the coefficients simply add up; at Nyquist z is −1, which flips the
            // sign of b1 and a1. a0 is taken as 1, and the sections multiply because they run in
            // series.
            dc *= ((LD) k[0] + k[1] + k[2]) / (1.0L + k[3] + k[4]);
            nyquist *= ((LD) k[0] - k[1] + k[2]) / (1.0L - k[3] + k[4]);
        }
        EXPECT_NEAR (-12.0, (double) (20 * std::log10 (std::fabs (dc))), 1e-9);
        EXPECT_NEAR (6.0, (double) (20 * std::log10 (std::fabs (nyquist))), 0.01);
    }
}

// Hybrid linking on stereo: a channel whose shaped envelope lies a factor
// ρ = 2 below the other's is raised by 2^(log4 2) = √2, not to the louder
// one; the louder channel keeps its own. Saturation off, so the limiter
// hears the input itself (times its trim).
TEST (Settings, HybridLinkRaisesAChannelTwiceAsQuietBySquareRootOfTwo)
{
    // Builds a new rig for each call, so no envelope or link state carries over from one link mode
    // to the next.
    auto settle = [] (int link, double quiet) {
        Rig rig ({});
        rig.set (MRV0067Param::kSaturationOnOff, 0.0f);
        rig.set (MRV0067Param::kLimiterLink, (float) link);
        const auto loud = sine (1000.0, 0.5, 48000, 48000);
        auto soft = loud;
        for (auto& v : soft)
            v *= quiet;
        rig.run ({ loud, soft });
        const auto& e = rig.dsp->clipper().getEnvelope();
        return std::pair<double, double> { e.getChannel (0)[511], e.getChannel (1)[511] };
    };

    // The input level whose shaped envelope is half the loud channel's:
    // shaping maps E to E^((10^(−7.5/20) / (E G))^0.25), E the trimmed level
    // (drive 100 %, Gain Comp Auto: trim 10^(−0.5/20), knee value
    // 10^((5 · 0.5^2.78 + 1)/20)).
    const LD trim = std::pow (10.0L, -0.5L / 20), knee = std::pow (10.0L, (5 * std::pow (0.5L, 2.78L) + 1) / 20);
    auto shaped = [&] (LD amplitude) { return test_limiter::shapedEnvelope (amplitude * trim, knee); };
    LD lo = 1e-4L, hi = 0.5L;
    // Bisection, which relies on shaped rising with amplitude: lo stays below half the loud
    // envelope and hi at or above it. 200 halvings exhaust the precision of long double.
    for (int i = 0; i < 200; ++i)
    {
        const LD mid = (lo + hi) / 2;
        (shaped (mid) < shaped (0.5L) / 2 ? lo : hi) = mid;
    }
    // settle scales the loud sine, whose amplitude is 0.5, so the level found is turned into a
    // factor of it.
    const double quiet = (double) (lo / 0.5L);

    const auto off = settle (0, quiet);
    const auto hybrid = settle (1, quiet);
    EXPECT_NEAR (2.0, off.first / off.second, 0.01);        // ρ
    EXPECT_NEAR (1.0, hybrid.first / off.first, 1e-3);      // the louder channel keeps its own
    EXPECT_NEAR (1.414, hybrid.second / off.second, 0.005); // f = 2^(log4 2)
    // And for the ρ it met: f = ρ^(log4 ρ) = exp(ln 4 · (ln ρ / ln 4)²).
    const LD rho = off.first / off.second, ln4 = std::log (4.0L);
    // Uses the ratio actually measured rather than the nominal 2, which allows a tolerance ten
    // times tighter than the check above. For ρ = 2 it gives exp(1.386 · 0.25) = 1.414.
    EXPECT_NEAR ((double) std::exp (ln4 * std::pow (std::log (rho) / ln4, 2)), hybrid.second / off.second, 5e-4);
    const auto full = settle (2, quiet);
    EXPECT_NEAR (1.0, full.second / full.first, 1e-3); // Full: both at the louder one
}

TEST (Settings, ModeSelectsItsBandsAndOutOfRangeValuesBypass)
{
    Rig rig ({});
    // Indexed by mode, so reordering the mode table means reordering both lists.
    const unsigned expectedEmphasis[] = { 2, 2, 1, 3 }, expectedGain[] = { 0, 0, 2, 1 };
    for (unsigned m = 0; m < 4; ++m)
    {
        rig.set (MRV0067Param::kSoftClipMode, (float) m);
        rig.block (64);
        EXPECT_EQ (&softClipModes[m].get(), rig.dsp->currentMode());
        EXPECT_EQ (expectedEmphasis[m], rig.dsp->emphasisBank()[1].getNumStaged()) << m;
        EXPECT_EQ (expectedGain[m], rig.dsp->deEmphasisBank()[1].getNumStaged()) << m;
    }
    // Only 0 to 3 select an entry of the table. Anything beyond has to fall back to the default
    // mode, with no emphasis bands, instead of reading past the end.
    rig.set (MRV0067Param::kSoftClipMode, 7.0f);
    rig.block (64);
    EXPECT_EQ (&defaultSoftClipMode, rig.dsp->currentMode());
    EXPECT_EQ (0u, rig.dsp->emphasisBank()[0].getNumStaged());
}

TEST (Settings, LimiterLinkAndSlew)
{
    Rig rig ({});
    rig.block (64);
    EXPECT_EQ (MRV0067DirivezuvuClipper::linkHybrid, rig.dsp->clipper().getLinkMode()); // the default
    // Hybrid comes last because it is already the default: starting with Off makes every step a
    // real change, including the one back.
    const std::pair<float, int> links[] = { { 0.0f, MRV0067DirivezuvuClipper::linkOff },
                                            { 2.0f, MRV0067DirivezuvuClipper::linkFull },
                                            { 1.0f, MRV0067DirivezuvuClipper::linkHybrid } };
    for (const auto& [value, mode] : links)
    {
        rig.set (MRV0067Param::kLimiterLink, value);
        rig.block (64);
        EXPECT_EQ (mode, rig.dsp->clipper().getLinkMode()) << value;
    }
    for (const float slew : { 0.0f, 100.0f, 200.0f })
    {
        rig.set (MRV0067Param::kLimiterSlew, slew);
        rig.block (64);
        const LD y = 2.0L * slew / 200.0L - 1.0L;
        // Both branches meet at 1 for y = 0, since (1 − 0.0625) · 16 / 15 = 1. The ends are 0 at 0
        // % and 39 + 1 = 40 at 200 %.
        const LD expected = y >= 0 ? 39 * y * y * y + 1 : (std::pow (2.0L, 4 * y) - 0.0625L) * 16.0L / 15.0L;
        EXPECT_NEAR ((double) expected, rig.dsp->clipper().getReleaseSlew(), 1e-12) << slew;
    }
}

} // namespace
