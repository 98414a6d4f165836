#include "products/0067/view/MRV0067QWKSketch.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/views/QWKSketchControlLink.h"
#include "gui/views/SketchFrameRules.h"
#include "params/ParameterTable.h"
#include "products/0067/params/MRV0067Layout.h"

#include <functional>
#include <stdexcept>

MRV0067QWKSketch::MRV0067QWKSketch (const SketchProduct& productIn, Config config,
                                    const QWSketchAudioParams& configuration, MeterMessaging* hub)
    : QWKSketchAbstract (productIn, config),
      mVuMeter (std::make_shared<MRVVUMeter> (productIn, sidebarId, configuration, false)),
      mNumericDisplay (std::make_shared<MRV0067NumericDisplay> (productIn, softClipDisplayId)),
      mSoftClipCurve (std::make_shared<MRV0067SoftClipCurve> (productIn, softClipMeterId, configuration)),
      mFilterDisplay (productIn, emphasisFilterId, configuration, MRV0067::productLayout().filterControlGroups),
      mControlLink (std::make_shared<QWKSketchControlLink>())
{
    mVuMeter->primaryNeedle = { 1.0f, 1.0f, 1.0f, 1.0f };
    mVuMeter->setCaptions (12, 12.0f, 9.0f, { { "wght", 400.0f } }, { { "wght", 100.0f } });

    for (auto sketch : std::initializer_list<std::shared_ptr<MRVSketch>> {
             mVuMeter, mNumericDisplay, mSoftClipCurve, mFilterDisplay.mFilterControls,
             mFilterDisplay.mFilterBackground, mFilterDisplay.mColorBars, mFilterDisplay.mFreqResp })
        addSketch (std::move (sketch));

    mFilterCurveParameters = { 18, 21, 19, 22, 20, 23, 17, 24 };
    mFilterDisplay.configure();
    mFilterDisplay.mFilterControls->controlLink = mControlLink;

    if (hub != nullptr) subscribe (*hub, configuration);
}

MRV0067QWKSketch::~MRV0067QWKSketch() = default;

void MRV0067QWKSketch::subscribe (MeterMessaging& hub, const QWSketchAudioParams& configuration)
{
    using namespace std::placeholders;
    using namespace SharedMeterTypes;
    const auto outputs = static_cast<unsigned> (configuration.outputChannels);
    const auto block = static_cast<unsigned> (configuration.maximumBlockSize);

    hub.subscribe<MRVAudioBufferMeter<float>> (
        emphasisMeter, std::bind (&MRVColorBars::update, mFilterDisplay.mColorBars, _1), outputs, block);
    hub.subscribe<MRVAudioBufferMeter<float>> (vuMeter, std::bind (&MRVVUMeter::update, mVuMeter, _1), outputs, block);
    hub.subscribe<DataArray<float>> (readoutMeter, 0, std::bind (&MRV0067NumericDisplay::update, mNumericDisplay, _1),
                                     MRV0067NumericDisplay::readoutCount);
    hub.subscribe<MRVAudioBufferMeter<float>> (
        softClipMeter, std::bind (&MRV0067SoftClipCurve::updatePoints, mSoftClipCurve, _1), 2u, block);
    hub.subscribe<DataArray<float>> (softClipMeter, 1,
                                     std::bind (&MRV0067SoftClipCurve::updatePeaks, mSoftClipCurve, _1), 2u);
}

void MRV0067QWKSketch::addSketch (std::shared_ptr<MRVSketch> sketch) { addSketchByZOrder (*this, std::move (sketch)); }

void MRV0067QWKSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    QWKSketchAbstract::addSketchComponents (components);
    mFilterDisplay.mFilterControls->addSketchComponents (components);
}

void MRV0067QWKSketch::frameUpdate (float)
{
    const auto& latest = latestParameterView;
    const auto& displayed = displayedParameterView;
    const auto value = [&latest] (int i) { return *latest.at (static_cast<std::size_t> (i)).plainValue; };
    const auto changed = [&latest] (int i) { return *latest.at (static_cast<std::size_t> (i)).changed; };

    if (changed (softClipReadout))
        applyReadoutChoice (*mNumericDisplay, product.parameterTable->descriptor (softClipReadout).excludedValues,
                            value (softClipReadout));
    if (changed (vuMeterMode)) applyVuMeterMode (*mVuMeter, value (vuMeterMode), value (vuMeterRefLevel));
    if (changed (vuMeterRefLevel)) applyVuReferenceLevel (*mVuMeter, value (vuMeterMode), value (vuMeterRefLevel));

    // The emphasis page is the pane's first: opening or closing the pane
    // alone recomputes the curve, whatever page shows.
    bool recompute = mPaneChanged;
    if (! recompute)
        for (const int index : mFilterCurveParameters)
        {
            if (index < 0 || static_cast<std::size_t> (index) >= displayed.size()) throw std::out_of_range ("vector");
            if (*displayed[static_cast<std::size_t> (index)].changed)
            {
                recompute = true;
                break;
            }
        }
    mFilterDisplay.frameUpdate (recompute, latest, displayed);

    applySoftClipSwitches (*mSoftClipCurve, changed (softClipSaturation), value (softClipSaturation),
                           changed (softClipLimiter), value (softClipLimiter));
    mPaneChanged = false;
}
