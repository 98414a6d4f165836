#include "params/QWKUndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// An action that writes what it does into a shared log and fails when told.
class LoggedAction : public QWKUndoableAction
{
public:
    LoggedAction (std::string name, std::vector<std::string>& log, bool failUndo = false, bool failRedo = false)
        : mName (std::move (name)), mLog (log), mFailUndo (failUndo), mFailRedo (failRedo)
    {}

    bool perform() override
    {
        mLog.push_back ("do " + mName);
        return ! mFailRedo;
    }

    bool undo() override
    {
        mLog.push_back ("undo " + mName);
        return ! mFailUndo;
    }

private:
    std::string mName;
    std::vector<std::string>& mLog;
    bool mFailUndo;
    bool mFailRedo;
};

// Records every (can undo, can redo) the manager announces.
struct StateListener : public QWKSignals::Trackable
{
    void changed (bool canUndo, bool canRedo) { states.emplace_back (canUndo, canRedo); }
    std::vector<std::pair<bool, bool>> states;
};

class UndoManager : public testing::Test
{
protected:
    UndoManager() { undo.undoStateChanged.connect (&listener, &StateListener::changed); }

    std::unique_ptr<QWKUndoableAction> action (const std::string& name, bool failUndo = false, bool failRedo = false)
    {
        return std::make_unique<LoggedAction> (name, log, failUndo, failRedo);
    }

    std::int64_t now = 5000;
    std::vector<std::string> log;
    StateListener listener;
    QWKUndoManager undo { [this] { return now; } };
};

TEST_F (UndoManager, AFreshManagerHasNothingToUndoOrRedo)
{
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (undo.canRedo());
    EXPECT_FALSE (undo.undo());
    EXPECT_FALSE (undo.redo());
    EXPECT_TRUE (undo.isNewTransaction());
    EXPECT_EQ (0, undo.newestDoneStepTime());
    EXPECT_TRUE (listener.states.empty());
    EXPECT_FALSE (undo.perform (nullptr));
    EXPECT_EQ (0u, undo.getNumSteps());
}

// Three actions of which only the first finds the flag set form one step,
// stamped with the clock at its creation; one undo reverts them last first.
TEST_F (UndoManager, ActionsJoinTheNewestStepUntilTheFlagIsSet)
{
    EXPECT_TRUE (undo.perform (action ("a")));
    now += 300;
    EXPECT_TRUE (undo.perform (action ("b")));
    EXPECT_TRUE (undo.perform (action ("c")));
    ASSERT_EQ (1u, undo.getNumSteps());
    EXPECT_EQ (5000, undo.getStep (0).mTime);
    EXPECT_EQ (5000, undo.newestDoneStepTime());
    EXPECT_TRUE (log.empty()); // recording does not execute

    EXPECT_TRUE (undo.undo());
    EXPECT_EQ ((std::vector<std::string> { "undo c", "undo b", "undo a" }), log);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (undo.canRedo());

    log.clear();
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ ((std::vector<std::string> { "do a", "do b", "do c" }), log);
    EXPECT_EQ ((std::vector<std::pair<bool, bool>> {
                   { true, false }, { true, false }, { true, false }, { false, true }, { true, false } }),
               listener.states);
}

// A new action after undoing drops every undone step; after undo or redo the
// next action opens its own step.
TEST_F (UndoManager, RecordingAfterAnUndoDropsTheUndoneSteps)
{
    for (const char* name : { "a", "b", "c" })
    {
        undo.setNewTransaction();
        undo.perform (action (name));
        now += 1000;
    }
    ASSERT_EQ (3u, undo.getNumSteps());
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (1u, undo.getPosition());

    EXPECT_TRUE (undo.isNewTransaction());
    undo.perform (action ("d"));
    ASSERT_EQ (2u, undo.getNumSteps());
    EXPECT_EQ (2u, undo.getPosition());
    EXPECT_FALSE (undo.canRedo());
    EXPECT_EQ (std::make_pair (true, false), listener.states.back());

    log.clear();
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (std::vector<std::string> { "undo d" }, log);

    // Undo, redo, then a new action: a step of its own.
    EXPECT_TRUE (undo.redo());
    EXPECT_TRUE (undo.isNewTransaction());
    undo.perform (action ("e"));
    EXPECT_EQ (3u, undo.getNumSteps());
}

// An action that fails stops its step: the rest stays, the position stays,
// and the call reports the failure.
TEST_F (UndoManager, AFailingActionStopsItsStepAndReportsFalse)
{
    undo.perform (action ("a"));
    undo.perform (action ("b", true));
    undo.perform (action ("c"));

    EXPECT_FALSE (undo.undo());
    EXPECT_EQ ((std::vector<std::string> { "undo c", "undo b" }), log);
    EXPECT_EQ (1u, undo.getPosition());
    EXPECT_TRUE (undo.isNewTransaction());

    QWKUndoManager other ([this] { return now; });
    other.perform (action ("x", false, true));
    ASSERT_TRUE (other.undo());
    log.clear();
    EXPECT_FALSE (other.redo());
    EXPECT_EQ (std::vector<std::string> { "do x" }, log);
    EXPECT_EQ (0u, other.getPosition());
    EXPECT_TRUE (other.canRedo());
}

// What an undo or redo sets off is not recorded: an action that offers
// another one while it is undone or redone finds it refused, and the step it
// belongs to stays as it was.
TEST_F (UndoManager, NothingIsRecordedWhileAnUndoOrRedoRuns)
{
    struct Reentrant : QWKUndoableAction
    {
        QWKUndoManager* manager = nullptr;
        std::vector<std::string>* log = nullptr;
        std::vector<bool> accepted;
        bool perform() override
        {
            accepted.push_back (manager->perform (std::make_unique<LoggedAction> ("inner", *log)));
            return true;
        }
        bool undo() override { return perform(); }
    };
    auto action = std::make_unique<Reentrant>();
    auto* reentrant = action.get();
    reentrant->manager = &undo;
    reentrant->log = &log;
    undo.perform (this->action ("a"));
    undo.perform (std::move (action));
    undo.perform (this->action ("b"));

    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ ((std::vector<bool> { false, false }), reentrant->accepted);
    ASSERT_EQ (1u, undo.getNumSteps());
    EXPECT_EQ (3u, undo.getStep (0).mActions.size());
    EXPECT_EQ ((std::vector<std::string> { "undo b", "undo a", "do a", "do b" }), log);
    // Afterwards recording works again.
    EXPECT_TRUE (undo.perform (this->action ("c")));
}

TEST (UndoManagerLifetime, DestructionAnnouncesAnEmptyHistoryOnce)
{
    StateListener listener;
    std::vector<std::string> log;
    {
        QWKUndoManager undo;
        undo.undoStateChanged.connect (&listener, &StateListener::changed);
        undo.perform (std::make_unique<LoggedAction> ("a", log));
        listener.states.clear();
    }
    EXPECT_EQ ((std::vector<std::pair<bool, bool>> { { false, false } }), listener.states);
    EXPECT_TRUE (log.empty());
}

// The default clock is monotonic milliseconds: steps stamped in order never
// go back in time.
TEST (UndoManagerClock, TheDefaultClockNeverGoesBack)
{
    QWKUndoManager undo;
    std::int64_t previous = undo.now();
    for (int i = 0; i < 1000; ++i)
    {
        const std::int64_t t = undo.now();
        EXPECT_GE (t, previous);
        previous = t;
    }
}

} // namespace
