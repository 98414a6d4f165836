#include "tests/gui/views/ViewTestProduct.h"

#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

namespace view_test
{

namespace
{

float toPlain (unsigned i, float v) { return normalisedToPlain (MRV0066::parameterTable(), i, v); }
float toPlainSnapped (unsigned i, float v) { return normalisedToSnappedPlain (MRV0066::parameterTable(), i, v); }
float toNormalised (unsigned i, float p) { return plainToNormalised (MRV0066::parameterTable(), i, p); }
float snap (unsigned i, float p) { return snapToPrecision (MRV0066::parameterTable(), i, p); }

float toPlain67 (unsigned i, float v) { return normalisedToPlain (MRV0067::parameterTable(), i, v); }
float toNormalised67 (unsigned i, float p) { return plainToNormalised (MRV0067::parameterTable(), i, p); }

} // namespace

SketchProduct compressorRecord (const SketchElementSpecs& elementSpecs)
{
    SketchProduct r;
    r.parameterCount = 57;
    r.resetMetersIndex = 54;
    r.canvasWidth = 946;
    r.canvasHeight = 436;
    r.sidebarStrip = { 500, 0, 62, 436 };
    r.advancedPane = { 562, 0, 384, 436 };
    r.elementSpecs = &elementSpecs;
    r.normalisedToPlain = toPlain;
    r.normalisedToPlainSnapped = toPlainSnapped;
    r.plainToNormalised = toNormalised;
    r.snapToPrecision = snap;
    r.parameterTable = &MRV0066::parameterTable();
    return r;
}

const SketchProduct& product()
{
    static const SketchProduct p = compressorRecord (MRV0066::productLayout().sketchElementSpecs);
    return p;
}

const SketchProduct& product0067()
{
    static const SketchProduct p = [] {
        SketchProduct r;
        r.parameterCount = 40;
        r.resetMetersIndex = 37;
        r.canvasWidth = 870;
        r.canvasHeight = 436;
        r.elementSpecs = &MRV0067::productLayout().sketchElementSpecs;
        r.normalisedToPlain = toPlain67;
        r.plainToNormalised = toNormalised67;
        r.parameterTable = &MRV0067::parameterTable();
        return r;
    }();
    return p;
}

} // namespace view_test
