/*
 * Enters a parameter, under its own index, in the source map of each target it was wired to.
 */
#include "params/QWKMetaParameter.h"

QWKMetaParameter::QWKMetaParameter (std::int32_t index, bool inverted, float initialNormalised) noexcept
    : mIndex (index), mInverted (inverted), mLinkValue (pack ({ initialNormalised, initialNormalised }))
{}

void QWKMetaParameter::registerWithTargets()
{
    // Targets keep a raw pointer, so this parameter must outlive their use of it.
    for (auto& [index, target] : mLinkTargets)
        target->mLinkSources[mIndex] = this;
}
