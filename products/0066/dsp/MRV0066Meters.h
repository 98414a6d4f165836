#pragma once

// The meter ids of the compressor plug-in: what its DSP sends to the
// editor's views through its MeterMessaging registry, audio thread to render
// thread. Every push happens only while an editor subscribes (the registry's
// subscribed flag), and is dropped while the registry is paused, while the
// key has no subscriber and when its queue is full (which raises the
// registry's overflow flag). An element never grows on the audio thread: a
// subscriber that made it smaller than the DSP's block receives the first
// frames or values.
//
// The element a subscriber must create for each key, and what arrives:
enum MRV0066MeterId : unsigned
{
    // DataPoint<float>: the compressor's gain reduction of the block, dB ≤ 0.
    compressorGainReduction = 0,
    // Not written by this product.
    unusedMeter1 = 1,
    // DataPoint<float>: the compressor's held (lowest) gain reduction since
    // the last meter reset, dB ≤ 0.
    heldCompressorGainReduction = 2,
    // MRVAudioBufferMeter<double> (compressor channels × block): the
    // compressor's filtered sidechain signal, before envelope detection.
    sidechainSignal = 3,
    // DataArray<float> of 2: {level lost to compression (dB ≥ 0), frames of
    // the block}, in blocks where the makeup measurement completes.
    compressionLoss = 4,
    // DataPoint<float>: that loss minus the current Makeup Gain, dB.
    makeupGap = 5,
    // MRVAudioBufferMeter<float> (channels × block): the VU meter's source
    // as VU Meter Mode selects it: LMTR the limiter's gain (1 while the
    // soft-clip section is not fully on), DRIVE the drive distortion
    // measure, OUT the output before the host-rate stage, COMP the
    // compressor's gain without makeup.
    vuSource = 6,
    // Sub-index 0: MRVAudioBufferMeter<float> (2 × ceil(block / k)): the
    // soft-clip curve points, channel 0 input levels, channel 1 output
    // levels, in blocks with at least one point. Sub-index 1:
    // DataArray<float> of 2: {input peak, output peak} of the section.
    softClipCurve = 7,
    // DataArray<float> of 12: the Soft Clip Readout values: held limiter
    // gain reduction (dB), integrated loudness (LUFS, −inf while not
    // measured), loudness range (LU, 0 while not measured), then 0.
    softClipReadouts = 8,
    // MRVAudioBufferMeter<float>: meter 3 in single precision.
    sidechainSignalFloat = 9,
};

// The VU meter's sources by VU Meter Mode.
enum MRV0066VuMeterMode : int
{
    vuLimiter = 0,
    vuDrive = 1,
    vuOutput = 2,
    vuCompressor = 3,
};

class MeterMessaging;

// One reading to key {id, 0}, by the push rules above.
void pushMeterPoint (MeterMessaging& registry, unsigned id, float value);
