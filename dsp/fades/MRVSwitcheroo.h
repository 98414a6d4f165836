#pragma once

// The state machine behind every click-free switch: a current state, the most
// recently requested one, and whether a timed transition between them runs.
// Requests made during a transition wait until it has ended; a request and
// its opposite before the transition starts leave the last one requested.
// Derived classes render the transition (MRVCrossfaded mixes the two states'
// signals, MRVFaded fades out, switches while silent and fades back in).
//
// U is any state type with a zero value (U{}) and !=.
template <typename T, typename U>
class MRVSwitcheroo
{
public:
    virtual ~MRVSwitcheroo() = default;

    // Ends any transition at once in state s.
    virtual void jumpTo (U s) = 0;
    // Transition time in milliseconds; 0 makes every change a jump.
    virtual void setFadeTime (T milliseconds) = 0;

    void setState (U s)
    {
        if (mTransitioning)
        {
            if (s != mRequested) mPending = true;
        }
        else if (s != mCurrent)
            mPending = true;
        if (mPending) mRequested = s;
    }

    // The state fully in force when no transition runs; during a crossfade
    // the outgoing one.
    const U& getCurrent() const { return mCurrent; }
    const U& getRequested() const { return mRequested; }
    bool isTransitioning() const { return mTransitioning; }
    bool isPending() const { return mPending; }
    T getFadeTime() const { return mFadeTime; }

protected:
    U mCurrent {};
    U mRequested {};
    bool mTransitioning = false;
    bool mPending = false;
    T mFadeTime = 0;
};
