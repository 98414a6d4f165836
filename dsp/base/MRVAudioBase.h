#pragma once

// The setup record every stateful DSP component is built from, the per-DSP
// registry of resettable components, and the component base classes.
//
// A component enters itself in its DSP's MRVResetter when it is built and
// leaves when it is destroyed; the DSP's reset walks the registry in
// registration order. Because a base-class constructor runs before the
// constructors of the members, a composite component stands in the list
// before the registered parts it owns, so an owner is reset before its parts.
//
// No locks: the list changes only while its DSP is being built or destroyed,
// and is read only by the DSP's reset, never at the same time.

#include <memory>
#include <vector>

class MRVResettable;

class MRVResetter
{
public:
    // Calls reset() of every registered component, in registration order.
    void resetAll();

    const std::vector<MRVResettable*>& entries() const { return components; }

private:
    friend class MRVResettable;

    void add (MRVResettable* component);
    void remove (MRVResettable* component);

    std::vector<MRVResettable*> components;
};

// Built field by field by its creator, in this order. A setup with an empty
// resetter builds components that no registry knows; their owner resets them.
struct MRVAudioSetup
{
    unsigned int blockSize = 0; // largest frame count of any one processing call
    double sampleRate = 0.0;    // frames per second the component runs at
    std::shared_ptr<MRVResetter> resetter {};
    unsigned int channelCount = 0;
};

// Creators write a setup as a braced list in this field order; designated
// initialisers out of declaration order do not compile, so this fails the
// build if the order changes.
static_assert (requires {
    MRVAudioSetup { .blockSize = 1u, .sampleRate = 1.0, .resetter = nullptr, .channelCount = 1u };
});

class MRVResettable
{
public:
    explicit MRVResettable (std::shared_ptr<MRVResetter> resetter);

    // A copy is a component of its own and enters the same registry.
    MRVResettable (const MRVResettable& other);
    MRVResettable (MRVResettable&& other);

    // Assignment copies state, not registration: each object keeps its own.
    MRVResettable& operator= (const MRVResettable&) { return *this; }
    MRVResettable& operator= (MRVResettable&&) { return *this; }

    virtual ~MRVResettable();

    // Returns the component to its initial audible state.
    virtual void reset() = 0;

    const std::shared_ptr<MRVResetter>& getResetter() const { return mResetter; }

private:
    std::shared_ptr<MRVResetter> mResetter;
};

class MRVAudioBase : public MRVResettable
{
public:
    explicit MRVAudioBase (const MRVAudioSetup& setup);

    void reset() override {}

    unsigned int getBlockSize() const { return mBlockSize; }
    double getSampleRate() const { return mSampleRate; }

protected:
    unsigned int mBlockSize;
    double mSampleRate;
};

class MRVAudioBaseM : public MRVAudioBase
{
public:
    explicit MRVAudioBaseM (const MRVAudioSetup& setup);

    unsigned int getChannelCount() const { return mChannelCount; }

protected:
    unsigned int mChannelCount;
};
