#pragma once

#include "dsp/base/MRVAudioBase.h"
#include "dsp/base/MRVParameterState.h"
#include "dsp/buffers/MRVAudioBuffer.h"
#include "dsp/delay/MRVLatencySanitizer.h"
#include "dsp/meters/MeterMessaging.h"
#include "dsp/productbase/MRVStreamFormat.h"
#include "params/ParameterShortInfo.h"
#include "params/QWChannelSet.h"

#include <functional>
#include <memory>
#include <vector>

class QWKMetaParameter;

// The base of every product DSP: what a product needs besides its own signal
// chain, and the interface through which the DSP host drives it.
//
// A product DSP
//   - passes its run configuration, its compact parameter table (one
//     ParameterShortInfo per parameter; the base reads each default), its
//     parameter count, its number of host meter values, its number of meter
//     ids and its two value mappers to this constructor;
//   - builds its components from the setup records (generalSetup() and
//     friends), which enters them in this DSP's resetter, so reset() reaches
//     them without the base knowing their types;
//   - calls setLatencySamples() once while it is built, and, when it runs
//     oversampled with a latency that is not a whole number of host samples,
//     installs a latency sanitizer and counts its extra delay;
//   - overrides process() (and where it needs them processHostRate(),
//     reset() (ending with MRVAbstractDSP::reset()), resetMeters(),
//     restart(), channelTypesChanged(), handleParameterLink());
//   - inside process() reads getParameterState(i) (value, and the changed,
//     rose and fell flags), the transport state, writes its host meter
//     values and pushes meter elements through getMeterMessaging().
//
// Per audio block the host calls, on one thread:
//   setters (transport, playing state, each changed parameter)
//   -> beginBlock() -> process() -> processHostRate() -> endBlock()
// so every flag a product reads in process() describes exactly what happened
// since the previous block. A new DSP reports every parameter as changed in
// its first block.
//
// Not thread-safe: one thread at a time (the audio thread while the DSP is
// active). Nothing here allocates per block.
class MRVAbstractDSP : public MRVStreamFormat
{
public:
    using ValueMapper = std::function<float (unsigned index, float value)>;

    MRVAbstractDSP (unsigned blockSize, double sampleRate, unsigned inputChannels, unsigned outputChannels,
                    unsigned sidechainChannels, QWChannelSet inputLayout, QWChannelSet outputLayout,
                    QWChannelSet sidechainLayout, unsigned oversamplingFactor, const ParameterShortInfo* table,
                    unsigned parameterCount, unsigned hostMeterValueCount, unsigned meterIdCount,
                    const ValueMapper& mapperA, const ValueMapper& mapperB);

    // Abstract: only products are built and destroyed. Destroys the latency
    // sanitizer first, then the children, the last added first (a later
    // child may rely on an earlier one), then the rest of the base.
    virtual ~MRVAbstractDSP() = 0;

    MRVAbstractDSP (const MRVAbstractDSP&) = delete;
    MRVAbstractDSP& operator= (const MRVAbstractDSP&) = delete;

    // ---- Virtual interface -------------------------------------------------

    // Reserved slot; nothing calls it.
    virtual void emptyHook() {}

    // One block of at most getBlockSize() frames at this DSP's rate. The
    // sidechain is null when the DSP has no sidechain channels.
    virtual void process (MRVAudioBuffer<float>* input, MRVAudioBuffer<float>* output, MRVAudioBuffer<float>* sidechain,
                          unsigned frames, bool sidechainPresent) = 0;

    // The stage the host runs on the output after down-sampling, in place,
    // at the host rate.
    virtual void processHostRate (MRVAudioBuffer<float>* output, unsigned frames) {}

    // Resets every registered component in registration order, then
    // restart(), then every child. Products reset their own state first and
    // then call this.
    virtual void reset();

    // Clears held meter readings; the host calls it when Reset Meters rises.
    virtual void resetMeters() {}

    // Called by the parameter model when one of the product's DSP-handled
    // parameter links fires: follower is the parameter the product may set,
    // source the one that changed. Runs on the thread that changed source.
    virtual void handleParameterLink (QWKMetaParameter* follower, QWKMetaParameter* source) {}

    // Own latency plus every child's; no caller needs it apart from
    // getLatencySamples().
    virtual unsigned getLatencySamplesAlternate() const;

    // Own latency plus every child's, in samples at this DSP's rate.
    virtual unsigned getLatencySamples() const;

    // Reserved slots; nothing calls them.
    virtual void secondEmptyHook() {}
    virtual int zeroQuery() const { return 0; }

    // Once per block before process(): restart() when playback has just
    // started in realtime. Then every child.
    virtual void beginBlock();

    // Once per block after processing: clears the change flags so that the
    // next block sees only what happens from now on. Then every child.
    virtual void endBlock();

    // Called by setChannelTypes() after the types are stored.
    virtual void channelTypesChanged() {}

    // Clears what must start afresh with playback; called by reset() and
    // when realtime playback starts.
    virtual void restart() {}

    // ---- Setters (store, then pass on to every child) --------------------

    // Records a new plain value. The same value marks nothing; applyMapper
    // passes the value through mapper A first (an empty mapper throws
    // std::bad_function_call). Not passed on to children. The index must be
    // below the parameter count.
    void setParameter (unsigned index, float value, bool applyMapper);
    // The flag before the value is the other argument order some callers
    // know: a float and a bool convert into each other silently, so such a
    // call would store 0 or 1 and pass the value as the flag. It does not
    // compile.
    void setParameter (unsigned index, bool applyMapper, float value) = delete;

    void setTempoAndPosition (double position, double tempo);
    void setPlaying (bool playing);
    void setTimeInSeconds (double seconds);
    void setNonRealtime (bool nonRealtime);
    void setFrameRate (int frameRate);
    void setWrapperType (int wrapperType);
    void setChannelTypes (const std::vector<int>& channelTypes);

    // Takes over the transport state of the DSP this one replaces: frame
    // rate, position, tempo and its flag, the playing state, time, channel
    // types, wrapper type and the offline flag. Allocates nothing when the
    // channel type counts match.
    void copyTransportStateFrom (const MRVAbstractDSP& other);

    // ---- Queries -----------------------------------------------------------
    // Block size, rate, channels and layouts: those of MRVStreamFormat.

    unsigned getOversamplingFactor() const { return mOversamplingFactor; }
    bool isOversampled() const { return mOversampled; }
    unsigned getHostBlockSize() const { return mHostBlockSize; }
    double getHostSampleRate() const { return mHostSampleRate; }

    unsigned getParameterCount() const { return mParameterCount; }
    const MRVParameterState& getParameterState (unsigned index) const { return mParameterStates[index]; }
    // The host copies the states into the DSP that replaces this one.
    std::vector<MRVParameterState>& getParameterStates() { return mParameterStates; }
    const std::vector<MRVParameterState>& getParameterStates() const { return mParameterStates; }
    const ValueMapper& getMapperA() const { return mMapperA; }
    const ValueMapper& getMapperB() const { return mMapperB; }

    double getPosition() const { return mPosition; }
    double getTempo() const { return mTempo; }
    bool isTempoChanged() const { return mTempoChanged; }
    const MRVPlayingState& getPlayingState() const { return mPlaying; }
    double getTimeInSeconds() const { return mTimeInSeconds; }
    int getFrameRate() const { return mFrameRate; }
    const std::vector<int>& getChannelTypes() const { return mChannelTypes; }
    int getWrapperType() const { return mWrapperType; }
    bool isNonRealtime() const { return mNonRealtime; }

    // Written by the product while it processes, read by the caller after
    // each block.
    std::vector<float>& getHostMeterValues() { return mHostMeterValues; }
    const std::vector<float>& getHostMeterValues() const { return mHostMeterValues; }

    const std::shared_ptr<MeterMessaging>& getMeterMessaging() const { return mMeterMessaging; }
    const std::shared_ptr<MRVResetter>& getResetter() const { return mResetter; }
    const std::vector<std::shared_ptr<MRVAbstractDSP>>& getChildren() const { return mChildren; }

    // The delay the host runs on the oversampled output before
    // down-sampling; null when the product installed none.
    MRVLatencySanitizer<float>* getLatencySanitizer() const { return mLatencySanitizer.get(); }

    // The setup records components are built from: all at this DSP's block
    // size and rate except hostRateSetup().
    const MRVAudioSetup& generalSetup() const { return mGeneralSetup; }   // max(input, output) channels
    const MRVAudioSetup& inputSetup() const { return mInputSetup; }       // input channels
    const MRVAudioSetup& monoSetup() const { return mMonoSetup; }         // 1 channel
    const MRVAudioSetup& stereoSetup() const { return mStereoSetup; }     // 2 channels
    const MRVAudioSetup& hostRateSetup() const { return mHostRateSetup; } // host block and rate, max channels

protected:
    // The first call sets this DSP's own latency in samples at its rate;
    // later calls are ignored.
    void setLatencySamples (unsigned samples);
    bool isLatencySet() const { return mLatencySet; }

    void installLatencySanitizer (std::unique_ptr<MRVLatencySanitizer<float>> sanitizer);
    void addChild (std::shared_ptr<MRVAbstractDSP> child);

private:
    // Calls f(child) for every child in order, holding a reference to each
    // for the call.
    template <typename F>
    void forEachChild (F&& f) const
    {
        for (std::shared_ptr<MRVAbstractDSP> child : mChildren)
            f (*child);
    }

    // Stores v into field, then calls the same setter on every child.
    template <typename T>
    void storeAndPassOn (T& field, T v, void (MRVAbstractDSP::*setter) (T))
    {
        field = v;
        forEachChild ([=] (MRVAbstractDSP& c) { (c.*setter) (v); });
    }

    unsigned mOversamplingFactor;
    unsigned mHostBlockSize;
    double mHostSampleRate;
    unsigned mParameterCount;
    ValueMapper mMapperA;
    ValueMapper mMapperB; // kept for the product; the base never calls it
    std::vector<MRVParameterState> mParameterStates;
    std::shared_ptr<MRVResetter> mResetter;
    MRVAudioSetup mGeneralSetup;
    MRVAudioSetup mInputSetup;
    MRVAudioSetup mMonoSetup;
    MRVAudioSetup mStereoSetup;
    MRVAudioSetup mHostRateSetup;
    std::vector<float> mHostMeterValues;
    std::shared_ptr<MeterMessaging> mMeterMessaging;
    bool mOversampled;
    unsigned mOwnLatency = 0;
    bool mLatencySet = false;
    double mPosition = 0.0;
    double mTempo = 0.0;
    bool mTempoChanged = true;
    MRVPlayingState mPlaying;
    double mTimeInSeconds = 0.0;
    int mFrameRate = 0;
    std::vector<int> mChannelTypes;
    int mWrapperType = 0;
    bool mNonRealtime = false;
    std::vector<std::shared_ptr<MRVAbstractDSP>> mChildren;
    std::unique_ptr<MRVLatencySanitizer<float>> mLatencySanitizer;
};
