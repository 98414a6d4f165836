#include "params/ParameterSettings.h"

#include "params/ParameterConversions.h"
#include "params/ParameterRules.h"

namespace
{

// The last setting of the index, if any.
std::optional<std::size_t> lastSettingOf (std::span<const PlainSetting> settings, std::uint32_t index)
{
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < settings.size(); ++k)
        if (settings[k].index == index) found = k;
    return found;
}

// Whether the switch holds its followers: the stored value of its last
// setting, else its default.
bool switchIsOn (const ParameterTable& table, std::uint32_t linkSwitch, std::span<const PlainSetting> settings)
{
    const auto set = lastSettingOf (settings, linkSwitch);
    const float plain = storedPlain (table, linkSwitch, set ? settings[*set].plain : plainDefault (table, linkSwitch));
    return isLinkSwitchOn (plainToNormalised (table, linkSwitch, plain));
}

} // namespace

float storedPlain (const ParameterTable& table, unsigned index, float plain)
{
    return normalisedToSnappedPlain (table, index, plainToNormalised (table, index, plain));
}

std::optional<HeldFollower> findHeldFollower (const ParameterTable& table, std::span<const PlainSetting> settings)
{
    for (std::size_t k = 0; k < settings.size(); ++k)
    {
        const ParameterDescriptor& row = table.descriptor (settings[k].index);
        if (! row.isFollower) continue;
        const auto linkSwitch = (std::uint32_t) row.followSwitch;
        if (switchIsOn (table, linkSwitch, settings))
            return HeldFollower { k, linkSwitch, lastSettingOf (settings, linkSwitch) };
    }
    return std::nullopt;
}

std::optional<LayoutFixedSetting> findLayoutFixedSetting (const ParameterTable& table, MainLayouts layouts,
                                                          std::span<const PlainSetting> settings)
{
    for (std::size_t k = 0; k < settings.size(); ++k)
    {
        const auto& [index, plain] = settings[k];
        const auto fixed = layoutFixedValue (table.descriptor (index), layouts.input, layouts.output);
        if (fixed && storedPlain (table, index, plain) != storedPlain (table, index, *fixed))
            return LayoutFixedSetting { k, *fixed };
    }
    return std::nullopt;
}

std::vector<float> settledValues (const ParameterTable& table, MainLayouts layouts,
                                  std::span<const PlainSetting> settings)
{
    std::vector<float> values (table.size());
    for (unsigned i = 0; i < values.size(); ++i)
        values[i] = storedPlain (table, i, plainDefault (table, i));
    for (const auto& [index, plain] : settings)
    {
        const float stored = storedPlain (table, index, plain); // throws for an index past the table
        values[index] = stored;
    }
    // The processor fixes these when it is prepared for the layouts, after
    // whatever values it held.
    for (unsigned i = 0; i < values.size(); ++i)
        if (const auto fixed = layoutFixedValue (table.descriptor (i), layouts.input, layouts.output))
            values[i] = storedPlain (table, i, *fixed);
    // A follower takes its source's value whenever the switch or the source
    // moves, also past the layouts' values (it is stored directly).
    for (unsigned i = 0; i < values.size(); ++i)
    {
        const ParameterDescriptor& row = table.descriptor (i);
        if (! row.isFollower) continue;
        const auto linkSwitch = (unsigned) row.followSwitch;
        if (isLinkSwitchOn (plainToNormalised (table, linkSwitch, values[linkSwitch])))
            values[i] = followerPlain (table, i, values[(std::size_t) row.followSource]);
    }
    return values;
}
