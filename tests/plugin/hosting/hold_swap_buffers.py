# gdb script (gdb -nx -batch -x hold_swap_buffers.py --args plugin_unload_host
# --editor shown --real-time --blocks N ...): JUCE's render thread held inside
# GLX's glXSwapBuffers, as Mesa's software renderer holds it while it
# finishes a frame (for minutes on a machine far busier than its cores);
# every other thread runs on. The host's thread drives the editor (its
# timers, the tooltip's pointer query, its X events): it must go on serving
# its loop meanwhile, which it cannot while the held thread keeps JUCE's X
# display lock.
#
# Prints, for the test to read:
#   HELD          the render thread was held in glXSwapBuffers
#   SERVED <n>    rounds the host's loop served while it was held: once
#                 ROUNDS_WANTED were served, or after HOLD_LIMIT seconds
import time

import gdb

ROUNDS_WANTED = 50
HOLD_LIMIT = 20.0


def report(line):
    print(line, flush=True)


def rounds():
    return int(gdb.parse_and_eval("*(unsigned long*)&plainHostLoopRounds"))


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set non-stop on")
gdb.execute("set breakpoint pending on")
# GLX's own entry (glvnd's libGLX), which the binaries' wrap calls. In
# non-stop mode only the thread that reaches it stops.
swap = gdb.Breakpoint("glXSwapBuffers")
stopped = []
gdb.events.stop.connect(lambda event: stopped.append(getattr(event, "inferior_thread", None)))
gdb.execute("run")
held = stopped[-1] if stopped else None
# JUCE's render thread, by the name JUCE gives it.
# a tie to JUCE's internals: docs/developers.md
if held is None or held.name != "OpenGL Renderer":
    report("NOT-HELD " + (held.name if held is not None else "-"))
    gdb.execute("kill")
    raise SystemExit
swap.enabled = False
report("HELD")

first = rounds()
end = time.monotonic() + HOLD_LIMIT
while rounds() - first < ROUNDS_WANTED and time.monotonic() < end:
    time.sleep(0.02)
report("SERVED %d" % (rounds() - first))
gdb.execute("kill")
