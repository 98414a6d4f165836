#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/base/MRVAudioBase.h"
#include "dsp/base/MRVParameterState.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVDelay.h"
#include "dsp/filters/MRVLadderFilter.h"
#include "dsp/fir/MRVFAMEQ.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "dsp/fir/MRVCurveEQ.h"

#include <vector>

// The detector signal of a dynamics stage: the main signal or an external
// sidechain, blended with equal power, then shaped by a resonant high-pass
// (the "Low" controls), a resonant low-pass (the "High" controls), a spectral
// tilt and a trim gain. The compressor of the first product hears its
// sidechain through it; the soft clipper of the second product uses the same
// object as its emphasis filter and drives its parts directly.
//
// The tilt is an FIR equaliser designed from a curve that rises (or falls)
// smoothly by 2·T dB from far below 20 Hz to far above 20 kHz and is then
// offset so that its RMS under a fixed loudness weighting w(f) equals that of
// w alone: tilting the detector changes its balance, not how loud it sounds.
//
// The filter switch acts by zeroing tilt, resonance and slope and bypassing
// the trim; the cutoffs stay where they are, so switching back on does not
// sweep the filters. Everything is allocated by the constructor; the block
// operations and the setters allocate nothing and run on the audio thread.
class MRV0066Sidechain : public MRVAudioBaseM
{
public:
    // The filter's parameter rows, counted from the first ("Filter On/Off").
    // Both products carry them in this order, starting at different indices.
    enum Row : unsigned
    {
        rowFilterOn = 0,
        rowTilt,
        rowFreqLow,
        rowResonanceLow,
        rowSlopeLow,
        rowFreqHigh,
        rowResonanceHigh,
        rowSlopeHigh,
        rowScale, // read by the view only
        rowTrim,
        rowSource,
        rowListen,
        rowBlend,
        rowCount
    };

    // The trim value that mutes the detector.
    static constexpr float kTrimMute = -96.0f;

    // Design length of the tilt equaliser: 4096 up to 48 kHz, doubled for
    // every further octave of sample rate.
    static unsigned tiltLengthFor (double sampleRate);

    // Built on the owning stage's main setup and registered with its
    // resetter (the filters, equaliser and trim register themselves).
    explicit MRV0066Sidechain (const MRVAudioSetup& setup);
    ~MRV0066Sidechain() override;

    MRV0066Sidechain (const MRV0066Sidechain&) = delete;
    MRV0066Sidechain& operator= (const MRV0066Sidechain&) = delete;

    // Settings, in plain parameter values. filterOn is 0 or 1.
    void setTilt (float tiltDb, float filterOn);
    void setTrim (float trimDb, float filterOn);
    void setLowFilter (float hz, float resonanceDb, float slopePercent, float filterOn);
    void setHighFilter (float hz, float resonanceDb, float slopePercent, float filterOn);
    // source 1 selects the external sidechain, blended in by blendPercent.
    void setSourceBlend (float source, float blendPercent);
    void setListen (float listen);

    // The settings whose parameters changed in this block, rows counted from
    // `first`, in the order the compressor takes them: tilt, trim, low
    // filter, high filter, source blend. Listen is taken separately, later.
    void applyFilterParameterChanges (const std::vector<MRVParameterState>& params, unsigned first);
    void applyListenParameterChange (const std::vector<MRVParameterState>& params, unsigned first);

    // Fills the detector signal with the first n frames of the block: the
    // main signal, or the equal-power blend sin(vπ/2)·external +
    // cos(vπ/2)·main while the external source is selected (and present) or
    // the blend is away from 0. External channels follow the library's
    // channel rule; a detector channel that no external channel feeds hears
    // the main signal alone. Then advances the listen value by n.
    void selectSource (const MRVAudioBuffer<double>& main, const MRVAudioBuffer<float>& sidechain,
                       bool sidechainPresent, unsigned n);

    // High-pass, low-pass, tilt and trim on the detector signal, in place.
    void filter (unsigned n);

    // Clears the tilt equaliser's signal state (it is in no resetter of its
    // own) and, when it has been in use, the listen delay.
    void reset() override;

    MRVAudioBuffer<double>& signal() { return mSignal; }
    const MRVAudioBuffer<double>& signal() const { return mSignal; }

    MRVLadderFilterNoSVF& lowFilter() { return mLowFilter; }   // the high-pass side
    MRVLadderFilterNoSVF& highFilter() { return mHighFilter; } // the low-pass side
    MRVFAMEQ<float, double>& tiltEQ() { return *mTilt.mEq; }
    MRVEasingFloat<double>& trim() { return mTrim; }
    MRVEasingFloat<double>& sourceBlend() { return mSourceBlend; }
    MRVEasingFloat<double>& listen() { return mListen; }
    MRVDelay<double>& listenDelay() { return mListenDelay; }
    bool isListenDelayInUse() const { return mListenDelayInUse; }
    void setListenDelayInUse (bool inUse) { mListenDelayInUse = inUse; }
    bool isExternalSelected() const { return mExternalSelected; }

    // The tilt curve in dB on the equaliser's grid, and the loudness
    // weighting under which it keeps the detector's RMS.
    unsigned getTiltLength() const { return mTilt.mFftSize; }
    unsigned getTiltPoints() const { return mTilt.mBins; }
    const double* tiltFrequencies() const { return mTilt.mFrequencies.data(); }
    const double* tiltCurve() const { return mTilt.mCurve.data(); }
    const double* tiltWeights() const { return mTilt.mReference.data(); }

private:
    MRVAudioBuffer<double> mSignal;
    MRVArray<double> mBlendScratch;
    MRVLadderFilterNoSVF mHighFilter;
    MRVLadderFilterNoSVF mLowFilter;
    MRVCurveEQ<float> mTilt;
    MRVEasingFloat<double> mTrim;
    MRVEasingFloat<double> mSourceBlend;
    bool mListenDelayInUse = false;
    MRVDelay<double> mListenDelay;
    MRVEasingFloat<double> mListen;
    bool mExternalSelected = false;
};
