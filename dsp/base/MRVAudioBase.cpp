/*
 * Ties registry membership to object lifetime: construction appends the raw pointer, destruction
 * erases it, and both do nothing when the setup carries no resetter.
 */
#include "dsp/base/MRVAudioBase.h"

#include <algorithm>

void MRVResetter::resetAll()
{
    // By index: a reset that builds or destroys a component must not leave
    // this walk on an invalid iterator.
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i]->reset();
}

void MRVResetter::add (MRVResettable* component) { components.push_back (component); }

void MRVResetter::remove (MRVResettable* component)
{
    const auto it = std::find (components.begin(), components.end(), component);
    if (it != components.end()) components.erase (it);
}

MRVResettable::MRVResettable (std::shared_ptr<MRVResetter> resetter) : mResetter (std::move (resetter))
{
    // Tests the member because the parameter is already empty after the move.
    if (mResetter) mResetter->add (this);
}

MRVResettable::MRVResettable (const MRVResettable& other) : MRVResettable (other.mResetter) {}

// Shares the pointer instead of moving it out, so the source can still unregister itself when
// destroyed.
MRVResettable::MRVResettable (MRVResettable&& other) : MRVResettable (other.mResetter) {}

MRVResettable::~MRVResettable()
{
    // The shared pointer held here keeps the registry alive until this removal is done.
    if (mResetter) mResetter->remove (this);
}

MRVAudioBase::MRVAudioBase (const MRVAudioSetup& setup)
    : MRVResettable (setup.resetter), mBlockSize (setup.blockSize), mSampleRate (setup.sampleRate)
{}

MRVAudioBaseM::MRVAudioBaseM (const MRVAudioSetup& setup) : MRVAudioBase (setup), mChannelCount (setup.channelCount) {}
