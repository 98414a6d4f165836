#pragma once

// A parameter table that owns its rows, for tests that need rows no product
// has: a table of their own built row by row, or a product's table with one
// more row. ParameterTable only views its rows, so the view is set once the
// last row is in (adding a row may move the vectors).

#include "params/ParameterTable.h"

#include <vector>

namespace params_test
{

struct OwnedParameterTable
{
    std::vector<ParameterDescriptor> descriptors;
    std::vector<ParameterShortInfo> infos;
    std::vector<ParameterCurve> curves;
    ParameterTable view;

    // A row of the given range and fine step, written to the descriptor and
    // the compact record alike, at the next index. The reference is good
    // until the next row is added.
    ParameterDescriptor& addRow (float min, float max, StepSize fine, ParameterCurve curve = ParameterCurve::linear())
    {
        ParameterShortInfo info;
        info.index = (std::int32_t) infos.size();
        info.minValue = min;
        info.maxValue = max;
        info.fineStep = fine;
        infos.push_back (info);
        ParameterDescriptor row;
        row.index = info.index;
        row.minValue = min;
        row.maxValue = max;
        row.fineStep = fine;
        curves.push_back (curve);
        return descriptors.emplace_back (row);
    }

    // A copy of another table's row at the next index, its descriptor and
    // compact record renumbered. The reference is good until the next row is
    // added.
    ParameterDescriptor& addCopyOf (const ParameterTable& source, unsigned row)
    {
        const auto index = (std::int32_t) descriptors.size();
        infos.push_back (source.shortInfo (row));
        infos.back().index = index;
        curves.push_back (source.curve (row));
        auto& copy = descriptors.emplace_back (source.descriptor (row));
        copy.index = index;
        return copy;
    }

    // Every row of another table, in its order.
    void addAllOf (const ParameterTable& source)
    {
        for (unsigned i = 0; i < source.size(); ++i)
            addCopyOf (source, i);
    }

    // Points the view at the rows; call after the last row is added.
    const ParameterTable& finish (const char* productNumber)
    {
        view = { productNumber, descriptors, infos, curves };
        return view;
    }
};

} // namespace params_test
