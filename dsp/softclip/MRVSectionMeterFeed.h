#pragma once

// The two meters that watch the soft-clip section's own signal: the curve
// display's capture (the section's input and output) and the drive
// distortion meter, fed only while the VU meter shows it. Both products run
// them the same way around their section's gain, so the rule for when the
// distortion meter starts afresh lives here once: after any block it was not
// fed, or when the VU meter's mode changed, its filters would otherwise
// carry a stale signal into the first reading.
//
// Audio thread only; allocates nothing.

#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/softclip/MRVAnalogTHD.h"
#include "dsp/softclip/MRVSoftClipCapture.h"

class MeterMessaging;

class MRVSectionMeterFeed
{
public:
    // Before the gain, on the section's delayed input. Does nothing unless
    // someone subscribes to the registry's meters. `driveSelected`: the VU
    // meter shows the drive distortion; `selectionChanged`: its mode
    // changed this block.
    void beforeGain (MeterMessaging* registry, MRVSoftClipCapture& capture, MRVAnalogTHD<float>& thd,
                     const MRVAudioBuffer<double>& input, unsigned n, bool driveSelected, bool selectionChanged);

    // After the gain, on the section's output: completes what beforeGain
    // started this block and pushes it under the product's meter ids.
    void afterGain (MRVSoftClipCapture& capture, MRVAnalogTHD<float>& thd, const MRVAudioBuffer<double>& output,
                    unsigned n, unsigned curveMeterId, unsigned driveMeterId);

private:
    // This block's registry while anyone listens, else null.
    MeterMessaging* mRegistry = nullptr;
    // The distortion meter took this block's input.
    bool mDriveFed = false;
};
