#pragma once

#include "core/vector/MRVArray.h"
#include "dsp/fades/MRVSwitcheroo.h"
#include "dsp/smoothing/MRVEasingFloat.h"

#include <limits>

// A switch rendered as a crossfade: while a transition runs, the owner mixes
// the current state's signal weighted by 1 − v (linear law) or cos(vπ/2)
// (equal-power law) with the next state's signal weighted by v or sin(vπ/2),
// v being the weight's rendered values, which run from 0 to 1 in the fade
// time. Otherwise the current state's signal alone is heard.
//
// Call advance(n) once per block before mixing.
template <typename T, typename U>
class MRVCrossfaded : public MRVSwitcheroo<T, U>
{
public:
    enum Law
    {
        linear = 0,
        equalPower = 1,
    };

    MRVCrossfaded (unsigned blockSize, double sampleRate, int law)
        : mLaw (law), mWeight (blockSize, sampleRate), mWork (law == equalPower ? blockSize : 0u, true)
    {
        mWeight.setLimits (0, 1);
        // The first transition, if it comes before any block was rendered,
        // jumps: there is nothing yet to fade from.
        mWeight.reset();
        setFadeTime (100);
    }

    void jumpTo (U s) override
    {
        mWeight.jumpTo (0);
        this->mCurrent = this->mRequested = mNext = s;
        this->mTransitioning = this->mPending = false;
    }

    void setFadeTime (T milliseconds) override
    {
        mWeight.setSlewRate (1, milliseconds == 0 ? std::numeric_limits<T>::infinity() : (T) 1000 / milliseconds);
        this->mFadeTime = milliseconds;
    }

    // A running transition ends once its weight has stood at 1 for a block;
    // a waiting request starts the next one only after that.
    void advance (unsigned n)
    {
        if (this->mTransitioning)
        {
            if (! mWeight.isRamping())
            {
                this->mTransitioning = false;
                this->mCurrent = mNext;
                mWeight.jumpTo (0);
            }
        }
        else if (this->mPending)
        {
            this->mTransitioning = true;
            this->mPending = false;
            mNext = this->mRequested;
            mWeight.setTarget (1, (T) 0.25);
        }
        mWeight.process (n);
    }

    int getLaw() const { return mLaw; }
    // The state the running crossfade goes to.
    const U& getNext() const { return mNext; }
    MRVEasingFloat<T>& weight() { return mWeight; }
    const MRVEasingFloat<T>& weight() const { return mWeight; }
    // Block-size scratch for the equal-power law (empty for the linear law).
    T* getWork() { return mWork.data(); }

private:
    int mLaw;
    MRVEasingFloat<T> mWeight;
    MRVArray<T> mWork;
    U mNext {};
};
