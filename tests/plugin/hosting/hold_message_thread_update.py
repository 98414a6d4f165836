# gdb script (gdb -batch -x hold_message_thread_update.py --args
# plugin_unload_host --cycles 1 --real-time --state FILE --midi-cc N
# --lv2 ...): the plug-in's message thread is held as it enters the
# processor's update (the work the audio thread handed it: the host is told
# of the values a mapped MIDI controller moved) while every other thread runs on, until the host's thread
# has freed the instance and waits for that message thread to stop (JUCE's
# LV2 wrapper frees the processor on the host's thread, before it stops its
# message thread). Then the held thread goes on with its update, which must
# not reach into the freed processor.
#
# Prints, for the test to read:
#   HELD           the message thread was held entering the update
#   HOST-WAITING   the host's thread freed the instance meanwhile
#   EXIT <status>  or SIGNAL <name>: how the host ended
import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")


def report(line):
    print(line, flush=True)


# Symbols of the plug-in's binary only (the others cost most of gdb's time).
gdb.execute("set auto-solib-add off")
gdb.execute("catch load Ostrel")
gdb.execute("run")
gdb.execute("sharedlibrary Ostrel")
gdb.execute("delete")
update = gdb.Breakpoint("juce::QWKLockFreeAsyncUpdateQueue::handleAsyncUpdate")
gdb.execute("continue")
held = gdb.selected_thread()
if "handleAsyncUpdate" not in gdb.execute("bt 1", to_string=True):
    report("NOT-HELD")
    gdb.execute("kill")
    raise SystemExit
update.delete()
report("HELD")

# The held thread spins where it stands, on a jump to itself written over
# the update's first instruction, while every other thread runs. (Holding
# it by calling a function in it, such as usleep, needs gdb to write the
# thread's extended register state back, which some processors refuse.)
inferior = held.inferior
entry = int(gdb.parse_and_eval("$pc"))
original = bytes(inferior.read_memory(entry, 2))
inferior.write_memory(entry, b"\xeb\xfe")

# Until the host's thread, having freed the instance, waits for the
# message thread to stop.
# JUCE's stop of a thread, by its symbol.
# a tie to JUCE's internals: docs/developers.md
waits = gdb.Breakpoint("juce::Thread::stopThread")
waiting = False
while not waiting:
    gdb.execute("continue")
    stopped = gdb.selected_thread()
    if stopped is None or not stopped.is_valid():
        break
    waiting = stopped.num == 1
waits.delete()
if waiting:
    report("HOST-WAITING")

# Let go: the update runs on from its first instruction.
inferior.write_memory(entry, original)
stops = []
gdb.events.stop.connect(lambda e: stops.append(e))
gdb.execute("continue")
if stops and isinstance(stops[-1], gdb.SignalEvent):
    report("SIGNAL " + stops[-1].stop_signal)
    gdb.execute("kill")
else:
    code = gdb.parse_and_eval("$_exitcode")
    report("EXIT " + (str(int(code)) if code.type.code != gdb.TYPE_CODE_VOID else "?"))
