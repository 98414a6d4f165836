/*
 * Keeps a linear history in which the position counts the done steps: those below it can be
 * undone, those from it on can be redone. Recording cuts off the undone tail, then opens a step or
 * extends the last one. Undo and redo walk one whole step, and the position moves only if every
 * action succeeds.
 */
#include "params/QWKUndoManager.h"

#include <chrono>

namespace
{
// Room for a long session of edits without the history moving in memory.
constexpr std::size_t kReservedSteps = 1000;

// Raises a flag for a scope, also when an action throws.
struct Raised
{
    explicit Raised (bool& f) : flag (f) { flag = true; }
    ~Raised() { flag = false; }
    Raised (const Raised&) = delete;
    Raised& operator= (const Raised&) = delete;
    bool& flag;
};
} // namespace

std::int64_t QWKUndoManager::steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

// An empty clock is replaced here, since calling an empty std::function throws.
QWKUndoManager::QWKUndoManager (Clock clock) : mClock (clock ? std::move (clock) : Clock (steadyMilliseconds))
{
    mHistory.reserve (kReservedSteps);
}

QWKUndoManager::~QWKUndoManager()
{
    mHistory.clear();
    mPosition = 0;
    mNewTransaction = true;
    // Emitted after the reset, so listeners receive false for both.
    announce();
}

std::int64_t QWKUndoManager::newestDoneStepTime() const noexcept
{
    if (mHistory.empty() || mPosition == 0) return 0;
    return mHistory[mPosition - 1]->mTime;
}

bool QWKUndoManager::perform (std::unique_ptr<QWKUndoableAction> action)
{
    if (action == nullptr || mWalking) return false;
    std::shared_ptr<QWKUndoableAction> owned (std::move (action));

    // A new edit after an undo replaces everything that was undone.
    mHistory.erase (mHistory.begin() + (std::ptrdiff_t) mPosition, mHistory.end());

    // The empty check also guards the back() call below. With three steps and position 1, the
    // erase leaves one step, the new one becomes the second and the position ends at 2.
    if (mHistory.empty() || mNewTransaction)
    {
        auto step = std::make_shared<QWKActionSet>();
        step->mTime = now();
        mHistory.push_back (std::move (step));
    }
    mNewTransaction = false;
    mHistory.back()->mActions.push_back (std::move (owned));
    mPosition = (std::uint32_t) mHistory.size();

    announce();
    return true;
}

bool QWKUndoManager::walk (const std::vector<std::shared_ptr<QWKUndoableAction>>& actions, bool forwards)
{
    if (forwards)
    {
        for (const auto& action : actions)
            if (! action->perform()) return false;
        return true;
    }
    // Later actions may build on earlier ones, so reverting runs from the back.
    for (auto action = actions.rbegin(); action != actions.rend(); ++action)
        if (! (*action)->undo()) return false;
    return true;
}

bool QWKUndoManager::undo()
{
    if (! canUndo()) return false;

    bool succeeded = false;
    {
        // The flag drops at the end of this block, before announce(), so a listener may record
        // again.
        const Raised walking (mWalking);
        succeeded = walk (mHistory[mPosition - 1]->mActions, false);
    }
    if (succeeded) --mPosition;

    // Set after a failure too, so the next edit never joins a step that was walked.
    mNewTransaction = true;
    announce();
    return succeeded;
}

bool QWKUndoManager::redo()
{
    if (! canRedo()) return false;

    bool succeeded = false;
    {
        const Raised walking (mWalking);
        // The position is itself the index of the oldest undone step; undo uses the one below it.
        succeeded = walk (mHistory[mPosition]->mActions, true);
    }
    if (succeeded) ++mPosition;

    mNewTransaction = true;
    announce();
    return succeeded;
}
