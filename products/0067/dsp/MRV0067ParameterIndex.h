/*
 * Numbers the parameters from 0 without gaps, so that an index is also a position in the parameter
 * table. The host parameter record, the layout and the sketch's enums repeat some of these numbers
 * as plain literals, so a renumbering must reach them too. The compile-time check in
 * MRV0067ParameterDefaults.cpp covers only that file's table.
 */
#pragma once

// Indices of the soft-clip product's parameters, the rows of its parameter
// table, as the product's DSP reads them.
namespace MRV0067Param
{
constexpr unsigned kMasterOnOff = 0;
constexpr unsigned kVUMeterMode = 1;
constexpr unsigned kVUMeterRefLevel = 2;
constexpr unsigned kSaturationOnOff = 3;
constexpr unsigned kSoftClipMode = 4;
constexpr unsigned kSatSlew = 5;
constexpr unsigned kSoftClipReadout = 6;
constexpr unsigned kLimiterOnOff = 7;
constexpr unsigned kLimiterBrickwall = 8;
constexpr unsigned kLimiterSlew = 9;
constexpr unsigned kInOutLink = 10;
constexpr unsigned kSoftClipInput = 11;
constexpr unsigned kSoftClipDrive = 12;
constexpr unsigned kGainComp = 13;
constexpr unsigned kSoftClipMix = 14;
constexpr unsigned kSoftClipOutput = 15;
// The emphasis filter's thirteen rows, in the sidechain filter's row order
// (MRV0066Sidechain::Row) from here.
constexpr unsigned kEmphasisFilterOnOff = 16;
constexpr unsigned kEmphasisTilt = 17;
constexpr unsigned kEmphasisFreqLow = 18;
constexpr unsigned kEmphasisResonanceLow = 19;
constexpr unsigned kEmphasisSlopeLow = 20;
constexpr unsigned kEmphasisFreqHigh = 21;
constexpr unsigned kEmphasisResonanceHigh = 22;
constexpr unsigned kEmphasisSlopeHigh = 23;
constexpr unsigned kEmphasisScale = 24;
constexpr unsigned kEmphasisTrim = 25;
constexpr unsigned kEmphasisSource = 26;
constexpr unsigned kEmphasisListen = 27;
constexpr unsigned kEmphasisBlend = 28;
constexpr unsigned kLimiterLink = 29;
constexpr unsigned kLinkSideGain = 30;
constexpr unsigned kLfeLinkAmount = 31;
constexpr unsigned kLfeLinkTrim = 32;
constexpr unsigned kCenterLinkAmount = 33;
constexpr unsigned kCenterLinkTrim = 34;
constexpr unsigned kAdvPage = 35;
constexpr unsigned kHQMode = 36;
constexpr unsigned kResetMeters = 37;
constexpr unsigned kPreprocessInputGain = 38;
constexpr unsigned kPostprocessOutputGain = 39;
// One past the last index: 40 rows run from 0 to 39. It sizes the compact table and is the bound
// the value mappers test, so it must grow with each added row.
constexpr unsigned kParameterCount = 40;
} // namespace MRV0067Param
