#include "dsp/softclip/MRVSoftClipMode.h"

#include "dsp/softclip/MRVClipCurve.h"
#include "tests/dsp/softclip/SoftClipReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace test_MRVSoftClipMode
{

namespace
{

using namespace softclip_test;

struct ModeRow
{
    unsigned index;
    const char* name;
    LD positive; // the clipped level's limits, as the sound designers give them
    LD negative;
};

const ModeRow modeRows[] = {
    { 0, "Chino", 1.027193L, -0.972807L },
    { 1, "Rodovre", 0.910894L, -1.089106L },
    { 2, "Detroit", 0.792901L, -1.207099L },
    { 3, "Melbourn", 0.946927L, -1.053073L },
};

// The weights and ceilings put the output span at exactly 2, the slopes give
// unity gain for small signals, and the offsets place the limits where the
// characters were voiced.
TEST (SoftClipMode, CurveConstantsMeetTheirInvariants)
{
    for (const ModeRow& r : modeRows)
    {
        SCOPED_TRACE (r.name);
        const auto s = MRVSoftClip::curveStateOf (softClipModes[r.index]);
        ASSERT_EQ (0.0, s.curveBypass);

        const LD span = term1 (s).weight * s.ceiling1 + term2 (s).weight * s.ceiling2;
        EXPECT_NEAR (1.0L, span, 1e-12L);
        EXPECT_NEAR (2.0L, positiveLimit (s) - negativeLimit (s), 2e-12L);
        EXPECT_NEAR (1.0L, smallSignalGain (s), 2e-6L);
        // Limits given to six decimals.
        EXPECT_NEAR (r.positive, positiveLimit (s), 5e-7L);
        EXPECT_NEAR (r.negative, negativeLimit (s), 5e-7L);
    }
}

// The emphasis and gain cascades hold three sections per channel; a list
// that designs more would lose bands, and a band that designs none would
// vanish without a trace.
TEST (SoftClipMode, EveryBandListFitsItsCascade)
{
    for (const ModeRow& r : modeRows)
    {
        const MRVSoftClipMode& m = softClipModes[r.index];
        for (const auto* list : { &m.emphasisBands, &m.gainBands })
        {
            SCOPED_TRACE (std::string (r.name) + (list == &m.gainBands ? " gain bands" : " emphasis bands"));
            unsigned sections = 0;
            for (const MRVBiquadSpec& b : *list)
            {
                const unsigned n = biquadSectionCount (b.type, b.order);
                EXPECT_EQ (1u, n) << "type " << b.type << " at " << b.frequency << " Hz";
                EXPECT_FALSE (b.invert);
                sections += n;
            }
            EXPECT_LE (sections, 3u);
        }
    }
    // The characters as voiced: Chino and Rødovre leave the gain unfiltered,
    // Detroit has no drive tilt.
    EXPECT_TRUE (softClipModes[0].get().gainBands.empty());
    EXPECT_TRUE (softClipModes[1].get().gainBands.empty());
    EXPECT_EQ (0.0, softClipModes[2].get().driveTiltDb);
}

TEST (SoftClipMode, TheDefaultRecordChangesNothing)
{
    const MRVSoftClipMode& d = defaultSoftClipMode;
    EXPECT_EQ (0.0, d.driveTiltDb);
    EXPECT_EQ (1.0, d.inputScale);
    EXPECT_TRUE (d.emphasisBands.empty());
    EXPECT_TRUE (d.gainBands.empty());
    const auto s = MRVSoftClip::curveStateOf (d);
    EXPECT_EQ ((MRVSoftClip::XFadeData { 1, 0, 0, 0, 0, 0, 0, 1 }), s);
}

// The curve state carries the record's fields in the curve's order, the
// input scale last.
TEST (SoftClipMode, CurveStateTakesTheFieldsInOrder)
{
    const MRVSoftClipMode& m = softClipModes[3];
    const auto s = MRVSoftClip::curveStateOf (m);
    const double expected[] = { m.curveBypass, m.ceiling1, m.gain1Db, m.offset1,
                                m.ceiling2,    m.gain2Db,  m.offset2, m.inputScale };
    const double got[] = { s.curveBypass, s.ceiling1, s.gain1Db, s.offset1,
                           s.ceiling2,    s.gain2Db,  s.offset2, s.inputScale };
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ (expected[i], got[i]) << "field " << i;

    // Equality is field by field; a NaN field equals nothing, itself included.
    auto t = s;
    EXPECT_EQ (s, t);
    t.offset2 = std::nan ("");
    EXPECT_NE (t, t);
    EXPECT_NE (s, t);
}

// The value is truncated toward zero; whatever does not land on 0 … 3 is the
// default record.
TEST (SoftClipMode, SelectionTruncatesTowardZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double value;
        int index; // -1: the default record
    };
    const Row rows[] = {
        { 0, 0 },
        { 1, 1 },
        { 2, 2 },
        { 3, 3 },
        { 3.99, 3 },
        { -0.5, 0 },
        { -0.99, 0 },
        { 2.5, 2 },
        { 4, -1 },
        { 4.5, -1 },
        { -1, -1 },
        { -1.5, -1 },
        { 1e300, -1 },
        { -1e300, -1 },
        { inf, -1 },
        { -inf, -1 },
        { std::nan (""), -1 },
    };
    for (const Row& r : rows)
    {
        const MRVSoftClipMode& expected = r.index < 0 ? defaultSoftClipMode : softClipModes[(unsigned) r.index].get();
        EXPECT_EQ (&expected, &selectSoftClipMode (r.value)) << r.value;
    }
}

} // namespace

} // namespace test_MRVSoftClipMode
