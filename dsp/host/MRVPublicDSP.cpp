#include "dsp/host/MRVPublicDSP.h"

#include "core/utils/MRVPrecondition.h"
#include "core/vector/MRVDispatch.h"
#include "core/vector/vMRV.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
// Multiplies n frames of every channel by a smoothed gain.
void applyGain (const MRVEasingFloat<float>& gain, MRVAudioBuffer<float>& buffer, unsigned n)
{
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        gain.multiply (buffer.getChannel (c), n);
}

// Copies n frames starting at `offset` of source into the first n frames of
// the destination channels [first, first + count), by the channel rule of
// MRVAudioBuffer::copyFrom; channels that receive nothing are left alone.
void copyChannels (const MRVAudioBuffer<float>& source, unsigned offset, MRVAudioBuffer<float>& dest, unsigned first,
                   unsigned count, unsigned n)
{
    for (unsigned c = 0; c < count; ++c)
    {
        const int s = sourceChannelFor (c, source.getNumChannels(), count);
        if (s >= 0)
            std::memcpy (dest.getChannel (first + c), source.getChannel ((unsigned) s) + offset,
                         (std::size_t) n * sizeof (float));
    }
}

// A sample that is not a number or infinite becomes 0; finite ones pass bit
// for bit. Once inside, such a sample would stay for good in whatever keeps
// state: the converters' filters, the dry delay, the product's recursions,
// its meters.
void replaceNonFinite (float* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::fabs (x[i]) <= FLT_MAX ? x[i] : 0.0f;
}

// Builds nothing at a rate the host cannot run (a caller that passes one
// learns why before any allocation).
double checkedSampleRate (double sampleRate)
{
    if (! MRVPublicDSP::isSampleRateSupported (sampleRate))
        throw std::invalid_argument ("MRVPublicDSP: sample rate " + std::to_string (sampleRate) + " Hz is outside "
                                     + std::to_string ((long) MRVPublicDSP::kMinSampleRate) + " to "
                                     + std::to_string ((long) MRVPublicDSP::kMaxSampleRate) + " Hz");
    return sampleRate;
}

// Fade times: the switch gain and the bypass move over 50 ms, the gains at
// 240 dB per second with 12.5 ms for any small step.
constexpr float kSwitchGainRange = 1.0f;
constexpr float kSwitchGainPerSecond = 20.0f;
constexpr float kBypassFadeMilliseconds = 50.0f;
constexpr float kGainRangeDB = 12.0f;
constexpr float kGainDBPerSecond = 240.0f;
constexpr float kRampTime = 0.25f;
} // namespace

MRVPublicDSP::MRVPublicDSP (const MRVHostedProduct& product, unsigned blockSize, double sampleRate,
                            unsigned inputChannels, unsigned outputChannels, unsigned sidechainChannels,
                            QWChannelSet inputLayout, QWChannelSet outputLayout, QWChannelSet sidechainLayout, bool hq)
    : MRVStreamFormat (blockSize, checkedSampleRate (sampleRate), inputChannels, outputChannels, sidechainChannels,
                       inputLayout, outputLayout, sidechainLayout),
      mProduct (product), mSwitchGain (blockSize, sampleRate),
      mHQInput (inputChannels + sidechainChannels, kOversamplingFactor * blockSize),
      mHQOutput (outputChannels, kOversamplingFactor * blockSize),
      mInput (inputChannels + sidechainChannels, blockSize), mMainInput (mInput, 0, inputChannels),
      mSidechainInput (mInput, inputChannels, inputChannels + sidechainChannels), mHQMain (mHQInput, 0, inputChannels),
      mHQSidechain (mHQInput, inputChannels, inputChannels + sidechainChannels),
      mOutputView (mHQOutput, 0, outputChannels), mInputGain (blockSize, sampleRate),
      mOutputGain (blockSize, sampleRate),
      mWorkThread ({ [this] { initUpcomingDSP(); }, [this] { cleanupInactiveDSP(); } })
{
    mActive = buildDSP (false);
    mUpcoming = mActive;
    mShared.exchange (mActive);

    const unsigned hqBlockSize = kOversamplingFactor * blockSize;
    // The converters work on whole rates (they drop the fraction of each).
    // Doubling a fractional host rate such as 48000.5 first would give them
    // 48000 → 96001: a fractional ratio whose filter takes seconds and
    // hundreds of megabytes to design, and whose output length would no
    // longer be exactly twice each block. Doubling the whole rate keeps the
    // exact 2× conversion the oversampled DSP expects.
    const double wholeRate = std::floor (sampleRate);
    const double hqRate = kOversamplingFactor * wholeRate;
    mUp.setup (&mBlockSize, nullptr, inputChannels, 0, 0, wholeRate, hqRate);
    if (sidechainChannels > 0) mSidechainUp.setup (&mBlockSize, sidechainChannels, 0, wholeRate, hqRate);
    mDown.setup (&hqBlockSize, nullptr, outputChannels, 0, 0, hqRate, wholeRate);
    // Each converter counts in its destination samples.
    mHQExtraLatency = mUp.getLatency() / kOversamplingFactor + mDown.getLatency();

    mUpcoming = buildDSP (true);
    mShared.stage (mUpcoming);
    const unsigned maxDryDelay = std::max (latencyOf (*mActive), latencyOf (*mUpcoming));

    mSwitchGain.setSlewRate (kSwitchGainRange, kSwitchGainPerSecond);
    mSwitchGain.jumpTo (1.0f);

    mUpcomingReady = true;
    mHQActive = false;
    mHQRequested = hq;
    mSwitching = hq;
    // Constructed in HQ Mode: the oversampled DSP takes over now and the
    // host-rate one is released here. Otherwise it waits, ready.
    switchToUpcomingDSP (SwapWhen::now, ReleaseOld::here);
    mLatency = latencyOf (*mActive);
    // The waiting DSP's latency is what a switch to it will announce.
    mUpcomingLatency = mUpcoming != nullptr ? latencyOf (*mUpcoming) : mLatency.load();

    mBypass = std::make_unique<MRVBypassMixer> (
        MRVAudioSetup { .blockSize = blockSize, .sampleRate = sampleRate, .channelCount = outputChannels },
        maxDryDelay);
    mBypass->fade().setFadeTime (kBypassFadeMilliseconds);
    mBypass->fade().jumpTo (true);

    for (auto* gain : { &mInputGain, &mOutputGain })
    {
        gain->setSlewRate (kGainRangeDB, kGainDBPerSecond);
        gain->addUnaryTransform (MRVEasingFloat<float>::dBToGain);
        gain->jumpTo (0.0f);
    }

    // The channel counts never change for one host, so the gating is decided
    // once here.
    mLinkZeroed.assign (mActive->getParameterCount(), false);
    for (const auto& gate : mProduct.parameters.linkGates)
        if (gate.index < mLinkZeroed.size() && ! linkRuleHolds (gate.rule, inputChannels, outputChannels))
            mLinkZeroed[gate.index] = true;
}

std::shared_ptr<MRVAbstractDSP> MRVPublicDSP::buildDSP (bool oversampled) const
{
    const unsigned factor = oversampled ? kOversamplingFactor : 1u;
    auto dsp = mProduct.makeDSP ({ factor * mBlockSize, factor * mSampleRate, mInputChannels, mOutputChannels,
                                   mSidechainChannels, mInputLayout, mOutputLayout, mSidechainLayout,
                                   oversampled ? kOversamplingFactor : 0u });
    dsp->reset();
    return dsp;
}

unsigned MRVPublicDSP::latencyOf (const MRVAbstractDSP& dsp) const
{
    if (! dsp.isOversampled()) return dsp.getLatencySamples();
    return (unsigned) ((double) dsp.getLatencySamples() / kOversamplingFactor + mHQExtraLatency);
}

bool MRVPublicDSP::hqParameterIsOn() const { return mActive->getParameterState (mProduct.parameters.hq).value == 1.0f; }

unsigned MRVPublicDSP::getReportedLatency() const
{
    return mSwitching.load() && mUpcomingReady.load() ? mUpcomingLatency.load() : mLatency.load();
}

// ---- Audio thread ---------------------------------------------------------

void MRVPublicDSP::processBlock (const MRVAudioBuffer<float>& in, MRVAudioBuffer<float>& out,
                                 const MRVAudioBuffer<float>& sidechain, unsigned frames, bool sidechainPresent)
{
    // The buffers and converters hold one block size: a longer call is run as
    // consecutive blocks, so every frame is processed.
    unsigned offset = 0;
    do
    {
        const unsigned n = std::min (frames - offset, mBlockSize);
        processSubBlock (in, out, sidechain, offset, n, sidechainPresent);
        offset += n;
        // Offline the host renders as fast as it can: a switch whose DSP is
        // still being built would hold the silence between its fades for as
        // many blocks as the machine takes to build it, and a render would
        // differ from machine to machine (an export with seconds of silence
        // on a fast one). There, whatever a block handed to the work thread
        // is done before the next block, so a switch takes the same blocks
        // everywhere. Real time, the build gets the time the blocks take.
        if (mActive->isNonRealtime()) mWorkThread.waitUntilIdle();
    } while (offset < frames);
}

void MRVPublicDSP::gather (const MRVAudioBuffer<float>& in, const MRVAudioBuffer<float>& sidechain, unsigned offset,
                           unsigned n, bool sidechainPresent)
{
    copyChannels (in, offset, mInput, 0, mInputChannels, n);
    for (unsigned c = 0; c < mInputChannels; ++c)
        replaceNonFinite (mInput.getChannel (c), n);
    if (mSidechainChannels == 0) return;

    if (sidechainPresent)
    {
        for (unsigned k = 0; k < mSidechainChannels; ++k)
            if (sourceChannelFor (k, sidechain.getNumChannels(), mSidechainChannels) < 0)
                std::memset (mInput.getChannel (mInputChannels + k), 0, (std::size_t) n * sizeof (float));
        copyChannels (sidechain, offset, mInput, mInputChannels, mSidechainChannels, n);
        for (unsigned k = 0; k < mSidechainChannels; ++k)
            replaceNonFinite (mInput.getChannel (mInputChannels + k), n);
    }
    else
        mSidechainInput.clear (mBlockSize);
}

void MRVPublicDSP::readHostParameters()
{
    const auto& p = mProduct.parameters;
    const auto& power = mActive->getParameterState (p.power);
    const auto& inputGain = mActive->getParameterState (p.inputGain);
    const auto& outputGain = mActive->getParameterState (p.outputGain);

    // Power off sends both gains to 0 dB, so the dry path alone is heard and
    // the processed path is ready at unity when power comes back.
    if (power.changed) mBypass->setProcessed (power.value != 0.0f);
    if (power.changed || inputGain.changed) mInputGain.setTarget (power.value * inputGain.value, kRampTime);
    if (power.changed || outputGain.changed) mOutputGain.setTarget (outputGain.value * power.value, kRampTime);

    if (mActive->getParameterState (p.resetMeters).rose) mActive->resetMeters();
}

void MRVPublicDSP::processSubBlock (const MRVAudioBuffer<float>& in, MRVAudioBuffer<float>& out,
                                    const MRVAudioBuffer<float>& sidechain, unsigned offset, unsigned n,
                                    bool sidechainPresent)
{
    gather (in, sidechain, offset, n, sidechainPresent);
    mOutputView.pointAt (out, 0, offset, n);

    vMRV_dazftzSentry denormals;

    readHostParameters();
    mRunning = true;
    mBypass->prepare (mMainInput, n);

    recoverFromFailedBuild();
    if (mHQChangeDeferred && ! mSwitching.load()) requestHQ (hqParameterIsOn());
    switchToUpcomingDSP (SwapWhen::silent, ReleaseOld::onWorkThread);

    mActive->beginBlock();

    mSwitchGain.process (n);
    const SwitchFade fade =
        ! mSwitchGain.isRamping() && mSwitchGain.getOutput() == 1.0f ? SwitchFade::none : SwitchFade::applied;

    if (mHQActive.load())
        processHQPath (n, fade, sidechainPresent);
    else
        processHostRatePath (n, fade, sidechainPresent);

    mActive->endBlock();
}

void MRVPublicDSP::processHostRatePath (unsigned n, SwitchFade fade, bool sidechainPresent)
{
    if (fade == SwitchFade::applied) applyGain (mSwitchGain, mInput, n);
    mInputGain.process (n);
    applyGain (mInputGain, mMainInput, n);

    mActive->process (&mMainInput, &mOutputView, mSidechainChannels > 0 ? &mSidechainInput : nullptr, n,
                      sidechainPresent);
    mActive->processHostRate (&mOutputView, n);

    mOutputGain.process (n);
    applyGain (mOutputGain, mOutputView, n);
    mBypass->mix (mOutputView, n, mLatency.load());
    if (fade == SwitchFade::applied) applyGain (mSwitchGain, mOutputView, n);
}

void MRVPublicDSP::processHQPath (unsigned n, SwitchFade fade, bool sidechainPresent)
{
    if (fade == SwitchFade::applied) applyGain (mSwitchGain, mInput, n);
    mInputGain.process (n);
    applyGain (mInputGain, mMainInput, n);

    // The converters are built with the host for its block size, and
    // processBlock never runs more than that: these hold by construction.
    // A release build still skips a converter rather than overrun it.
    unsigned m = 0;
    MRV_PRECONDITION (mUp.isSetUp() && n <= mUp.getMaxSourceLength(), "the up converter takes the block");
    if (mUp.isSetUp() && n <= mUp.getMaxSourceLength()) mUp.processSrc (mMainInput, n, mHQMain, m);
    MRV_PRECONDITION (mSidechainChannels == 0 || (mSidechainUp.isSetUp() && n <= mSidechainUp.getMaxSourceLength()),
                      "the sidechain converter takes the block");
    if (mSidechainChannels > 0 && mSidechainUp.isSetUp() && n <= mSidechainUp.getMaxSourceLength())
    {
        unsigned sidechainFrames = 0;
        mSidechainUp.processSrcSkipSilence (mSidechainInput, n, mHQSidechain, sidechainFrames);
    }

    mActive->process (&mHQMain, &mHQOutput, mSidechainChannels > 0 ? &mHQSidechain : nullptr, m, sidechainPresent);
    if (auto* sanitizer = mActive->getLatencySanitizer()) sanitizer->process (mHQOutput, m);

    unsigned hostFrames = 0;
    MRV_PRECONDITION (mDown.isSetUp() && m <= mDown.getMaxSourceLength(), "the down converter takes the block");
    if (mDown.isSetUp() && m <= mDown.getMaxSourceLength()) mDown.processSrc (mHQOutput, m, mOutputView, hostFrames);
    mActive->processHostRate (&mOutputView, hostFrames);

    mOutputGain.process (n);
    applyGain (mOutputGain, mOutputView, n);
    mBypass->mix (mOutputView, n, mLatency.load());
    if (fade == SwitchFade::applied) applyGain (mSwitchGain, mOutputView, n);
}

// ---- Parameters -------------------------------------------------------------

bool MRVPublicDSP::setParameter (unsigned index, float value, bool applyMapper)
{
    // The plug-in never sends either, but other callers may: an index past
    // the table would write past the parameter states, and a value that is
    // not a number would reach the product's arithmetic (a table index taken
    // from it, a recursion that keeps it).
    if (index >= mLinkZeroed.size() || ! std::isfinite (value)) return false;
    if (mLinkZeroed[index]) value = 0.0f;
    mActive->setParameter (index, value, applyMapper);
    if (index == mProduct.parameters.hq) requestHQ (hqParameterIsOn());
    return true;
}

void MRVPublicDSP::setPlaying (bool playing) { mActive->setPlaying (playing); }

void MRVPublicDSP::setChannelTypes (const std::vector<int>& channelTypes)
{
    mChannelTypes = channelTypes;
    mActive->setChannelTypes (mChannelTypes);
    // The oversampled DSP built with the host waits, idle, for its first
    // swap; it must know the channel types too, or it would take them over at
    // the swap without ever deriving its channel grouping from them.
    if (mUpcoming != nullptr && mUpcoming != mActive && mUpcomingReady.load() && ! mSwitching.load())
        mUpcoming->setChannelTypes (mChannelTypes);
}

void MRVPublicDSP::requestHQ (bool on)
{
    // Not running, nothing waits for a fade: whatever is left of a switch
    // ends now, so that a change takes effect at once instead of being
    // deferred to a block that would fade it in. (A value the switch is
    // heading for already changes nothing and waits for nothing.) A
    // real-time block's values never wait: deferred instead.
    if (mSwitching.load() && ! mRunning && ! mRealtimeValues && on != mHQRequested.load())
        finishSwitchWhileStopped();
    if (mSwitching.load())
    {
        // Served once the running switch has ended, unless the parameter is
        // back where the switch is heading by then.
        mHQChangeDeferred = on != mHQRequested.load();
        return;
    }
    mHQChangeDeferred = false;

    if (on != mHQRequested.load())
    {
        mHQRequested = on;
        mSwitching = true;
        if (mUpcomingReady.load())
        {
            // The DSP built with the host is waiting: swap it in, no rebuild.
            if (mRunning)
                mSwitchGain.setTarget (0.0f, kRampTime);
            else
                switchToUpcomingDSP (SwapWhen::now, ReleaseOld::onWorkThread);
        }
        else
            startBuild();
    }
    else if (mUpcomingReady.load())
    {
        // The first HQ Mode value confirms the active DSP: the one waiting
        // since construction is not needed.
        mSwitching = true;
        mUpcomingReady = false;
        postCleanup();
    }
}

void MRVPublicDSP::startBuild()
{
    mSwitchGain.setTarget (0.0f, kRampTime);
    if (mRunning || mRealtimeValues)
    {
        mWorkThread.request (buildJob);
        return;
    }
    initUpcomingDSP();
    switchToUpcomingDSP (SwapWhen::now, ReleaseOld::onWorkThread);
    recoverFromFailedBuild();
}

void MRVPublicDSP::initUpcomingDSP()
{
    const bool hq = mHQRequested.load();
    try
    {
        auto dsp = buildDSP (hq);
        dsp->setChannelTypes (mChannelTypes);
        if (hq)
        {
            // The host-rate DSP is active meanwhile: the audio thread does not
            // touch the converters.
            mUp.reset();
            if (mSidechainUp.isSetUp()) mSidechainUp.reset();
            mDown.reset();
        }
        mUpcomingLatency = latencyOf (*dsp);
        mShared.stage (dsp);
        mUpcoming = std::move (dsp);
    }
    catch (...)
    {
        // Only allocation can fail here (the rates passed at construction).
        // The old DSP stays; the caller's thread fades back in.
        mBuildFailed = true;
        return;
    }
    mUpcomingReady = true;
}

void MRVPublicDSP::recoverFromFailedBuild()
{
    if (! mBuildFailed.exchange (false)) return;
    mHQRequested = mHQActive.load();
    if (mRunning)
        mSwitchGain.setTarget (1.0f, kRampTime);
    else
        mSwitchGain.jumpTo (1.0f);
    mSwitching = false;
}

void MRVPublicDSP::switchToUpcomingDSP (SwapWhen when, ReleaseOld release)
{
    if (! mSwitching.load()) return;
    if (when == SwapWhen::silent && mSwitchGain.getOutput() != 0.0f) return;
    if (! mUpcomingReady.exchange (false)) return;

    mHQActive = mHQRequested.load();

    // The new DSP takes over the live parameter values, all marked changed so
    // that it applies every one in its first block.
    if (mUpcoming != mActive) mUpcoming->getParameterStates() = mActive->getParameterStates();
    for (auto& state : mUpcoming->getParameterStates())
        state.changed = true;
    mUpcoming->copyTransportStateFrom (*mActive);

    mInactive = std::move (mActive);
    mActive = mUpcoming;
    mShared.flip();
    mLatency = latencyOf (*mActive);

    latencyChanged.emit();
    dspChanged.emit();

    if (mRunning)
        mSwitchGain.setTarget (1.0f, kRampTime);
    else
        mSwitchGain.jumpTo (1.0f);

    if (release == ReleaseOld::onWorkThread)
        postCleanup();
    else
    {
        // Only while the host is being built: nobody holds a reference yet.
        mShared.takeSpare();
        mUpcoming.reset();
        mInactive.reset();
        mSwitching = false;
    }
}

void MRVPublicDSP::finishSwitchWhileStopped()
{
    mWorkThread.waitUntilIdle();
    recoverFromFailedBuild();
    switchToUpcomingDSP (SwapWhen::now, ReleaseOld::onWorkThread);
    // The clean-up of the DSP swapped out ends the switch.
    mWorkThread.waitUntilIdle();
}

void MRVPublicDSP::postCleanup() { mWorkThread.request (cleanupJob); }

void MRVPublicDSP::cleanupInactiveDSP()
{
    // The spare place holds the DSP swapped out, or the one never swapped
    // in; from here on nobody can newly reach it.
    mShared.takeSpare();
    mUpcoming.reset();
    // A reference handed out before the swap may still be held (on any
    // thread, the audio thread included): wait for it, so that the DSP is
    // destroyed here.
    releaseWhenSole (mInactive);
    mSwitching = false;
}

// ---- Reset --------------------------------------------------------------------

void MRVPublicDSP::reset()
{
    // A build or clean-up in progress finishes first, so the state the work
    // thread writes is safe to touch here.
    mWorkThread.waitUntilIdle();
    mRunning = false;
    mRealtimeValues = false;

    if (mUp.isSetUp()) mUp.reset();
    if (mSidechainUp.isSetUp()) mSidechainUp.reset();
    if (mDown.isSetUp()) mDown.reset();

    finishSwitchWhileStopped();
    // An HQ Mode change that came during the switch is served now, at once,
    // like any change after a reset.
    if (mHQChangeDeferred) requestHQ (hqParameterIsOn());
    // A swap made in the last blocks before the reset leaves the gain on its
    // way back in, which the ends of a switch above do not touch. The blocks
    // after a reset start at unity, or an instance reset late in a switch
    // would sound quieter than another at the same values.
    mSwitchGain.jumpTo (1.0f);

    mBypass->reset();
    mInputGain.reset();
    mOutputGain.reset();
    mActive->reset();
}
