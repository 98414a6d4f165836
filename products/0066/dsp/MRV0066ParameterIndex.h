/*
 * Gives each row of the product's parameter table a compile-time number, running from 0 without
 * gaps up to the count that closes the list. The numbers are positions, so inserting or moving a
 * row shifts those behind it. The host parameter list and the editor layout hold the same numbers
 * as plain literals, which do not follow a change made here.
 */
#pragma once

// Indices of the product's parameters, the rows of its parameter table, by
// name: for its DSP and for code that names a row (editors, tests, tools).
namespace MRV0066Param
{
constexpr unsigned kMasterOnOff = 0;
constexpr unsigned kRatio = 1;
constexpr unsigned kGrMeterRange = 2;
constexpr unsigned kThreshold = 3;
constexpr unsigned kCompListen = 4;
constexpr unsigned kMakeupGain = 5;
constexpr unsigned kApply = 6;
constexpr unsigned kAttackTime = 7;
constexpr unsigned kReleaseTime = 8;
constexpr unsigned kReleaseStyle = 9;
constexpr unsigned kMasterMix = 10;
constexpr unsigned kCompressionOnOff = 11;
constexpr unsigned kSoftClipOnOff = 12;
constexpr unsigned kVuMeterMode = 13;
constexpr unsigned kVuMeterRefLevel = 14;
constexpr unsigned kSoftClipSaturationOnOff = 15;
constexpr unsigned kSoftClipMode = 16;
constexpr unsigned kSoftClipSatSlew = 17;
constexpr unsigned kSoftClipReadout = 18;
constexpr unsigned kSoftClipLimiterOnOff = 19;
constexpr unsigned kSoftClipLimiterBrickwall = 20;
constexpr unsigned kSoftClipLimiterSlew = 21;
constexpr unsigned kSoftClipInOutLink = 22;
constexpr unsigned kSoftClipInput = 23;
constexpr unsigned kSoftClipDrive = 24;
constexpr unsigned kSoftClipGainComp = 25;
constexpr unsigned kSoftClipMix = 26;
constexpr unsigned kSoftClipOutput = 27;
constexpr unsigned kSidechainFilterOnOff = 28; // first of the sidechain filter's thirteen rows
constexpr unsigned kSidechainTilt = 29;
// The layout's filter handles pick these rows by number: 30 to 32 form the low group, 33 to 35 the
// high one, and 29, 37 and 36 stand alone.
constexpr unsigned kSidechainFreqLow = 30;
constexpr unsigned kSidechainResonanceLow = 31;
constexpr unsigned kSidechainSlopeLow = 32;
constexpr unsigned kSidechainFreqHigh = 33;
constexpr unsigned kSidechainResonanceHigh = 34;
constexpr unsigned kSidechainSlopeHigh = 35;
constexpr unsigned kSidechainScale = 36;
constexpr unsigned kSidechainTrim = 37;
constexpr unsigned kSidechainSource = 38;
constexpr unsigned kSidechainListen = 39;
constexpr unsigned kSidechainBlend = 40;
// Rows 41 to 51 each have a link gate in the host parameter list, so moving one also means
// changing its gate's index.
constexpr unsigned kCompLinkMode = 41;
constexpr unsigned kCompLinkSideGain = 42;
constexpr unsigned kCompLinkStereo = 43;
constexpr unsigned kCompLinkLeftRight = 44;
constexpr unsigned kCompLinkFrontBack = 45;
constexpr unsigned kSoftClipLimiterLink = 46;
constexpr unsigned kSoftClipLinkSideGain = 47;
constexpr unsigned kLfeLinkAmount = 48;
constexpr unsigned kLfeLinkTrim = 49;
constexpr unsigned kCenterLinkAmount = 50;
constexpr unsigned kCenterLinkTrim = 51;
constexpr unsigned kAdvPage = 52;
constexpr unsigned kHQMode = 53;
constexpr unsigned kResetMeters = 54;
constexpr unsigned kPreprocessInputGain = 55;
constexpr unsigned kPostprocessOutputGain = 56;
// One past the last row (56 + 1), so it is a size and not a valid index.
constexpr unsigned kParameterCount = 57;
} // namespace MRV0066Param
