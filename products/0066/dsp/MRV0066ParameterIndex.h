#pragma once

// Indices of the product's parameters that the compressor stage reads (the
// rows of the product's parameter table).
namespace MRV0066Param
{
constexpr unsigned kRatio = 1;
constexpr unsigned kThreshold = 3;
constexpr unsigned kCompListen = 4;
constexpr unsigned kMakeupGain = 5;
constexpr unsigned kAttackTime = 7;
constexpr unsigned kReleaseTime = 8;
constexpr unsigned kReleaseStyle = 9;
constexpr unsigned kMasterMix = 10;
constexpr unsigned kCompressionOnOff = 11;
constexpr unsigned kSidechainFilterOnOff = 28; // first of the sidechain filter's thirteen rows
constexpr unsigned kSidechainTilt = 29;
constexpr unsigned kSidechainTrim = 37;
constexpr unsigned kSidechainListen = 39;
constexpr unsigned kCompLinkMode = 41;
constexpr unsigned kCompLinkSideGain = 42;
constexpr unsigned kCompLinkStereo = 43;
constexpr unsigned kCompLinkLeftRight = 44;
constexpr unsigned kCompLinkFrontBack = 45;
constexpr unsigned kLfeLinkAmount = 48;
constexpr unsigned kLfeLinkTrim = 49;
constexpr unsigned kCenterLinkAmount = 50;
constexpr unsigned kCenterLinkTrim = 51;
constexpr unsigned kParameterCount = 57;
} // namespace MRV0066Param
