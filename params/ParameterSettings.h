#pragma once

// Plain values given to a product's parameters all together, from outside a
// host (the offline renderer's settings): the value every parameter holds
// with them, and the settings the plug-in would refuse beside the others.
// The rules are the host parameters' own (ParameterRules.h, which the host
// parameter, its links and the processor's layout step use too):
//   - a value is stored as the host parameter stores it, through its
//     normalised value and snapped to the resolution;
//   - a parameter the main layouts make unavailable holds the value they
//     fix, and refuses any other;
//   - a follower holds its source's value while its link switch is on, and
//     refuses any other.

#include "params/ParameterTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct PlainSetting
{
    std::uint32_t index = 0;
    float plain = 0.0f;
};

// The main input and output layout (QWChannelSet codes).
struct MainLayouts
{
    std::int32_t input = 0;
    std::int32_t output = 0;
};

// The plain value a host parameter stores when given this plain value:
// its normalised value's plain value, snapped to the resolution.
float storedPlain (const ParameterTable& table, unsigned index, float plain);

// A follower set while its link switch is on.
struct HeldFollower
{
    std::size_t setting = 0; // the follower's setting: its position in the settings
    std::uint32_t linkSwitch = 0;
    std::optional<std::size_t> switchSetting; // the setting that turns the switch on; none: on by default
};

// The first setting of a follower whose switch is on with the settings.
std::optional<HeldFollower> findHeldFollower (const ParameterTable& table, std::span<const PlainSetting> settings);

// A setting of a parameter that the layouts fix at another value.
struct LayoutFixedSetting
{
    std::size_t setting = 0; // its position in the settings
    float fixedPlain = 0.0f;
};

// The first setting that the layouts fix at another stored value.
std::optional<LayoutFixedSetting> findLayoutFixedSetting (const ParameterTable& table, MainLayouts layouts,
                                                          std::span<const PlainSetting> settings);

// The plain value of every parameter, by index, after the settings (in
// order, a later one of an index replacing an earlier one) given to
// parameters at their defaults, in the layouts: the layouts' fixed values
// win over the settings, and each follower whose switch is on holds its
// source's value. Throws std::out_of_range "array::at" for a setting past
// the table.
std::vector<float> settledValues (const ParameterTable& table, MainLayouts layouts,
                                  std::span<const PlainSetting> settings);
