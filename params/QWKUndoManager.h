#pragma once

// The undo history of one plug-in instance: a list of steps, each holding
// one or more undoable actions, and a position that separates the done steps
// from the undone ones.
//
// Actions are recorded after their effect is in place (perform() does not
// execute them). Whether a recorded action opens a new step or joins the
// newest one is decided outside, by the new-transaction flag: it is set at
// construction, after every undo and redo and by whoever records (the
// parameter manager sets it at the start of a whole-state change and when
// the newest done step is old enough); recording clears it.
//
// Step times come from a monotonic clock in milliseconds, so a change of the
// wall clock (a time zone, a daylight-saving or network correction) never
// regroups edits. Tests inject their own clock.
//
// Message thread only; no lock. undoStateChanged (can undo, can redo) is
// emitted after every change of the history or the position.

#include "core/utils/QWKSignals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWKUndoableAction
{
public:
    virtual ~QWKUndoableAction() = default;

    // Does or redoes the action; true on success.
    virtual bool perform() = 0;
    // Reverts it; true on success.
    virtual bool undo() = 0;
};

// One undo step.
struct QWKActionSet
{
    // In the order they were recorded.
    std::vector<std::shared_ptr<QWKUndoableAction>> mActions;
    // Creation time of the step, milliseconds of the manager's clock.
    std::int64_t mTime = 0;
};

class QWKUndoManager
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    // std::chrono::steady_clock in milliseconds.
    static std::int64_t steadyMilliseconds();

    explicit QWKUndoManager (Clock clock = steadyMilliseconds);

    // Clears the history and emits (false, false) once.
    virtual ~QWKUndoManager();

    QWKUndoManager (const QWKUndoManager&) = delete;
    QWKUndoManager& operator= (const QWKUndoManager&) = delete;

    QWKSignals::Signal<void (bool, bool)> undoStateChanged;

    // Records an action whose effect is already in place; drops every undone
    // step first. False for a null action, and for an action offered while
    // an undo or redo runs (nothing recorded): what an undo or redo sets off
    // (a parameter link reacting to a restored value) is part of it, and
    // recording it would change the step being walked.
    bool perform (std::unique_ptr<QWKUndoableAction> action);

    // Reverts the newest done step, its actions last recorded first. False
    // when there is nothing to undo, and when an action fails: the remaining
    // actions of the step are left as they are and the position stays.
    bool undo();

    // Does the oldest undone step again, its actions first recorded first.
    // False when there is nothing to redo, and when an action fails (the
    // position stays).
    bool redo();

    bool canUndo() const noexcept { return ! mHistory.empty() && mPosition > 0; }
    bool canRedo() const noexcept { return ! mHistory.empty() && mPosition < mHistory.size(); }

    // The next recorded action opens a new step.
    void setNewTransaction() noexcept { mNewTransaction = true; }
    bool isNewTransaction() const noexcept { return mNewTransaction; }

    // Creation time of the newest done step (the one just below the
    // position); 0 when no step is done.
    std::int64_t newestDoneStepTime() const noexcept;

    // The clock the steps are stamped with.
    std::int64_t now() const { return mClock(); }

    std::size_t getNumSteps() const noexcept { return mHistory.size(); }
    std::uint32_t getPosition() const noexcept { return mPosition; }
    const QWKActionSet& getStep (std::size_t index) const { return *mHistory.at (index); }

private:
    void announce() { undoStateChanged.emit (canUndo(), canRedo()); }

    // Runs the step's actions in order (forwards: perform, else undo, last
    // first); false at the first failure.
    static bool walk (const std::vector<std::shared_ptr<QWKUndoableAction>>& actions, bool forwards);

    Clock mClock;
    std::vector<std::shared_ptr<QWKActionSet>> mHistory;
    std::uint32_t mPosition = 0;
    bool mNewTransaction = true;
    // An undo or redo is running.
    bool mWalking = false;
};
