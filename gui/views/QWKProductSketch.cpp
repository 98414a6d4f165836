/*
 * Builds the views that the product sketches share, connects them to their meters and passes
 * parameter changes on to them. The layout and meter ids given at construction decide which entry,
 * meter and parameter belongs to which view. Readings then reach the views through callbacks
 * subscribed at the hub, while settings reach them through updateSharedViews, which compares
 * nothing itself but relies on the changed flags in the parameter views.
 */
#include "gui/views/QWKProductSketch.h"

#include "dsp/meters/SharedMeterTypes.h"
#include "gui/views/QWKSketchControlLink.h"
#include "gui/views/SketchFrameRules.h"
#include "params/ParameterTable.h"

#include <functional>
#include <stdexcept>
#include <utility>

// Members initialise in the order the class declares them, not in the order written here. Since
// ids is moved into mIds, that member must stay declared after those whose initialisers read ids.
QWKProductSketch::QWKProductSketch (const SketchProduct& productIn, Config config,
                                    const QWSketchAudioParams& configuration, const FilterControlGroups& filterGroups,
                                    SharedViewIds ids)
    : QWKSketchAbstract (productIn, config),
      mVuMeter (std::make_shared<MRVVUMeter> (productIn, ids.needleMeter, configuration, false)),
      mNumericDisplay (std::make_shared<MRV0066NumericDisplay> (productIn, ids.softClipReadout)),
      mSoftClipCurve (std::make_shared<MRV0066SoftClipCurve> (productIn, ids.softClipPlot, configuration)),
      mFilterDisplay (productIn, ids.filterDisplay, configuration, filterGroups),
      mFilterCurveParameters (ids.filterCurveParameters), mControlLink (std::make_shared<QWKSketchControlLink>()),
      mIds (std::move (ids))
{
    mVuMeter->primaryNeedle = { 1.0f, 1.0f, 1.0f, 1.0f };
    // The scale's figures at a medium weight: hairlines turned off the
    // pixel grid spread into grey at the smaller window sizes.
    mVuMeter->setCaptions (12, 12.0f, 9.0f, { { "wght", 400.0f } }, { { "wght", 500.0f } });
    mFilterDisplay.configure();
    mFilterDisplay.mFilterControls->controlLink = mControlLink;
}

QWKProductSketch::~QWKProductSketch() = default;

void QWKProductSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QWKComponent>> components)
{
    // The list is passed by copy, not moved, because the filter controls need the same components
    // on the next line.
    QWKSketchAbstract::addSketchComponents (components);
    mFilterDisplay.mFilterControls->addSketchComponents (components);
}

void QWKProductSketch::addSketch (std::shared_ptr<MRVSketch> sketch) { addSketchByZOrder (*this, std::move (sketch)); }

void QWKProductSketch::addSketches (std::initializer_list<std::shared_ptr<MRVSketch>> list)
{
    // The elements of an initializer_list are const, so the loop copies each pointer and moves the
    // copy on.
    for (auto sketch : list)
        addSketch (std::move (sketch));
}

// The bound callbacks hold their own copies of the view pointers. The element type, the callback
// and the sizes given in a subscription belong together: the update methods cast to one meter type
// and throw std::bad_cast for another.
void QWKProductSketch::subscribeSharedViews (MeterMessaging& hub, const QWSketchAudioParams& configuration)
{
    using namespace std::placeholders;
    using namespace SharedMeterTypes;
    const auto outputs = static_cast<unsigned> (configuration.outputChannels);
    const auto block = static_cast<unsigned> (configuration.maximumBlockSize);

    // Views off screen (the advanced pane's pages, a closed pane) ask for
    // no frames: their readings wait, or are dropped once their ring is full.
    hub.subscribe<MRVAudioBufferMeter<float>> (mIds.filterSpectrum,
                                               std::bind (&MRVColorBars::update, mFilterDisplay.mColorBars, _1),
                                               outputs, block, { .shown = mFilterDisplay.mColorBars->onScreen });
    hub.subscribe<MRVAudioBufferMeter<float>> (mIds.needleMeterSource, std::bind (&MRVVUMeter::update, mVuMeter, _1),
                                               outputs, block, { .shown = mVuMeter->onScreen });
    // The count matches the check in MRV0066NumericDisplay::update, which throws for arrays of
    // fewer values.
    hub.subscribe<DataArray<float>> (mIds.readoutValues, 0,
                                     std::bind (&MRV0066NumericDisplay::update, mNumericDisplay, _1),
                                     MRV0066NumericDisplay::readoutCount, { .shown = mNumericDisplay->onScreen });
    // One id is subscribed twice, here for the captured points and below for the peaks, as two
    // element types with a callback each.
    hub.subscribe<MRVAudioBufferMeter<float>> (mIds.softClipCapture,
                                               std::bind (&MRV0066SoftClipCurve::updatePoints, mSoftClipCurve, _1), 2u,
                                               block, { .shown = mSoftClipCurve->onScreen });
    hub.subscribe<DataArray<float>> (mIds.softClipCapture, 1,
                                     std::bind (&MRV0066SoftClipCurve::updatePeaks, mSoftClipCurve, _1), 2u,
                                     { .shown = mSoftClipCurve->onScreen });
}

// The index is range-checked by at(); a negative one becomes a huge size_t and fails the same
// check.
float QWKProductSketch::plainValue (int index) const
{
    return *latestParameterView.at (static_cast<std::size_t> (index)).plainValue;
}

// Reads the flag from the same view as plainValue, so flag and value belong to the same state. The
// filter curve's test in updateSharedViews reads the displayed view instead.
bool QWKProductSketch::valueChanged (int index) const
{
    return *latestParameterView.at (static_cast<std::size_t> (index)).changed;
}

void QWKProductSketch::updateSharedViews (bool recomputeCurve)
{
    const auto& displayed = displayedParameterView;
    const int readout = mIds.softClipReadoutChoice, mode = mIds.vuMeterMode, reference = mIds.vuMeterRefLevel;

    if (valueChanged (readout))
        applyReadoutChoice (*mNumericDisplay,
                            product.parameterTable->descriptor (static_cast<std::size_t> (readout)).excludedValues,
                            plainValue (readout));
    // Both calls take mode and reference together. If both parameters changed, the mode is applied
    // first, already with the new reference, and the reference follows.
    if (valueChanged (mode)) applyVuMeterMode (*mVuMeter, plainValue (mode), plainValue (reference));
    if (valueChanged (reference)) applyVuReferenceLevel (*mVuMeter, plainValue (mode), plainValue (reference));

    // A request from the caller is enough; otherwise one changed curve parameter decides it and
    // ends the search.
    bool recompute = recomputeCurve;
    if (! recompute)
        for (const int index : mFilterCurveParameters)
        {
            // operator[] checks no range, so this does, with the negative test ahead of the cast.
            if (index < 0 || static_cast<std::size_t> (index) >= displayed.size()) throw std::out_of_range ("vector");
            if (*displayed[static_cast<std::size_t> (index)].changed)
            {
                recompute = true;
                break;
            }
        }
    // Runs whether or not the curve is recomputed; the flag merely tells it which case applies.
    mFilterDisplay.frameUpdate (recompute, latestParameterView, displayed);

    // Unlike the readout and meter settings above, the switches are passed on in each call, with
    // their changed flags as arguments.
    applySoftClipSwitches (*mSoftClipCurve, valueChanged (mIds.softClipSaturation),
                           plainValue (mIds.softClipSaturation), valueChanged (mIds.softClipLimiter),
                           plainValue (mIds.softClipLimiter));
    // Cleared last, so an exception thrown above leaves the flag set for the next call.
    mPaneChanged = false;
}
