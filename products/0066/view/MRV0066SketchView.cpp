#include "products/0066/view/MRV0066SketchView.h"

#include "products/0066/params/MRV0066Layout.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "products/0066/view/MRV0066QWKSketch.h"

namespace MRV0066
{

const SketchProduct& sketchProduct()
{
    static const SketchProduct product = [] {
        const auto& layout = productLayout();
        SketchProduct p;
        p.parameterCount = static_cast<unsigned> (parameterTable().size());
        p.resetMetersIndex = 54;
        p.canvasWidth = static_cast<int> (layout.editorWidth);
        p.canvasHeight = static_cast<int> (layout.editorHeight);
        p.sidebarStrip = layout.sidebarBounds;
        p.advancedPane = layout.advancedPaneBounds;
        p.elementSpecs = &layout.sketchElementSpecs;
        p.normalisedToPlain = Conversions::normalisedToPlain;
        p.normalisedToPlainSnapped = Conversions::normalisedToPlainSnapped;
        p.plainToNormalised = Conversions::plainToNormalised;
        p.snapToPrecision = Conversions::snapToPrecision;
        p.parameterTable = &parameterTable();
        return p;
    }();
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
