#include "dsp/softclip/MRVSoftClipMode.h"

namespace
{

// Filter type codes of the biquad designer used by the records.
constexpr int32_t lowPass = 0;
constexpr int32_t highPass = 1;
constexpr int32_t highShelf = 5;
constexpr int32_t peak = 6;
constexpr int32_t gain = 9;

// frequency Hz, gain dB, Q (a shelf's slope), order, type, polarity flag.
constexpr MRVBiquadSpec band (double frequency, double gainDb, double q, double order, int32_t type)
{
    return MRVBiquadSpec { frequency, gainDb, q, order, type, false };
}

const MRVSoftClipMode chino {
    -13.0,
    17.1862254341222,
    { band (2000, -7.5, 0.5, 0, peak), band (90, -9, 0.7071067811865476, 0, peak) },
    {},
    0.0,
    0.492806305374837,
    -40.925359407467,
    1.04560663916219,
    17.2903386771492,
    -24.7946343825958,
    -0.53534951716967,
};

const MRVSoftClipMode rodovre {
    -16.0,
    7.05437766071027,
    { band (46, -3, 1.2, 0, highShelf), band (550, -3.5, 0.4, 0, peak) },
    {},
    0.0,
    0.0961129962542968,
    -39.4430009943976,
    0.214786657988575,
    6.95153122224828,
    -16.8505152732372,
    0.618159481213841,
};

const MRVSoftClipMode detroit {
    0.0,
    1.55604790306794,
    { band (80, 0, 0, 1, highPass) },
    { band (375, 0, 0, 1, lowPass), band (5500, 0, 0, 1, lowPass) },
    0.0,
    0.0375466550255375,
    -94.9046933782854,
    0.0251006448997711,
    1.39712214267701,
    -2.90469337828544,
    0.3,
};

const MRVSoftClipMode melbourn {
    -16.0,
    2.14570729038529,
    { band (100, -29, 0.7, 0, highShelf), band (5000, -12, 0.18, 0, peak), band (0, 9, 0, 0, gain) },
    { band (6000, -9, 0.7071067811865476, 0, peak) },
    0.0,
    0.130253794369755,
    -21.3893608135252,
    0.0040661764495977,
    2.57714496743909,
    -8.3197292956629,
    0.137733259431958,
};

} // namespace

// The table refers to the records by address only, so it is constant data
// that any static initialiser may read.
constinit const std::array<std::reference_wrapper<const MRVSoftClipMode>, 4> softClipModes { chino, rodovre, detroit,
                                                                                             melbourn };

// Empty lists need no allocation: the fallback record is constant data too.
constinit const MRVSoftClipMode defaultSoftClipMode { 0.0, 1.0, {}, {}, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };

const MRVSoftClipMode& selectSoftClipMode (double value)
{
    // The range test comes first: converting NaN, an infinity or a value
    // beyond int's range to an integer would be undefined.
    if (! (value > -1.0 && value < 4.0)) return defaultSoftClipMode;
    return softClipModes[(unsigned) (int) value];
}
