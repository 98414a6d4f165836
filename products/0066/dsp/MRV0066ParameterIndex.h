#pragma once

// Indices of the product's parameters that the compressor's detector blocks
// read (the rows of the product's parameter table).
namespace MRV0066Param
{
constexpr unsigned kSidechainFilterOnOff = 28; // first of the sidechain filter's thirteen rows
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
} // namespace MRV0066Param
