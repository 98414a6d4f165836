#pragma once

// What distinguishes one plug-in from the other at the processor: its
// parameter table, its names, its version and its presets. Everything else of the
// processor is written once; each product hands it one of these.

#include "dsp/productbase/MRVHostedProduct.h"
#include "params/ParameterTable.h"
#include "params/ProductLayout.h"
#include "presets/QWKPresetProduct.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace juce
{

struct QWKProduct
{
    const ParameterTable& table;
    // The name hosts show.
    const char* name;
    // Shorter names, longest first; hosts pick the longest that fits.
    std::vector<const char*> alternateNames;
    // The product version, recorded in every new instance's state.
    const char* version;
    // HQ Mode: the one parameter MIDI learn never maps.
    std::int32_t hqModeIndex;
    // The preset files' identity of the product.
    QWKPresetProduct presets;
    // The product as the DSP host runs it: its DSP and the parameters the
    // host itself reacts to. Called by every prepareToPlay that builds a
    // DSP host.
    std::function<MRVHostedProduct()> hosted;
};

// A product's description from its table and its identity record
// (parameter_table.toml): the names hosts see are the record's, one list of
// names whoever asks, and its state URLs start with the product page the
// record names, one address wherever it is shown or copied. presets gives
// the product's preset constants for its table; HQ Mode is the hosted
// product's; the version is this build's. The table and the identity must
// outlive the description.
QWKProduct makeProduct (const ParameterTable& table, const ProductIdentity& identity,
                        QWKPresetProduct (*presets) (const ParameterTable&), std::function<MRVHostedProduct()> hosted);

} // namespace juce
