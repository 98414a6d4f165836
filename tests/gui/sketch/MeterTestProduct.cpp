#include "tests/gui/sketch/MeterTestProduct.h"

#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Parameters.h"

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

SketchRgb bytes (int r, int g, int b) { return { r / 255.0f, g / 255.0f, b / 255.0f }; }

const SketchElementSpecs& specs()
{
    static const SketchElementSpecs table = [] {
        SketchElementSpecs m;
        const auto red = bytes (213, 57, 67), slate = bytes (114, 133, 161), white = bytes (255, 255, 255);
        m[historyId] = entry (historyId, { 247, 0, 253, 384 }, red, red, true);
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

float toPlain (unsigned i, float v) { return normalisedToPlain (MRV0066::parameterTable(), i, v); }
float toPlainSnapped (unsigned i, float v) { return normalisedToSnappedPlain (MRV0066::parameterTable(), i, v); }
float toNormalised (unsigned i, float p) { return plainToNormalised (MRV0066::parameterTable(), i, p); }
float snap (unsigned i, float p) { return snapToPrecision (MRV0066::parameterTable(), i, p); }

} // namespace

const SketchProduct& product()
{
    static const SketchProduct p = [] {
        SketchProduct r;
        r.parameterCount = 57;
        r.resetMetersIndex = 54;
        r.canvasWidth = 946;
        r.canvasHeight = 436;
        r.sidebarStrip = { 500, 0, 62, 436 };
        r.advancedPane = { 562, 0, 384, 436 };
        r.elementSpecs = &specs();
        r.normalisedToPlain = toPlain;
        r.normalisedToPlainSnapped = toPlainSnapped;
        r.plainToNormalised = toNormalised;
        r.snapToPrecision = snap;
        r.parameterTable = &MRV0066::parameterTable();
        return r;
    }();
    return p;
}

} // namespace meter_test
