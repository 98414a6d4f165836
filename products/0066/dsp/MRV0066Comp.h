#pragma once

#include "core/vector/biquad/vMRV_biquad.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/base/MRVParameterState.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/fades/MRVFaded.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "products/0066/dsp/MRVParameterListener.h"

#include <vector>

// The compressor stage of the product: sidechain filter, envelope detector,
// linking, gain computer and ballistics, makeup and mix. Its detector blocks
// are the shared MRV0066Sidechain, MRVHilbert and MRVSidechainLink; the two
// parts that only this stage uses are nested here, complete, so that the
// stage's own members can hold them by value (two level measures) and by
// owned pointer (the mid/side stage, present only for two channels).
class MRV0066Comp : public MRVAudioBaseM, public MRVParameterListener
{
public:
    // A slow level measure for the makeup suggestion: the high-passed (38 Hz,
    // the high-pass of the K-weighting) mean square of all channels summed,
    // smoothed by a one-pole of 0.3 s, held at its peaks and let down
    // towards −72 dB (6 % of the way left after ten seconds), then smoothed
    // again block by block (1 % left after one second). A restart makes the
    // held value fall a hundred times faster, recovering over ten seconds,
    // so that the measure follows a changed setting at once.
    //
    // Single precision throughout; nothing allocates after construction.
    class LevelAccumulator
    {
    public:
        static constexpr float kFloor = 6.309575e-8f; // −72 dB as a mean square

        LevelAccumulator (double sampleRate, unsigned blockSize, unsigned channels);

        LevelAccumulator (const LevelAccumulator&) = delete;
        LevelAccumulator& operator= (const LevelAccumulator&) = delete;

        // Measures the first n ≤ block size frames. Channels follow the
        // library's channel rule (a one-channel input feeds every channel);
        // channels the input does not have count as silent.
        void process (const MRVAudioBuffer<double>& in, unsigned n, bool restart);

        // Forgets everything measured: the outputs are invalid until the next
        // block, the decay runs at its normal rate. The filters keep their
        // state.
        void clear();

        float getSmoothed() const { return mSmoothed; } // a mean square
        bool isSmoothedValid() const { return mSmoothedValid; }
        float getHeld() const { return mHeld; }
        bool isHeldValid() const { return mHeldValid; }
        float getRamp() const { return mRamp; }

    private:
        double mSampleRate;
        unsigned mChannelDivisor;
        float mHeld = 0.0f;
        bool mHeldValid = false;
        float mSmoothed = 0.0f;
        bool mSmoothedValid = false;
        float mRamp = 1.0f;
        MRVAudioBuffer<float> mScratch;
        std::vector<vMRV_biquad::Vectorized<float>> mHighPass;
        float mPower = 0.0f;
    };

    // Comp Link Mode for a two-channel compressor: compress left and right,
    // or mid and side. A mode change fades the stage to silence over 100 ms,
    // switches while silent and fades back in over 100 ms. Comp Link Side
    // Gain scales the side part of the detector signal in both modes; at
    // −96 dB both detectors carry the mid signal (up to a residue of
    // 10^(−96/20) of the side), which links them whatever the link amounts.
    //
    // The compressor calls preStage before it delays the main signal and
    // filters the detector, and postStage after it has applied the gain. The
    // main signal therefore passes the fade twice during a switch: once here
    // before the compressor's delay and once after it.
    class CompMidSide : public MRVAudioBase
    {
    public:
        // Built on the compressor's main setup and registered with its
        // resetter; the side gain registers itself too. The first block takes
        // the mode requested by then at once, at full level.
        explicit CompMidSide (const MRVAudioSetup& mainSetup);

        // The next mode switch drops to silence at once and fades back in.
        void reset() override;

        void setSideGainDb (double dB);
        void requestMidSide (bool midSide);
        // Comp Link Mode and Comp Link Side Gain, when their flags say so.
        void applyParameterChanges (const std::vector<MRVParameterState>& params);

        // Advances the fade and the side gain by n; converts channels 0 and 1
        // of main and detector to mid = (L + R)/2 and side = (L − R)/2 in
        // Mid/Side mode (in Left/Right mode only the detector, and back);
        // scales the detector's side by the side gain; multiplies every
        // channel of main and detector by the fade.
        void preStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector, unsigned n);

        // In Mid/Side mode converts main back to left = mid + side and
        // right = mid − side, and, while the detector is being listened to,
        // the detector too (times the fade). Then multiplies every channel of
        // main by the fade again.
        void postStage (MRVAudioBuffer<double>& main, MRVAudioBuffer<double>& detector, bool listening, unsigned n);

        bool isMidSide() const { return mModeSwitch.getCurrent(); }
        const MRVEasingFloat<double>& sideGain() const { return mSideGain; }
        const MRVFaded<double, bool>& modeSwitch() const { return mModeSwitch; }

    private:
        MRVEasingFloat<double> mSideGain;
        MRVFaded<double, bool> mModeSwitch;
    };
};
