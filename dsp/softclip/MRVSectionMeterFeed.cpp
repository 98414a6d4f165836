/*
 * Brackets the section's gain with two calls per block. beforeGain decides who listens and stores
 * the answer; afterGain acts on that stored answer without asking again, so a subscription that
 * changes in between cannot pair an output with no input.
 */
#include "dsp/softclip/MRVSectionMeterFeed.h"

#include "dsp/meters/MeterMessaging.h"

void MRVSectionMeterFeed::beforeGain (MeterMessaging* registry, MRVSoftClipCapture& capture, MRVAnalogTHD<float>& thd,
                                      const MRVAudioBuffer<double>& input, unsigned n, bool driveSelected,
                                      bool selectionChanged)
{
    mRegistry = registry != nullptr && registry->isSubscribed() ? registry : nullptr;
    // Read before the flag is overwritten: unfed last block and fed now makes the restart argument
    // true.
    const bool wasFed = mDriveFed;
    mDriveFed = mRegistry != nullptr && driveSelected;
    if (mRegistry != nullptr) capture.capture (input, n, false);
    if (mDriveFed) thd.processInput (input, n, ! wasFed || selectionChanged);
}

void MRVSectionMeterFeed::afterGain (MRVSoftClipCapture& capture, MRVAnalogTHD<float>& thd,
                                     const MRVAudioBuffer<double>& output, unsigned n, unsigned curveMeterId,
                                     unsigned driveMeterId)
{
    if (mRegistry == nullptr) return;
    capture.capture (output, n, true);
    capture.push (*mRegistry, curveMeterId);
    if (mDriveFed)
    {
        thd.processOutput (output, n);
        thd.push (*mRegistry, driveMeterId, n);
    }
}
