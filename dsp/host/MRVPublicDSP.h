#pragma once

// The DSP host: sits between the plug-in processor and the product DSP.
//
// It owns two product DSPs from the start: the host-rate one and the
// oversampled one (twice the block size and rate, run between a 2× up and a
// 2× down converter). One of them is active; per block the host gathers the
// main and sidechain input, applies the smoothed input and output gains (dB),
// runs the active DSP and mixes the result with a latency-compensated dry
// copy of the input according to the power switch.
//
// A change of HQ Mode fades the output to silence in 50 ms while the work
// thread builds the other DSP, swaps it in at the first block that starts
// silent, announces the new latency (latencyChanged, then dspChanged, on the
// thread that swaps) and fades back in over 50 ms. Offline (the active DSP's
// non-realtime flag) every block waits for the work thread before it
// returns, so a switch takes the same blocks however fast the host renders. The old DSP is destroyed
// on the work thread, never on the audio thread. Before the first block and
// after reset() ("not running") changes take effect at once, also when they
// come while the clean-up of an earlier switch is still running; those of a
// real-time block's values (setBlockValuesRealtime) only when they need
// nothing built or waited for.
//
// Input that is not a number or infinite counts as 0 from the first thing
// the host does with it (main and sidechain alike), so that no converter,
// gain, filter, meter or dry path of either product ever holds it; finite
// samples pass bit for bit.
//
// Other threads reach the active DSP through shareActiveDSP(): a shared
// reference that keeps the DSP alive across a swap. The work thread frees a
// swapped-out DSP only once no such reference is left, so letting go of one
// never destroys the DSP on the thread that happens to let go last (which
// could be the audio thread).
//
// Threads: construction and setChannelTypes on the message thread;
// processBlock, setPlaying and setParameter on the audio thread; reset() and
// the setParameter calls before it on whatever thread resets the processor,
// never at the same time as processBlock. The audio thread allocates
// nothing, takes no lock and never waits: it hands a build or a clean-up to
// the work thread by a request that returns at once (MRVWorkThread). Only
// an offline block waits, for the work thread. Before the first block (not
// running) a change that needs a DSP built builds it, and waits for the
// work thread, on the calling thread, unless the caller said its values
// come from a real-time block (setBlockValuesRealtime).

#include "core/utils/MRVSharedSlot.h"
#include "core/utils/QWKSignals.h"
#include "dsp/productbase/MRVAbstractDSP.h"
#include "dsp/productbase/MRVStreamFormat.h"
#include "dsp/base/MRVWorkThread.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/fades/MRVBypassMixer.h"
#include "dsp/productbase/MRVHostedProduct.h"
#include "dsp/resampling/MRVSRC.h"
#include "dsp/smoothing/MRVEasingFloat.h"
#include "params/QWChannelSet.h"

#include <atomic>
#include <memory>
#include <vector>

class MRVPublicDSP : public MRVStreamFormat
{
public:
    static constexpr unsigned kOversamplingFactor = 2;

    // The host rates the host runs at. The 2× converters take no rate below
    // 8000 Hz. Upwards nothing stops the DSP, but its memory and set-up time
    // grow with the rate (about 0.8 GB and 10 s at 10 MHz, 12 GB at 100 MHz)
    // until its allocations fail: the limit is 768 kHz, the top rate audio
    // interfaces run at.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    // False for NaN and infinities too.
    static bool isSampleRateSupported (double sampleRate) noexcept
    {
        return sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
    }

    // Builds both product DSPs, the converters, buffers, gains and the
    // bypass. With hq the oversampled DSP is active at once (the host-rate
    // one is destroyed here); otherwise it waits for the first HQ Mode value.
    // Throws std::invalid_argument for a rate isSampleRateSupported refuses
    // (before building anything), otherwise what the product or the
    // converters throw (allocation failure).
    MRVPublicDSP (const MRVHostedProduct& product, unsigned blockSize, double sampleRate, unsigned inputChannels,
                  unsigned outputChannels, unsigned sidechainChannels, QWChannelSet inputLayout,
                  QWChannelSet outputLayout, QWChannelSet sidechainLayout, bool hq);

    // Stops the work thread first (a pending job is dropped, a running one
    // finishes); DSPs still held are released here.
    ~MRVPublicDSP() = default;

    MRVPublicDSP (const MRVPublicDSP&) = delete;
    MRVPublicDSP& operator= (const MRVPublicDSP&) = delete;

    // Emitted at every swap of the product DSP, in this order.
    QWKSignals::Signal<void()> latencyChanged;
    QWKSignals::Signal<void()> dspChanged;

    // One block. in holds at least the input channel count of channels, out
    // at least the output channel count, sidechain at least the sidechain
    // count when present (without a sidechain bus it is not read). in and out
    // may be the same buffer. A call of more than the block size is run as
    // several blocks of at most the block size.
    void processBlock (const MRVAudioBuffer<float>& in, MRVAudioBuffer<float>& out,
                       const MRVAudioBuffer<float>& sidechain, unsigned frames, bool sidechainPresent);

    // Passes the value to the active DSP (0 for a link parameter the channel
    // counts do not support) and reacts to HQ Mode. An index past the
    // product's parameters or a value that is not finite is refused: nothing
    // is written and false returned.
    bool setParameter (unsigned index, float value, bool applyMapper);
    // The other argument order (flag, then value) would convert silently
    // and send the flag as the value; it does not compile.
    void setParameter (unsigned index, bool applyMapper, float value) = delete;
    void setPlaying (bool playing);
    // Kept for the DSPs built later; the active DSP gets a copy now.
    void setChannelTypes (const std::vector<int>& channelTypes);

    // Audio thread, before it sends a block's values: whether the block runs
    // in real time. Until the next reset, the values of a real-time block
    // never build a DSP or wait on the calling thread, also before the first
    // block: an HQ Mode change whose DSP is not waiting ready fades and has
    // it built on the work thread, as while running. One whose DSP waits
    // (the one built with the host) still takes effect at once before the
    // first block. An offline block's first values build at once.
    void setBlockValuesRealtime (bool realtime) noexcept { mRealtimeValues = realtime; }

    // Waits for the work thread, completes a switch whose DSP is ready
    // without waiting for the fade (and its clean-up), serves an HQ Mode
    // change that came during the switch, ends a fade back in, clears the
    // converters, the bypass and the gains (their next targets jump) and
    // resets the active DSP.
    // Until the next processBlock changes take effect at once.
    void reset();

    // Returns once the work thread has finished every build and clean-up
    // handed to it so far. For a caller that needs the background part of a
    // switch done before it goes on (an offline render, a test); never on
    // the audio thread.
    void waitForWorkThread() { mWorkThread.waitUntilIdle(); }

    // The DSP that processes audio. The caller sets transport details and the
    // offline flag on it directly and reads its host meter values.
    MRVAbstractDSP& getActiveDSP() { return *mActive; }
    const MRVAbstractDSP& getActiveDSP() const { return *mActive; }

    // Any thread: the active DSP, kept alive while the reference is held,
    // also when a swap replaces it meanwhile. No lock, no wait, no
    // allocation. Hold the host itself while holding the reference, and let
    // go of both soon: the work thread waits for the reference before it
    // frees a swapped-out DSP.
    std::shared_ptr<MRVAbstractDSP> shareActiveDSP() const noexcept { return mShared.read(); }

    // Host samples.
    unsigned getLatency() const { return mLatency.load(); }
    unsigned getUpcomingLatency() const { return mUpcomingLatency.load(); }
    // What to tell the plug-in host: the coming DSP's latency once it is
    // built, during a switch; otherwise the active one's.
    unsigned getReportedLatency() const;

    // The latency a plug-in tells its host: `latency` rounded up to a whole
    // number of kHostLatencyStep samples, its output delayed by the
    // difference. Hosts delay every other track by it, and some do so with
    // vector routines that store whole vectors: Ardour 7.3's AVX-512 copy,
    // mix and gain routines write up to seven floats past the end of a run
    // that is short and does not start on a 64-byte boundary, which its
    // latency compensation makes of a delay that is not a whole number of 16
    // samples (Ardour aborted with a corrupted heap at the session's end
    // once it had compensated Ostrel3's 260 samples). A latency in whole
    // 64-byte vectors of floats keeps every such run aligned, for at most 15
    // samples more.
    static constexpr unsigned kHostLatencyStep = 16;
    static unsigned hostLatencyFor (unsigned latency) noexcept
    {
        return (latency + kHostLatencyStep - 1) / kHostLatencyStep * kHostLatencyStep;
    }
    unsigned getHostLatency() const { return hostLatencyFor (getReportedLatency()); }
    bool isSwitching() const { return mSwitching.load(); }
    // Whether the calls come from the audio thread's blocks: running (from
    // the first block to the next reset), or the values of a real-time block
    // before the first. The handler of a swap's signals asks it: then the
    // swap is made on the audio thread.
    bool callsComeFromBlocks() const noexcept { return mRunning || mRealtimeValues; }
    bool isUpcomingReady() const { return mUpcomingReady.load(); }
    bool isHQActive() const { return mHQActive.load(); }
    bool isHQRequested() const { return mHQRequested.load(); }

    // The latency of the 2× converter pair, host samples.
    double getHQExtraLatency() const { return mHQExtraLatency; }

    // Block size, rate, channels and layouts: the queries of MRVStreamFormat.

private:
    void processSubBlock (const MRVAudioBuffer<float>& in, MRVAudioBuffer<float>& out,
                          const MRVAudioBuffer<float>& sidechain, unsigned offset, unsigned n, bool sidechainPresent);
    void gather (const MRVAudioBuffer<float>& in, const MRVAudioBuffer<float>& sidechain, unsigned offset, unsigned n,
                 bool sidechainPresent);
    void readHostParameters();
    // Whether the switch gain must be applied to this block.
    enum class SwitchFade
    {
        none,    // the gain is steady at 1
        applied, // a switch fades out or back in
    };
    void processHostRatePath (unsigned n, SwitchFade fade, bool sidechainPresent);
    void processHQPath (unsigned n, SwitchFade fade, bool sidechainPresent);

    std::shared_ptr<MRVAbstractDSP> buildDSP (bool oversampled) const;
    unsigned latencyOf (const MRVAbstractDSP& dsp) const;
    bool hqParameterIsOn() const;

    // The HQ Mode reaction of setParameter, also run when a change that came
    // during a switch is taken up after it.
    void requestHQ (bool on);
    // Not running: brings a switch in progress to its end at once (its build
    // is done, its swap made, its clean-up waited for).
    void finishSwitchWhileStopped();
    // Starts or completes a change whose new DSP must still be built.
    void startBuild();
    // Builds the DSP HQ requested asks for (work thread, or the caller's when
    // not running). A failing build leaves the old DSP in charge.
    void initUpcomingDSP();
    // When a waiting DSP may be swapped in.
    enum class SwapWhen
    {
        silent, // only once the fade-out has reached silence
        now,    // at once (not running, or a reset)
    };
    // Where the DSP swapped out is released.
    enum class ReleaseOld
    {
        onWorkThread, // handed to the work thread, which ends the switch
        here,         // on the calling thread, which ends the switch itself
    };
    void switchToUpcomingDSP (SwapWhen when, ReleaseOld release);
    // Work thread: drops the DSP swapped out (or the one never swapped in).
    void cleanupInactiveDSP();
    // Caller's thread: after a failed build, fades back in and ends the switch.
    void recoverFromFailedBuild();
    void postCleanup();

    MRVHostedProduct mProduct;

    bool mRunning = false;
    // The values come from a real-time block (setBlockValuesRealtime).
    bool mRealtimeValues = false;
    std::atomic<unsigned> mUpcomingLatency { 0 };
    std::atomic<unsigned> mLatency { 0 };
    double mHQExtraLatency = 0.0;

    std::shared_ptr<MRVAbstractDSP> mUpcoming;
    std::shared_ptr<MRVAbstractDSP> mActive;
    std::shared_ptr<MRVAbstractDSP> mInactive;
    // What shareActiveDSP() hands out: the active DSP, with the upcoming one
    // staged beside it until the swap flips it in (on the audio thread).
    MRVSharedSlot<std::shared_ptr<MRVAbstractDSP>> mShared;

    // 1 in steady state; fades to 0 and back around a swap.
    MRVEasingFloat<float> mSwitchGain;

    MRVSRC<double> mUp;
    MRVSRC<double> mDown;
    MRVSRC<float> mSidechainUp;

    // Main then sidechain channels, at twice the rate and at the host rate.
    MRVAudioBuffer<float> mHQInput;
    MRVAudioBuffer<float> mHQOutput;
    MRVAudioBuffer<float> mInput;
    MRVAudioBuffer<float> mMainInput;
    MRVAudioBuffer<float> mSidechainInput;
    MRVAudioBuffer<float> mHQMain;
    MRVAudioBuffer<float> mHQSidechain;
    // Aimed at the caller's output channels during processBlock.
    MRVAudioBuffer<float> mOutputView;

    std::vector<int> mChannelTypes;

    std::unique_ptr<MRVBypassMixer> mBypass;
    MRVEasingFloat<float> mInputGain;
    MRVEasingFloat<float> mOutputGain;

    // Per parameter index: a link parameter these channel counts do not
    // support, whose value reaches the product as 0.
    std::vector<bool> mLinkZeroed;

    // A DSP change is in progress, from its start until the old DSP is gone.
    std::atomic<bool> mSwitching { false };
    std::atomic<bool> mUpcomingReady { false };
    std::atomic<bool> mHQActive { false };
    std::atomic<bool> mHQRequested { false };
    // The work thread could not build the requested DSP.
    std::atomic<bool> mBuildFailed { false };
    // An HQ Mode change came while a switch ran; looked at again once it ends.
    bool mHQChangeDeferred = false;

    // The work thread's jobs, by number.
    enum WorkJob : std::size_t
    {
        buildJob = 0,   // initUpcomingDSP
        cleanupJob = 1, // cleanupInactiveDSP
    };
    // Last: stopped first, before anything its jobs touch is destroyed.
    MRVWorkThread mWorkThread;
};
