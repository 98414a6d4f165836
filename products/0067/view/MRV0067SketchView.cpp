/*
 * Holds the product record for the sketch layer and the factory that makes sketches; every sketch
 * the factory makes is given that same record.
 */
#include "products/0067/view/MRV0067SketchView.h"

#include "gui/sketch/SketchProductRecord.h"

#include "products/0067/params/MRV0067Layout.h"
#include "products/0067/params/MRV0067Parameters.h"
#include "products/0067/view/MRV0067QWKSketch.h"

namespace MRV0067
{

const SketchProduct& sketchProduct()
{
    // 37 is the Reset Meters row, kResetMeters in the parameter index header.
    static const SketchProduct product = makeSketchProduct<Conversions> (productLayout(), parameterTable(), 37);
    return product;
}

QWKSketchPublic::ProductSketchFactory sketchFactory()
{
    return [] (const QWKSketchAbstract::Config& config, const QWSketchAudioParams& configuration,
               MeterMessaging* hub) -> std::unique_ptr<QWKSketchAbstract> {
        return std::make_unique<MRV0067QWKSketch> (sketchProduct(), config, configuration, hub);
    };
}

} // namespace MRV0067
