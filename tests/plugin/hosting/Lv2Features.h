#pragma once

// What an LV2 host hands our plug-ins at instantiation, for the tests that
// host them through lilv.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <string>
#include <vector>

namespace hosting_test
{

// The features the plug-in requires: URIs mapped to numbers, the block
// size and rate as options, and the promise of bounded blocks.
class Lv2Features
{
public:
    Lv2Features (int maxBlock, float rate) : maxBlockLength (maxBlock), sampleRate (rate)
    {
        const LV2_URID intType = map (LV2_ATOM__Int);
        const LV2_URID floatType = map (LV2_ATOM__Float);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int), intType, &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int), intType, &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        optionsFeature.data = options.data();
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    }

    Lv2Features (const Lv2Features&) = delete;
    Lv2Features& operator= (const Lv2Features&) = delete;

    // Null-terminated, as instantiate takes them.
    const LV2_Feature* const* get() const { return features.data(); }

    // The map the plug-in is given, for the host's own use (an atom forge).
    LV2_URID_Map& urids() { return uridMap; }

    LV2_URID map (const char* uri)
    {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

private:
    static LV2_URID mapThunk (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<Lv2Features*> (handle)->map (uri);
    }

    int maxBlockLength;
    float sampleRate;
    std::vector<std::string> uris;
    LV2_URID_Map uridMap { this, &mapThunk };
    LV2_Feature mapFeature { LV2_URID__map, &uridMap };
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
};

} // namespace hosting_test
