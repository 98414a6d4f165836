/*
 * Checks that components join the reset registry carried by their setup when they are built, and
 * leave it when they are destroyed. Small test components append their label to a shared log on
 * reset, so one resetAll call turns the registry's order into a list that can be compared. The
 * second test reads the entries directly, while components are destroyed out of order and copied,
 * and watches the registry's own lifetime.
 */
#include "dsp/base/MRVAudioBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

struct Piece : MRVAudioBase
{
    Piece (const MRVAudioSetup& s, Log& into, std::string label)
        : MRVAudioBase (s), log (into), name (std::move (label))
    {}
    void reset() override { log.push_back (name); }
    Log& log;
    std::string name;
};

// Its base enters the registry before its member part does, so the owner is
// reset first.
struct Composite : MRVAudioBaseM
{
    // C++ builds the base before the members, whatever the initialiser list says, which is what
    // puts the owner ahead of inner.
    Composite (const MRVAudioSetup& s, Log& into) : MRVAudioBaseM (s), log (into), inner (s, into, "inner") {}
    void reset() override { log.push_back ("owner"); }
    Log& log;
    Piece inner;
};

std::vector<const MRVResettable*> entries (const MRVResetter& r) { return { r.entries().begin(), r.entries().end() }; }

TEST (MRVAudioBase, ResetWalksComponentsInRegistrationOrderOwnersFirst)
{
    Log log;
    const MRVAudioSetup setup { 64, 44100.0, std::make_shared<MRVResetter>(), 2 };

    Piece a (setup, log, "a");
    Composite c (setup, log);
    Piece b (setup, log, "b");

    setup.resetter->resetAll();
    EXPECT_EQ (log, (Log { "a", "owner", "inner", "b" }));
}

TEST (MRVAudioBase, DestructionInAnyOrderKeepsTheOthersInOrder)
{
    // A weak pointer observes the registry without keeping it alive, so the check after the scope
    // is meaningful.
    std::weak_ptr<MRVResetter> registry;
    Log log;
    {
        auto setup =
            std::make_unique<MRVAudioSetup> (MRVAudioSetup { 64, 44100.0, std::make_shared<MRVResetter>(), 1 });
        registry = setup->resetter;

        std::vector<std::unique_ptr<Piece>> parts;
        for (const char* name : { "p0", "p1", "p2", "p3", "p4" })
            parts.push_back (std::make_unique<Piece> (*setup, log, name));

        // A component whose setup has no registry is in no list.
        Piece loose (MRVAudioSetup { 64, 44100.0, nullptr, 1 }, log, "loose");

        // These reset the unique_ptr and destroy the Piece; they do not call Piece::reset(), so
        // the log stays empty. They take an entry from the middle, the front and the back.
        parts[2].reset();
        parts[0].reset();
        parts[4].reset();
        EXPECT_EQ (entries (*registry.lock()), (std::vector<const MRVResettable*> { parts[1].get(), parts[3].get() }));

        // A copy is registered on its own and leaves with its own destruction.
        {
            Piece copy (*parts[1]);
            EXPECT_EQ (registry.lock()->entries().size(), 3u);
            EXPECT_EQ (registry.lock()->entries().back(), &copy);
        }
        EXPECT_EQ (registry.lock()->entries().size(), 2u);

        parts.clear();
        EXPECT_TRUE (registry.lock()->entries().empty());
        EXPECT_FALSE (registry.expired()) << "the setup still holds the registry";
    }
    EXPECT_TRUE (registry.expired());
    EXPECT_TRUE (log.empty()) << "nothing resets by itself";
}

} // namespace
