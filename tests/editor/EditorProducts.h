#pragma once

// The two shipped products as the editor tests run them: what a test
// parameterised over both needs of each. A test with more per-product
// expectations derives its case from this one.

#include "editor/QWKEditorProduct.h"
#include "plugin/QWKProduct.h"
#include "products/0066/dsp/MRV0066ParameterIndex.h"
#include "products/0066/editor/MRV0066Editor.h"
#include "products/0066/plugin/MRV0066Product.h"
#include "products/0067/dsp/MRV0067ParameterIndex.h"
#include "products/0067/editor/MRV0067Editor.h"
#include "products/0067/plugin/MRV0067Product.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor_test
{

struct ProductCase
{
    const char* name; // the product number, in the runs' names
    const juce::QWKProduct& (*product)();
    const juce::QWKEditorProduct& (*editorProduct)();
    // HQ Mode: the one control a click never gives the keyboard focus.
    unsigned hqMode;
    // A control of the main area.
    unsigned mainControl;
    // The product's control order (keyboard traversal and child order).
    std::vector<int> controlOrder;
};

inline const ProductCase& compressorCase()
{
    static const ProductCase c { "0066",
                                 &MRV0066::product,
                                 &MRV0066::editorProduct,
                                 MRV0066Param::kHQMode,
                                 MRV0066Param::kThreshold,
                                 { 2,  1,  4,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 0,  15, 16, 17, 18,
                                   19, 20, 21, 23, 25, 24, 26, 22, 27, 28, 29, 37, 32, 30, 31, 33, 34, 35, 36,
                                   39, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56, 52 } };
    return c;
}

inline const ProductCase& softClipperCase()
{
    static const ProductCase c { "0067",
                                 &MRV0067::product,
                                 &MRV0067::editorProduct,
                                 MRV0067Param::kHQMode,
                                 MRV0067Param::kSoftClipDrive,
                                 { 3,  4,  5,  6,  7,  8,  9,  11, 13, 12, 14, 10, 15, 1,  2,  0,  16, 17, 25, 20,
                                   18, 19, 21, 22, 23, 24, 27, 26, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 35 } };
    return c;
}

// "P0066", "P0067": a parameterised run's name, for any case derived from
// ProductCase.
template <typename Case>
std::string productCaseName (const ::testing::TestParamInfo<const Case*>& info)
{
    return std::string ("P") + info.param->name;
}

} // namespace editor_test
