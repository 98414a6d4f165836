/*
 * Passes only the link parameters flagged as changed to the sidechain link, percentages as
 * fractions and trims in dB.
 */
#include "products/0066/dsp/MRV0066LinkSettings.h"

#include "products/0066/dsp/MRV0066ParameterIndex.h"

void applyLinkParameterChanges (MRVSidechainLink<double>& link, const std::vector<MRVParameterState>& params)
{
    using namespace MRV0066Param;
    // Center Link Trim (51) is the highest index read below, so a shorter list changes nothing.
    if (params.size() <= kCenterLinkTrim) return;
    auto changed = [&] (unsigned i) { return params[i].changed; };
    auto value = [&] (unsigned i) { return (double) params[i].value; };

    // Below three channels Stereo sets the pair amount, otherwise Left/Right does: 50 % becomes
    // 0.5.
    const unsigned pair = link.getChannelCount() < 3 ? kCompLinkStereo : kCompLinkLeftRight;
    if (changed (pair)) link.setPairAmount (value (pair) * 0.01);
    if (changed (kCompLinkFrontBack)) link.setFrontBackAmount (value (kCompLinkFrontBack) * 0.01);
    if (changed (kCenterLinkAmount)) link.setCentreAmount (value (kCenterLinkAmount) * 0.01);
    if (changed (kLfeLinkAmount)) link.setLfeAmount (value (kLfeLinkAmount) * 0.01);
    if (changed (kCenterLinkTrim)) link.setCentreTrimDb (value (kCenterLinkTrim));
    if (changed (kLfeLinkTrim)) link.setLfeTrimDb (value (kLfeLinkTrim));
}
