#pragma once

#include "dsp/fades/MRVFadeInFadeOut.h"
#include "dsp/fades/MRVSwitcheroo.h"

#include <algorithm>
#include <limits>

// A switch rendered as fade-out, switch while silent, fade-in. The owner
// multiplies the affected signal by the envelope gain (its rendered values
// while it moves, else its output), processes according to getCurrent(), and
// may read switchedThisBlock() to clear memories that belong to the old
// state. A change costs one fade-out and one fade-in; the state changes at
// the start of the block after the one in which the gain reached 0.
//
// Call advance(n) once per block before processing.
template <typename T, typename U>
class MRVFaded : public MRVSwitcheroo<T, U>
{
public:
    using Envelope = MRVFadeInFadeOut<T>;

    MRVFaded (unsigned blockSize, double sampleRate) : mEnvelope (blockSize, sampleRate) { setFadeTime (100); }

    // Leaves the envelope as it is.
    void jumpTo (U s) override
    {
        this->mCurrent = this->mRequested = s;
        this->mTransitioning = this->mPending = false;
    }

    void setFadeTime (T milliseconds) override
    {
        mEnvelope.gain.setSlewRate (1,
                                    milliseconds == 0 ? std::numeric_limits<T>::infinity() : (T) 1000 / milliseconds);
        this->mFadeTime = milliseconds;
    }

    void advance (unsigned n)
    {
        auto& P = mEnvelope.phase;
        auto& K = mEnvelope.acknowledgements;
        const bool silentAwaitingSwitch = P == Envelope::silent && K[0] == Envelope::switchRequested;

        if (this->mTransitioning)
        {
            if (silentAwaitingSwitch)
            {
                doSwitch();
                mSwitchedThisBlock = true;
            }
            else
            {
                if (mSwitched && P == Envelope::fullyIn && K[0] == Envelope::switched) this->mTransitioning = false;
                mSwitchedThisBlock = false;
            }
        }
        else if (this->mPending || silentAwaitingSwitch)
        {
            // A silent envelope waiting for its switch (as a new fader is)
            // switches at once, whether or not the state changes: without a
            // change it would otherwise stay silent.
            this->mPending = false;
            if (silentAwaitingSwitch)
            {
                doSwitch();
                mSwitchedThisBlock = true;
            }
            else
            {
                this->mTransitioning = true;
                mSwitched = false;
                K[0] = Envelope::switchRequested;
                P = Envelope::fadingOut;
                mEnvelope.gain.setTarget (0, (T) 0.25);
                mSwitchedThisBlock = false;
            }
        }
        else
            mSwitchedThisBlock = false;

        mEnvelope.gain.process (n);
        const T g = mEnvelope.gain.getOutput();
        if (P == Envelope::fadingIn && g == (T) 1) P = Envelope::fullyIn;
        if (P == Envelope::fadingOut && g == (T) 0) P = Envelope::silent;
    }

    Envelope& envelope() { return mEnvelope; }
    const Envelope& envelope() const { return mEnvelope; }
    // The envelope gain, for the owner's multiplication.
    const MRVEasingFloat<T>& gain() const { return mEnvelope.gain; }
    bool switchedThisBlock() const { return mSwitchedThisBlock; }

private:
    void doSwitch()
    {
        mSwitched = true;
        this->mCurrent = this->mRequested;
        auto& K = mEnvelope.acknowledgements;
        K[0] = Envelope::switched;
        if (std::all_of (K.begin(), K.end(), [] (int k) { return k == Envelope::switched; }))
        {
            mEnvelope.phase = Envelope::fadingIn;
            mEnvelope.gain.setTarget (1, (T) 0.25);
        }
    }

    Envelope mEnvelope;
    bool mSwitched = false;
    bool mSwitchedThisBlock = false;
};
