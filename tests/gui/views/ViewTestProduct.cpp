/*
 * Builds the product records the view tests run against; the two shared ones are made on first
 * call and then handed out by const reference.
 */
#include "tests/gui/views/ViewTestProduct.h"

#include "gui/sketch/SketchProductRecord.h"
#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"

namespace view_test
{

SketchProduct compressorRecord (const SketchElementSpecs& elementSpecs)
{
    SketchProduct r = makeSketchProduct<MRV0066::Conversions> (MRV0066::productLayout(), MRV0066::parameterTable(), 54);
    // Stores only the address, so the caller's specs must outlive the record and its copies.
    r.elementSpecs = &elementSpecs;
    return r;
}

const SketchProduct& product()
{
    static const SketchProduct p = compressorRecord (MRV0066::productLayout().sketchElementSpecs);
    return p;
}

const SketchProduct& product0067()
{
    // Unlike the compressor's, this record keeps the element specs makeSketchProduct gave it.
    static const SketchProduct p =
        makeSketchProduct<MRV0067::Conversions> (MRV0067::productLayout(), MRV0067::parameterTable(), 37);
    return p;
}

} // namespace view_test
