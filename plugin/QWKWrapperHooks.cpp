/*
 * Holds the one hook table all callers share.
 */
#include "plugin/QWKWrapperHooks.h"

namespace juce
{

QWKWrapperHooks& wrapperHooks() noexcept
{
    // Function-local, so ready even during other units' static initialisation.
    static QWKWrapperHooks hooks;
    return hooks;
}

} // namespace juce
