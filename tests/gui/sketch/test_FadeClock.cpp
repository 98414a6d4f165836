// The fade clock against the exponential it stands for: per frame the value
// covers 1 - e^(-5 step) of its remaining distance, with step = 1 / (60 x
// duration / 1000) accumulated in single precision.

#include "gui/sketch/FadeClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct Receiver : public QWKSignals::Trackable
{
    void finished() { ++count; }
    int count = 0;
};

// One transition driven the way an owner drives it: beginFrame, ease,
// stepFrame per frame. Records the frames on which the value moved, the
// frame it first sat exactly on the target, and the frame the signal came.
struct Run
{
    int moves = 0;
    int landedOn = 0;
    int signalledOn = 0;
    long double worstError = 0;
};

Run runTransition (FadeClock& clock, float from, float to, int frames)
{
    Receiver receiver;
    clock.finished.connect (&receiver, &Receiver::finished);
    clock.beginFrame(); // a frame has passed: starts no longer jump
    clock.start();

    Run run;
    float value = from;
    const long double step = clock.step.load();
    for (int frame = 1; frame <= frames; ++frame)
    {
        clock.beginFrame();
        if (receiver.count > 0 && run.signalledOn == 0) run.signalledOn = frame;
        const float next = clock.ease (value, to);
        if (next != value && next != to) ++run.moves;
        if (next == to && run.landedOn == 0) run.landedOn = frame;
        if (next != to)
        {
            const long double reference = to + (from - to) * std::exp (-5.0L * step * frame);
            run.worstError = std::max (run.worstError, std::fabs (reference - next));
        }
        value = next;
        clock.stepFrame();
    }
    return run;
}

} // namespace

TEST (FadeClock, TransitionsEaseLandAndSignalOnTheFramesTheirStepGives)
{
    struct Case
    {
        float durationMs;
        float step;        // 1 / ((60 x duration) x 0.001) in float
        float coefficient; // e^(-5 step)
        int moves, landedOn, signalledOn;
    };
    // 100 ms: six steps sum to 0.99999988, so the progress reaches 1 after
    // the seventh. 500 ms: 31 steps.
    const Case cases[] = { { 100.0f, 0.16666666f, 0.43459824f, 7, 8, 9 },
                           { 500.0f, 0.03333333f, 0.8464817f, 31, 32, 33 } };
    for (const auto& c : cases)
    {
        FadeClock clock;
        clock.setDuration (c.durationMs);
        EXPECT_FLOAT_EQ (clock.step.load(), c.step) << c.durationMs;
        EXPECT_NEAR (clock.coefficient.load(), std::exp (-5.0L * clock.step.load()), 2e-7L) << c.durationMs;
        EXPECT_FLOAT_EQ (clock.coefficient.load(), c.coefficient) << c.durationMs;

        const auto run = runTransition (clock, 0.0f, 1.0f, 40);
        EXPECT_EQ (run.moves, c.moves) << c.durationMs;
        EXPECT_EQ (run.landedOn, c.landedOn) << c.durationMs;
        EXPECT_EQ (run.signalledOn, c.signalledOn) << c.durationMs;
        EXPECT_LT (run.worstError, 1e-5L) << c.durationMs;
        EXPECT_FALSE (clock.active.load());
        EXPECT_EQ (clock.progress.load(), 1.0f);
    }
}

TEST (FadeClock, DisabledOrFirstFrameStartsJumpButStillSignal)
{
    for (const bool disabled : { true, false })
    {
        FadeClock clock;
        clock.setDuration (100.0f);
        Receiver receiver;
        clock.finished.connect (&receiver, &Receiver::finished);
        if (disabled)
        {
            clock.enabled = false;
            clock.beginFrame(); // the jump flag alone is not what makes it jump
        }
        clock.start(); // without a frame before it, the jump flag is still set
        EXPECT_EQ (clock.progress.load(), 1.0f);

        clock.beginFrame();
        EXPECT_EQ (clock.ease (0.0f, 1.0f), 1.0f);
        clock.stepFrame();
        EXPECT_FALSE (clock.active.load());
        EXPECT_EQ (receiver.count, 0);
        clock.beginFrame();
        EXPECT_EQ (receiver.count, 1) << "disabled " << disabled;
    }
}

TEST (FadeClock, HoldCountRunsExtraCyclesAndStopCutsTheTransitionShort)
{
    FadeClock clock;
    clock.setDuration (100.0f);
    clock.holdCount = 2;
    clock.beginFrame();
    clock.start();
    int cycles = 1, frames = 0;
    while (! clock.finishedFlag.load() && frames < 100)
    {
        clock.beginFrame();
        const float before = clock.progress.load();
        clock.stepFrame();
        if (before == 1.0f && clock.progress.load() == 0.0f) ++cycles;
        ++frames;
    }
    EXPECT_EQ (cycles, 3);
    // Three cycles of seven steps, each with one frame at progress 1.
    EXPECT_EQ (frames, 3 * 8);
    EXPECT_EQ (clock.holdCounter, 0);

    FadeClock stopped;
    stopped.setDuration (500.0f);
    stopped.holdCount = 2;
    stopped.beginFrame();
    stopped.start();
    stopped.beginFrame();
    stopped.stepFrame();
    stopped.stop.store (true);
    stopped.beginFrame();
    stopped.stepFrame();
    EXPECT_EQ (stopped.progress.load(), 1.0f);
    EXPECT_FALSE (stopped.finishedFlag.load());
    stopped.beginFrame();
    stopped.stepFrame(); // no further cycle while stop is set
    EXPECT_TRUE (stopped.finishedFlag.load());
    EXPECT_FALSE (stopped.active.load());
    EXPECT_FALSE (stopped.stop.load());
}

TEST (FadeClock, SettingTheStoredDurationAgainRecomputesNothing)
{
    FadeClock clock;
    clock.setDuration (100.0f);
    const float step = clock.step.load();
    clock.rate = 30.0f; // would double the step if recomputed
    clock.setDuration (100.0f);
    EXPECT_EQ (clock.step.load(), step);
    clock.setDuration (200.0f);
    EXPECT_FLOAT_EQ (clock.step.load(), 1.0f / ((30.0f * 200.0f) * 0.001f));
}
