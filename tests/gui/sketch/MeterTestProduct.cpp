/*
 * Builds the one product record the meter view tests share, by passing a table of view entries to
 * the compressor record of the view tests. Table and record are function-local statics, built on
 * first use; the table is finished first and so is destroyed after the record.
 */
#include "tests/gui/sketch/MeterTestProduct.h"

#include "tests/gui/views/ViewTestProduct.h"

#include <string>

namespace meter_test
{

namespace
{

SketchElementSpec entry (int id, SketchRect bounds, SketchRgb light, SketchRgb dark, bool metering)
{
    SketchElementSpec s;
    s.id = id;
    s.name = "Meter " + std::to_string (id);
    s.identifier = "Meter" + std::to_string (id);
    s.bounds = bounds;
    s.metering = metering;
    s.color1 = light;
    s.color2 = dark;
    return s;
}

// Scales 0..255 channels to the 0..1 floats of the layout colours; 57 becomes about 0.224.
SketchRgb bytes (int r, int g, int b) { return { r / 255.0f, g / 255.0f, b / 255.0f }; }

const SketchElementSpecs& specs()
{
    static const SketchElementSpecs table = [] {
        SketchElementSpecs m;
        const auto red = bytes (213, 57, 67), slate = bytes (114, 133, 161), white = bytes (255, 255, 255);
        m[historyId] = entry (historyId, { 247, 0, 253, 384 }, red, red, true);
        // The history only lists parameter 2; hasParameter is set just for the two level views,
        // which each stand for one parameter.
        m[historyId].parameterList = { 2 };
        m[historyId].namedColors["text"] = { bytes (183, 193, 207), bytes (110, 113, 145) };
        m[thresholdId] = entry (thresholdId, { 10, 192, 76, 120 }, slate, white, true);
        m[thresholdId].hasParameter = true;
        m[thresholdId].parameterIndex = threshold;
        m[makeupId] = entry (makeupId, { 86, 192, 76, 120 }, slate, white, true);
        m[makeupId].hasParameter = true;
        m[makeupId].parameterIndex = makeupGain;
        m[vuId] = entry (vuId, { 500, 71, 62, 62 }, white, white, true);
        m[filterId] = entry (filterId, { 600, 24, 273, 240 }, slate, white, true);
        m[bigVuId] = entry (bigVuId, { 600, 270, 200, 120 }, white, white, true);
        m[unlinkedId] = entry (unlinkedId, { 10, 10, 40, 40 }, slate, white, true);
        return m;
    }();
    return table;
}

} // namespace

const SketchProduct& product()
{
    static const SketchProduct p = view_test::compressorRecord (specs());
    return p;
}

} // namespace meter_test
