/*
 * Checks on a single thread what readers get from the meter manager: no suggestion before the
 * first publish, then the newest value with its predecessor kept in the second slot, and gain
 * reductions that a reset zeroes.
 */
#include "dsp/softclip/MRVHostMeterManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Each call makes its own resetter, so the entry count and the reset below concern one manager
// only.
MRVAudioSetup mainSetup() { return { 512, 48000.0, std::make_shared<MRVResetter>(), 2 }; }

TEST (MRVHostMeterManager, ASuggestionExistsOnlyOncePublished)
{
    const MRVAudioSetup setup = mainSetup();
    MRVSoftClip::HostMeterManager manager (setup);
    EXPECT_FALSE (manager.readSuggestedMakeup().has_value());
    EXPECT_FALSE (manager.slotA().valid.load());
    EXPECT_FALSE (manager.slotB().valid.load());

    // The first publication: A holds it, B nothing (there was no value).
    manager.publishSuggestedMakeup (12.3f);
    // An empty optional never equals a float, so this checks presence and value at once.
    EXPECT_EQ (12.3f, manager.readSuggestedMakeup());
    EXPECT_TRUE (manager.slotA().valid.load());
    EXPECT_FALSE (manager.slotB().valid.load());

    // Later ones: A the newest, B the one before, both valid.
    manager.publishSuggestedMakeup (4.5f);
    EXPECT_EQ (4.5f, manager.readSuggestedMakeup());
    EXPECT_EQ (4.5f, manager.slotA().value.load());
    EXPECT_EQ (12.3f, manager.slotB().value.load());
    EXPECT_TRUE (manager.slotB().valid.load());
}

TEST (MRVHostMeterManager, TheDSPsResetClearsGainReductionsAndKeepsTheSuggestion)
{
    const MRVAudioSetup setup = mainSetup();
    MRVSoftClip::HostMeterManager manager (setup);
    // Construction alone has registered the manager, which is how resetAll() reaches it.
    EXPECT_EQ (1u, setup.resetter->entries().size());
    EXPECT_EQ (512u, manager.getBlockSize());
    EXPECT_EQ (48000.0, manager.getSampleRate());

    // Nonzero first, so the zeros below can only come from the reset.
    manager.mCompressorGrDb = -3.0f;
    manager.mLimiterGrDb = -1.5f;
    manager.publishSuggestedMakeup (3.0f);
    setup.resetter->resetAll();
    EXPECT_EQ (0.0f, manager.mCompressorGrDb);
    EXPECT_EQ (0.0f, manager.mLimiterGrDb);
    EXPECT_EQ (3.0f, manager.readSuggestedMakeup());
}

} // namespace
