#pragma once

// A product's parameter tables, as one read-only view.
//
// Everything that differs between the products' parameter sets is data: the
// descriptors, the compact records and the conversion curves, one row each
// per parameter in index order. The code that works on parameters (value
// conversions, snapping, value texts, host parameters, controls, presets)
// is written once and takes the product's view; nothing in it names a
// product or holds a global table. A product exposes its view through one
// function (for example product0066::parameterTable()).
//
// The view does not own the rows: the product's tables live from plug-in
// load to unload, and the view is only a set of spans over them.

#include "params/ParameterCurve.h"
#include "params/ParameterDescriptor.h"
#include "params/ParameterShortInfo.h"

#include <cstddef>
#include <span>
#include <stdexcept>

struct ParameterTable
{
    const char* productNumber = "";
    std::span<const ParameterDescriptor> descriptors;
    std::span<const ParameterShortInfo> shortInfos;
    std::span<const ParameterCurve> curves;

    // Number of parameters.
    std::size_t size() const noexcept { return descriptors.size(); }
    bool contains (std::size_t index) const noexcept { return index < descriptors.size(); }

    // Checked row access: an index past the last row is a programming error
    // and throws std::out_of_range "array::at", as indexing the table itself
    // would.
    const ParameterDescriptor& descriptor (std::size_t index) const { return descriptors[checked (index)]; }
    const ParameterShortInfo& shortInfo (std::size_t index) const { return shortInfos[checked (index)]; }
    const ParameterCurve& curve (std::size_t index) const { return curves[checked (index)]; }

private:
    std::size_t checked (std::size_t index) const
    {
        if (index >= descriptors.size() || index >= shortInfos.size() || index >= curves.size())
            throw std::out_of_range ("array::at");
        return index;
    }
};
