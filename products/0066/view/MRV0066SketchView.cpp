/*
 * Supplies the plug-in's product record and the factory that builds a sketch on it; the sketches
 * it makes all share that one record.
 */
#include "products/0066/view/MRV0066SketchView.h"

#include "gui/sketch/SketchProductRecord.h"

#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/view/MRV0066QWKSketch.h"

namespace MRV0066
{

const SketchProduct& sketchProduct()
{
    // Built on the first call, which the language guards against concurrent callers, then reused,
    // so later calls cost no rebuild.
    static const SketchProduct product = makeSketchProduct<Conversions> (productLayout(), parameterTable(), 54);
    return product;
}

QWKSketchPublic::ProductSketchFactory sketchFactory()
{
    return [] (const QWKSketchAbstract::Config& config, const QWSketchAudioParams& configuration,
               MeterMessaging* hub) -> std::unique_ptr<QWKSketchAbstract> {
        return std::make_unique<MRV0066QWKSketch> (sketchProduct(), config, configuration, hub);
    };
}

} // namespace MRV0066
