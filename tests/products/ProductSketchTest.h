#pragma once

// What the products' sketch tests share: a product's sketch on its own
// canvas at 48 kHz stereo, with or without a meter registry, and a fixture
// whose sketch has had the host's first parameter update and frame
// (tests/gui/views/ProductSketchDriver.h). The checks that hold for both
// products are one suite over both (test_ProductSketches.cpp).

#include "dsp/meters/MeterMessaging.h"
#include "gui/sketch/QWKSketchAbstract.h"
#include "gui/sketch/QWSketchAudioParams.h"
#include "gui/sketch/SketchProduct.h"
#include "tests/gui/views/ProductSketchDriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace product_test
{

inline const QWSketchAudioParams stereo48k { 512, 512, 48000.0, 48000.0, 2, 2, 0, 1, 1 };

// The product's sketch on its own canvas; hub may be null.
template <typename Sketch>
std::unique_ptr<Sketch> makeSketch (const SketchProduct& product, MeterMessaging* hub)
{
    return std::make_unique<Sketch> (
        product, QWKSketchAbstract::Config { product.canvasWidth, product.canvasHeight, false }, stereo48k, hub);
}

// A sketch fed by a registry of the DSP's meter ids, its frames driven.
template <typename Sketch, const SketchProduct& (*product)(), unsigned meterIds>
struct SketchRules : public ::testing::Test
{
    SketchRules() { driver.start(); }

    MeterMessaging hub { meterIds };
    std::unique_ptr<Sketch> sketch = makeSketch<Sketch> (product(), &hub);
    view_test::ProductSketchDriver driver { *sketch };
};

} // namespace product_test
