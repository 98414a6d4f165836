/*
 * Checks which slots a signal calls, in which order and with which arguments, also when slots
 * connect, destroy or emit during an emission. Receivers append to a log that each case owns, and
 * a single test runs the whole table, comparing each returned log with the expected one. Lifetimes
 * carry most of the meaning: scopes and unique pointers decide whether the receiver or the signal
 * goes first. A separate test covers copying a receiver.
 */
#include "core/utils/QWKSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

struct Receiver : QWKSignals::Trackable
{
    // The log is held by reference, so it has to outlive the receiver; the cases declare it first
    // for that reason.
    Receiver (Log& into, std::string label) : log (into), name (std::move (label)) {}

    void plain() { log.push_back (name); }
    void twoArgs (unsigned a, unsigned b)
    {
        log.push_back (name + ":" + std::to_string (a) + "," + std::to_string (b));
    }
    void firstArg (unsigned a) { log.push_back (name + ":" + std::to_string (a)); }
    void flag (bool f) { log.push_back (name + (f ? ":true" : ":false")); }
    void tagged (int tag, unsigned value)
    {
        log.push_back (name + ":" + std::to_string (tag) + "/" + std::to_string (value));
    }
    void text (const std::string& s) { log.push_back (name + ":" + s); }

    // Runs the test's action, then logs.
    void act()
    {
        // The action comes before the log entry, so whatever a nested emission logs appears ahead
        // of this receiver's own name.
        if (action) action();
        log.push_back (name);
    }

    Log& log;
    std::string name;
    std::function<void()> action;
};

// Its slot destroys the receiver itself, then returns without touching it.
struct SelfDestroying : QWKSignals::Trackable
{
    // The holder is the very pointer that owns this object, which lets fire destroy its own
    // receiver.
    SelfDestroying (Log& into, std::unique_ptr<SelfDestroying>& holder) : log (into), owner (holder) {}

    void fire()
    {
        // Logging has to come first: after the reset the object is gone, and its log reference
        // with it.
        log.push_back ("self");
        owner.reset();
    }

    Log& log;
    std::unique_ptr<SelfDestroying>& owner;
};

using Void = QWKSignals::Signal<void()>;

// Each case builds its own signal and receivers, emits, and states which
// slots ran, in which order.
struct Case
{
    const char* name;
    std::function<Log()> run;
    Log expected;
};

// The lambdas capture nothing from outside, so a case shares no state with the others and their
// order does not matter.
std::vector<Case> signalCases()
{
    return {
        { "no connection calls nothing",
          [] {
              Log log;
              Void s;
              s.emit();
              s.emit();
              return log;
          },
          {} },

        { "slots run in connection order on every emission",
          [] {
              Log log;
              Receiver a (log, "a"), b (log, "b"), c (log, "c");
              Void s;
              s.connect (&a, &Receiver::plain);
              s.connect (&b, &Receiver::plain);
              s.connect (&c, &Receiver::plain);
              s.emit();
              // The second emission shows that running the slots does not use up their
              // connections.
              s.emit();
              return log;
          },
          { "a", "b", "c", "a", "b", "c" } },

        { "a slot connected during an emission runs in it, last",
          [] {
              Log log;
              Receiver a (log, "a"), b (log, "b"), late (log, "late");
              Void s;
              a.action = [&] {
                  s.connect (&late, &Receiver::plain);
                  // Clearing the action makes the connection happen once; otherwise the second
                  // emission would connect late again and log it twice.
                  a.action = nullptr;
              };
              s.connect (&a, &Receiver::act);
              s.connect (&b, &Receiver::plain);
              s.emit();
              log.push_back ("|");
              s.emit();
              return log;
          },
          { "a", "b", "late", "|", "a", "b", "late" } },

        { "a receiver destroyed by an earlier slot is not called",
          [] {
              Log log;
              Receiver a (log, "a");
              auto b = std::make_unique<Receiver> (log, "b");
              Receiver c (log, "c");
              Void s;
              // This runs while b's slot is still ahead in the same emission. In the second
              // emission b is already empty and the reset does nothing.
              a.action = [&] { b.reset(); };
              s.connect (&a, &Receiver::act);
              s.connect (b.get(), &Receiver::plain);
              s.connect (&c, &Receiver::plain);
              s.emit();
              s.emit();
              return log;
          },
          { "a", "c", "a", "c" } },

        { "a slot that destroys its own receiver leaves the rest running",
          [] {
              Log log;
              std::unique_ptr<SelfDestroying> self;
              // The constructor takes a reference to the variable, not its value, so it may still
              // be empty at this point; the assignment then makes it the owner.
              self = std::make_unique<SelfDestroying> (log, self);
              Receiver b (log, "b");
              Void s;
              s.connect (self.get(), &SelfDestroying::fire);
              s.connect (&b, &Receiver::plain);
              s.emit();
              s.emit();
              return log;
          },
          { "self", "b", "b" } },

        { "a slot that destroys the signal ends the emission safely",
          [] {
              Log log;
              Receiver a (log, "a"), b (log, "b");
              // The signal lives on the heap so that a slot can destroy it while emit is still
              // running. Receiver b stays alive, so its absence from the log comes from the
              // signal's end alone.
              auto s = std::make_unique<Void>();
              a.action = [&] { s.reset(); };
              s->connect (&a, &Receiver::act);
              s->connect (&b, &Receiver::plain);
              s->emit();
              return log;
          },
          { "a" } },

        { "a slot that emits again runs the others in the inner emission",
          [] {
              Log log;
              Receiver a (log, "a"), b (log, "b");
              Void s;
              int depth = 0;
              a.action = [&] {
                  // Only the first call emits again. The inner emission logs a and b, then the
                  // outer call of a logs its name and the outer emission goes on to b, giving a,
                  // b, a, b.
                  if (depth++ == 0) s.emit();
              };
              s.connect (&a, &Receiver::act);
              s.connect (&b, &Receiver::plain);
              s.emit();
              return log;
          },
          { "a", "b", "a", "b" } },

        { "receiver destroyed first: its slots are no longer called",
          [] {
              Log log;
              auto s = std::make_unique<Void>();
              Receiver keep (log, "keep");
              {
                  // The inner scope destroys this receiver between the two emissions, while the
                  // signal and the other receiver live on.
                  Receiver gone (log, "gone");
                  s->connect (&gone, &Receiver::plain);
                  s->connect (&keep, &Receiver::plain);
                  s->emit();
              }
              s->emit();
              // Without this reset the receiver keep would be destroyed before the signal, as
              // locals go in reverse order of declaration.
              s.reset();
              return log;
          },
          { "gone", "keep", "keep" } },

        { "signal destroyed first: the receiver outlives it",
          [] {
              Log log;
              auto r = std::make_unique<Receiver> (log, "r");
              {
                  Void s;
                  s.connect (r.get(), &Receiver::plain);
                  // Connecting the same slot twice is not merged into one connection: a single
                  // emission logs r twice.
                  s.connect (r.get(), &Receiver::plain);
                  s.emit();
              }
              // The receiver's destructor runs after the signal is gone, so it must not reach back
              // into it. The log cannot show this; the case only has to finish.
              r.reset();
              return log;
          },
          { "r", "r" } },

        { "a slot without parameters ignores the arguments",
          [] {
              Log log;
              Receiver r (log, "r");
              QWKSignals::Signal<void (unsigned, unsigned)> s;
              s.connect (&r, &Receiver::plain);
              s.connect (&r, &Receiver::firstArg);
              s.connect (&r, &Receiver::twoArgs);
              // The slots take as many leading arguments as they declare: none, then 3, then 3 and
              // 4.
              s.emit (3, 4);
              return log;
          },
          { "r", "r:3", "r:3,4" } },

        { "bound values and placeholders",
          [] {
              Log log;
              Receiver r (log, "r");
              Void plain;
              plain.connect (&r, &Receiver::flag, true);
              QWKSignals::Signal<void (unsigned, unsigned)> pair;
              // The value 7 is fixed at connection time and the placeholder picks the second
              // emitted argument, so emit (1, 2) logs 7/2. The standard placeholder below picks
              // the first and logs 8/1.
              pair.connect (&r, &Receiver::tagged, 7, QWKSignals::ArgPlaceholder<2> {});
              pair.connect (&r, &Receiver::tagged, 8, std::placeholders::_1);
              plain.emit();
              plain.emit();
              pair.emit (1, 2);
              return log;
          },
          { "r:true", "r:true", "r:7/2", "r:8/1" } },

        { "a by-value argument is copied for each slot",
          [] {
              Log log;
              Receiver a (log, "a"), b (log, "b");
              QWKSignals::Signal<void (std::string)> s;
              s.connect (&a, &Receiver::text);
              s.connect (&b, &Receiver::text);
              // If the string were moved into the first slot's call, b could log an empty text
              // instead of x.
              s.emit ("x");
              return log;
          },
          { "a:x", "b:x" } },
    };
}

TEST (QWKSignals, EdgeCases)
{
    for (const auto& c : signalCases())
    {
        // Adds the case name to a failure message, as all cases share the one comparison below.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.run(), c.expected);
    }
}

// A copied receiver starts without connections: destroying the copy must
// not cut the original's slots.
TEST (QWKSignals, CopiedReceiverHasNoConnections)
{
    Log log;
    Void s;
    Receiver original (log, "o");
    s.connect (&original, &Receiver::plain);
    {
        // The copy is destroyed before the emission, so if its end cut the original's connection
        // the log would stay empty.
        Receiver copy (original);
    }
    s.emit();
    EXPECT_EQ (log, Log { "o" });
}

} // namespace
