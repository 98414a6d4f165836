# gdb script (gdb -batch -x hold_plugin_thread.py --args plugin_unload_host
# --cycles 1 --idle-after-unload ...): forces the order in which a host's
# unload and a plug-in thread's end meet.
#
# The first thread that JUCE starts in the plug-in (its message thread) is
# held the moment it returns from JUCE's thread function, after it has told
# its owner that it stopped and before it has left the plug-in's code. Only
# the host's thread then runs on: it frees the instance and unloads the
# binary, up to hostIdleAfterUnload(). Then every thread runs again. A binary
# that was unmapped under the held thread takes the process down with it.
#
# Prints, for the test to read:
#   HELD           the thread was held as described
#   MAPPED yes|no  whether the binary was still mapped at the idle point
#   EXIT <status>  or SIGNAL <name>: how the host ended
import os

import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")


def report(line):
    print(line, flush=True)


def end_of(event):
    if isinstance(event, gdb.SignalEvent):
        report("SIGNAL " + event.stop_signal)
        return True
    return False


# Symbols of the plug-in's binary only (the others cost most of gdb's time).
gdb.execute("set auto-solib-add off")
gdb.execute("catch load Ostrel")
gdb.execute("run")
gdb.execute("sharedlibrary Ostrel")
gdb.execute("delete")
# JUCE's thread function, by its symbol.
# a tie to JUCE's internals: docs/developers.md
entry = gdb.Breakpoint("juce::Thread::threadEntryPoint")
gdb.execute("continue")
held = gdb.selected_thread()
entry.delete()

# Runs every thread until the held one is back from the thread function.
gdb.execute("finish")
if gdb.selected_thread() is not held:
    report("NOT-HELD")
    gdb.execute("kill")
    raise SystemExit
report("HELD")
binary = os.path.realpath(held.inferior.progspace.solib_name(int(gdb.parse_and_eval("$pc"))) or "?")

# Only the host's thread, up to its idle point after the unload.
gdb.execute("set scheduler-locking on")
host = [t for t in held.inferior.threads() if t.num == 1][0]
host.switch()
idle = gdb.Breakpoint("hostIdleAfterUnload")
gdb.execute("continue")
maps = open("/proc/%d/maps" % held.inferior.pid).read()
report("MAPPED " + ("yes" if binary in maps else "no"))

# Everything again, to the end.
gdb.execute("set scheduler-locking off")
idle.delete()
stops = []
gdb.events.stop.connect(lambda e: stops.append(e))
gdb.execute("continue")
if stops and end_of(stops[-1]):
    gdb.execute("kill")
else:
    code = gdb.parse_and_eval("$_exitcode")
    report("EXIT " + (str(int(code)) if code.type.code != gdb.TYPE_CODE_VOID else "?"))
