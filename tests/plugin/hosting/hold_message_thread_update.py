# gdb script (gdb -batch -x hold_message_thread_update.py --args
# plugin_unload_host --cycles 1 --real-time --toggle "Soft Clip In/Out Link"
# --lv2 ...): the plug-in's message thread is held as it enters the
# processor's update (the work the audio thread handed it: the toggled
# link's changes) while every other thread runs on, until the host's thread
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
host = [t for t in held.inferior.threads() if t.num == 1][0]

# The held thread sleeps inside the update, a little at a time; meanwhile
# every other thread runs.
waiting = False
for _ in range(200):
    held.switch()
    gdb.execute("call (int) usleep (50000)", to_string=True)
    host.switch()
    if "stopThread" in gdb.execute("bt", to_string=True):
        waiting = True
        break
if waiting:
    report("HOST-WAITING")

stops = []
gdb.events.stop.connect(lambda e: stops.append(e))
gdb.execute("continue")
if stops and isinstance(stops[-1], gdb.SignalEvent):
    report("SIGNAL " + stops[-1].stop_signal)
    gdb.execute("kill")
else:
    code = gdb.parse_and_eval("$_exitcode")
    report("EXIT " + (str(int(code)) if code.type.code != gdb.TYPE_CODE_VOID else "?"))
