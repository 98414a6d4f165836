/*
 * Checks designBiquad, which fills a buffer with filter sections and returns how many it wrote. A
 * table pairs arguments for types 0 to 12 with the expected section count and a closure giving the
 * analog prototype's response, and one test compares both responses over a frequency grid. The
 * remaining tests pin down details: coefficients shared between types, the effect of gain at the
 * cutoff, where inversion puts its sign, and that a refused design returns 0 and leaves the buffer
 * as it was.
 */
#include "dsp/filters/MRVBiquadDesign.h"

#include "tests/dsp/filters/BiquadReference.h"

#include <gtest/gtest.h>

#include <string>

using namespace biquad_reference;

namespace
{

// The clamp that the Butterworth, shelf and peaking designs apply.
long double clamp99 (long double f, long double fs) { return std::min (f, 0.99L * fs / 2.0L); }

// Rows are filled by position, and the five doubles sit side by side, so reordering them would
// still compile while changing what each row tests.
struct DesignRow
{
    std::string name;
    int type;
    // The shelf types take their slope through q. Types 4 to 12 are given order 0 and still expect
    // one section, so order matters to types 0 to 3 alone.
    double fs, f, gainDb, q, order;
    unsigned sections;
    // The analog prototype at digital frequency x.
    std::function<C (long double x)> reference;
};

std::vector<DesignRow> designRows()
{
    std::vector<DesignRow> rows;
    auto butterworth = [&] (bool high, double fs, double f, unsigned n) {
        const long double fc = clamp99 (f, fs);
        // Captures by copy because the closure is stored in a row and runs after this function has
        // returned.
        return [=] (long double x) {
            const C s = prewarped (x, fc, fs);
            return high ? butterworthHighPass (n, s) : butterworthLowPass (n, s);
        };
    };
    for (unsigned n = 1; n <= 8; ++n)
    {
        // Each pair of poles takes one section and an odd order adds a first-order one: order 5
        // gives 5 / 2 + 5 % 2 = 3.
        rows.push_back ({ "BW LP order " + std::to_string (n), 0, 48000, 1000, 0, 0.7, (double) n, n / 2 + n % 2,
                          butterworth (false, 48000, 1000, n) });
        // The extra 0.9 checks that a fractional order is cut down, not rounded: 3.9 must still
        // give the order-3 response in 2 sections.
        rows.push_back ({ "BW HP order " + std::to_string (n), 1, 44100, 250, 0, 0.7, n + 0.9, n / 2 + n % 2,
                          butterworth (true, 44100, 250, n) });
    }
    // Above 0.99 of Nyquist the Butterworth types design at the clamp.
    rows.push_back ({ "BW HP clamped", 1, 48000, 23900, 0, 0.7, 3, 2, butterworth (true, 48000, 23900, 3) });
    // 30000 Hz is above Nyquist itself; the reference uses min(30000, 0.99 * 24000) = 23760 Hz.
    rows.push_back ({ "BW LP clamped", 0, 48000, 30000, 0, 0.7, 2, 1, butterworth (false, 48000, 30000, 2) });

    // Linkwitz-Riley: the Butterworth of half the order, squared.
    for (unsigned n : { 4u, 6u, 8u })
        for (bool high : { false, true })
        {
            auto bw = butterworth (high, 48000, 2000, n / 2);
            // Twice the section count of the half-order Butterworth: order 6 squares an order-3
            // design of 2 sections, so 2 * (1 + 1) = 4.
            rows.push_back ({ std::string (high ? "LR HP " : "LR LP ") + std::to_string (n), high ? 3 : 2, 48000, 2000,
                              0, 0.7, (double) n, 2 * (n / 4 + (n / 2) % 2),
                              [=] (long double x) { return bw (x) * bw (x); } });
        }
    // Order 2 is one section of Q 0.5 at the frequency as given.
    rows.push_back ({ "LR LP 2", 2, 48000, 23900, 0, 0.7, 2, 1, [] (long double x) {
                         // With Q 0.5 the denominator s² + 2s + 1 factors into (s + 1)², so
                         // squaring the first-order response gives the expected curve. The 23900
                         // Hz stays above the 23760 Hz clamp on purpose.
                         const C h = butterworthLowPass (1, prewarped (x, 23900, 48000));
                         return h * h;
                     } });
    rows.push_back ({ "LR HP 2", 3, 48000, 3000, 0, 0.7, 2, 1, [] (long double x) {
                         const C h = butterworthHighPass (1, prewarped (x, 3000, 48000));
                         return h * h;
                     } });

    for (double g : { -12.0, 6.0, 18.0 })
        for (double slope : { 0.5, 1.0, 40.0 })
        {
            // Slope 40 lies beyond the limit for every gain here.
            const long double S = slope;
            const std::string tag = " G " + std::to_string ((int) g) + " S " + std::to_string (slope);
            rows.push_back ({ "low shelf" + tag, 4, 48000, 300, g, slope, 0, 1,
                              [=] (long double x) { return lowShelf (g, S, prewarped (x, 300, 48000)); } });
            // At 44100 Hz the clamp is 21829.5 Hz, so this row also exercises it, unlike the low
            // shelf at 300 Hz.
            rows.push_back ({ "high shelf" + tag, 5, 44100, 22000, g, slope, 0, 1, [=] (long double x) {
                                 return highShelf (g, S, prewarped (x, clamp99 (22000, 44100), 44100));
                             } });
        }
    // A flat shelf still has to report one section; the reference is exactly 1 at any frequency.
    rows.push_back ({ "low shelf 0 dB", 4, 48000, 300, 0, 1, 0, 1, [] (long double) { return C (1.0L); } });
    rows.push_back ({ "high shelf 0 dB", 5, 48000, 300, 0, 1, 0, 1, [] (long double) { return C (1.0L); } });

    for (double g : { -15.0, 0.0, 9.5 })
        rows.push_back ({ "peak G " + std::to_string (g), 6, 48000, 2500, g, 2.5, 0, 1,
                          [=] (long double x) { return peaking (g, 2.5, prewarped (x, 2500, 48000)); } });
    rows.push_back ({ "peak clamped", 6, 48000, 40000, 6, 0.7, 0, 1,
                      [] (long double x) { return peaking (6, 0.7, prewarped (x, clamp99 (40000, 48000), 48000)); } });

    // This type takes the frequency unclamped, and its gain is a plain factor on the whole
    // response: -6 dB is about 0.501.
    rows.push_back ({ "band-pass with gain", 7, 48000, 23900, -6, 4, 0, 1, [] (long double x) {
                         return std::exp (-6.0L * std::log (10.0L) / 20.0L) * bandPass (4, prewarped (x, 23900, 48000));
                     } });
    // The all-pass maps frequencies without prewarping: s = j·tan(πf/fs)·fs/(π·f0).
    rows.push_back ({ "first-order all-pass", 8, 48000, 1000, 0, 0.7, 0, 1, [] (long double x) {
                         // For imaginary s the magnitude of (s - 1) / (s + 1) is 1, so the phase
                         // carries the test. Without prewarping, the 90 degree point lands where s
                         // = j, near 998.6 Hz instead of 1000 Hz.
                         const C s (0.0L, std::tan (kPi * x / 48000.0L) * 48000.0L / (kPi * 1000.0L));
                         return (s - 1.0L) / (s + 1.0L);
                     } });
    rows.push_back (
        { "gain", 9, 48000, 1000, -7.5, 0.7, 0, 1, [] (long double) { return C (std::pow (10.0L, -7.5L / 20.0L)); } });
    rows.push_back ({ "low-pass", 10, 48000, 23900, 0, 3, 0, 1,
                      [] (long double x) { return lowPass (3, prewarped (x, 23900, 48000)); } });
    rows.push_back ({ "high-pass", 11, 96000, 40, 0, 0.6, 0, 1,
                      [] (long double x) { return highPass (0.6, prewarped (x, 40, 96000)); } });
    rows.push_back ({ "notch", 12, 48000, 5000, 0, 1.5, 0, 1,
                      [] (long double x) { return notch (1.5, prewarped (x, 5000, 48000)); } });
    return rows;
}

} // namespace

// Magnitude and phase of every type on a grid from 10 Hz to just below
// Nyquist, against the analog prototype through the bilinear transform.
TEST (DesignBiquad, EveryTypeMatchesItsTextbookPrototype)
{
    for (const auto& row : designRows())
    {
        SCOPED_TRACE (row.name);
        std::vector<MRVBiquadSection> out (12);
        const unsigned count = designBiquad (out, row.type, false, row.fs, row.f, row.gainDb, row.q, row.order);
        // Must stop the test on a mismatch, since count decides how many records are read below.
        ASSERT_EQ (row.sections, count);

        for (long double x : logGrid (10.0L, 0.499L * row.fs, 47))
        {
            const C ref = row.reference (x), got = sectionsResponse (out.data(), count, x, row.fs);
            SCOPED_TRACE (testing::Message() << (double) x << " Hz, reference " << (double) dB (ref) << " dB");
            // Deep in a stop band, rounding swamps any relative comparison: the order-8 low-pass
            // at 1 kHz is down to about 3e-30 at 0.499 of the rate. There the result only has to
            // be tiny as well.
            if (std::abs (ref) < 1e-12L)
            {
                EXPECT_LT (std::abs (got), 1e-10L);
                continue;
            }
            EXPECT_NEAR (0.0, (double) (dB (got) - dB (ref)), 1e-6);
            // Taking the angle of the quotient avoids a false 2π difference when the two phases
            // lie on either side of ±π.
            EXPECT_NEAR (0.0, (double) std::arg (got / ref), 1e-7);
        }
    }
}

TEST (DesignBiquad, ButterworthCutoffAndSectionShapes)
{
    std::vector<MRVBiquadSection> out (4);
    ASSERT_EQ (2u, designBiquad (out, 0, false, 48000, 1000, 0, 0.7, 4));
    // A Butterworth response is 1/√2 at its cutoff for any order, which is -3.0103 dB.
    EXPECT_NEAR (-3.0103, (double) dB (sectionsResponse (out.data(), 2, 1000, 48000)), 5e-5);

    // Odd orders end in one first-order section.
    ASSERT_EQ (3u, designBiquad (out, 0, false, 48000, 1000, 0, 0.7, 5));
    // Values 2 and 5 are the second-order terms of numerator and denominator. Both being zero
    // makes a section first-order, and that section comes last.
    EXPECT_NE (0.0, out[1][2]);
    EXPECT_EQ (0.0, out[2][2]);
    EXPECT_EQ (0.0, out[2][5]);

    // LR4 is the Butterworth order-2 section twice; LR2 is the Q 0.5 low-pass.
    std::vector<MRVBiquadSection> bw (4);
    ASSERT_EQ (2u, designBiquad (out, 2, false, 48000, 1000, 0, 0.7, 4));
    ASSERT_EQ (1u, designBiquad (bw, 0, false, 48000, 1000, 0, 0.7, 2));
    // Compared exactly, not within a tolerance, so both types must arrive at identical
    // coefficients.
    EXPECT_EQ (bw[0], out[0]);
    EXPECT_EQ (bw[0], out[1]);
    ASSERT_EQ (1u, designBiquad (out, 2, false, 48000, 1000, 0, 0.7, 2));
    ASSERT_EQ (1u, designBiquad (bw, 10, false, 48000, 1000, 0, 0.5, 0));
    EXPECT_EQ (bw[0], out[0]);
}

// The gain of the Butterworth types lifts the cutoff by gain·20·log10(2)/6 dB
// (for every order from 2) and leaves DC (low-pass) or Nyquist (high-pass) at 0 dB.
TEST (DesignBiquad, ButterworthGainActsAsResonance)
{
    // A gain of 6 doubles the amplitude exactly, so each unit is worth 6.0206 / 6 = 1.0034 dB; a
    // gain of 12 lifts the cutoff by 12.041 dB, a factor of 4.
    const long double lift = 20.0L * std::log10 (2.0L) / 6.0L;
    for (int type : { 0, 1 })
        for (double order : { 2.0, 3.0, 4.0, 7.0, 8.0 })
            for (double g : { -6.0, 3.0, 12.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " order " << order << " G " << g);
                std::vector<MRVBiquadSection> plain (5), resonant (5);
                const unsigned n = designBiquad (plain, type, false, 48000, 2000, 0, 0.7, order);
                ASSERT_EQ (n, designBiquad (resonant, type, false, 48000, 2000, g, 0.7, order));
                // Subtracting the plain design removes the -3.01 dB it already has at the cutoff,
                // leaving just the lift.
                const long double atCutoff = dB (sectionsResponse (resonant.data(), n, 2000, 48000))
                                             - dB (sectionsResponse (plain.data(), n, 2000, 48000));
                EXPECT_NEAR ((double) (g * lift), (double) atCutoff, 1e-9);
                const long double far = type == 0 ? 0.0L : 24000.0L;
                EXPECT_NEAR (0.0, (double) dB (sectionsResponse (resonant.data(), n, far, 48000)), 1e-9);
            }
}

TEST (DesignBiquad, InvertNegatesOnlyTheFirstNumerator)
{
    struct Row
    {
        int type;
        double order;
    };
    // Covers cascades of 3 and 4 sections as well as single ones. With 4 sections, negating every
    // numerator would cancel out and invert nothing.
    for (const Row r : { Row { 0, 5 }, Row { 3, 8 }, Row { 6, 0 }, Row { 8, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "type " << r.type);
        std::vector<MRVBiquadSection> plain (8), inverted (8);
        const unsigned n = designBiquad (plain, r.type, false, 48000, 700, 4, 0.9, r.order);
        ASSERT_EQ (n, designBiquad (inverted, r.type, true, 48000, 700, 4, 0.9, r.order));
        // Values 0 to 2 are the numerator. Negating it in one section flips the sign of the whole
        // cascade's output, while the poles stay put.
        for (unsigned s = 0; s < n; ++s)
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (s == 0 && i < 3 ? -plain[s][i] : plain[s][i], inverted[s][i])
                    << "section " << s << " value " << i;
    }
}

// Unknown types and orders below 1 design nothing; a buffer too small for
// the whole cascade is left untouched rather than overrun.
TEST (DesignBiquad, NothingToDesignOrNoRoomWritesNothing)
{
    struct Row
    {
        int type;
        double order;
        unsigned records;
    };
    // The first three rows are unknown types and the next four are unusable orders; NaN is there
    // because a plain "order < 1" test is false for it. The rest lack room: order 5 needs 3
    // records and has 2, and 1e12 is also too large for a 32-bit count.
    const Row rows[] = { { 13, 2, 4 }, { 100, 2, 4 },           { -1, 2, 4 }, { 0, 0, 4 }, { 1, 0.99, 4 },
                         { 0, -3, 4 }, { 0, std::nan (""), 4 }, { 0, 5, 2 },  { 2, 8, 3 }, { 3, 4, 1 },
                         { 6, 0, 0 },  { 0, 1e12, 64 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "type " << r.type << " order " << r.order << " records " << r.records);
        // A recognisable fill, so that even a partly written cascade shows up, not just a wrong
        // return value.
        const MRVBiquadSection marker { 7, 7, 7, 7, 7, 7 };
        std::vector<MRVBiquadSection> out (r.records, marker);
        EXPECT_EQ (0u, designBiquad (out, r.type, true, 48000, 1000, 3, 0.7, r.order));
        for (const auto& s : out)
            EXPECT_EQ (marker, s);
    }
}
