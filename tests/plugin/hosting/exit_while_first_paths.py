# gdb script (gdb -nx -batch -ex "python HOLD_AT = '...'" -x
# exit_while_first_paths.py --args plugin_unload_host --editor shown
# --audio-thread --exit N --exit-from audio|third --exit-while-opening told
# ...): the host calls exit() while the plug-in's thread that runs the
# graphics driver's first code paths in the process ("GL first paths") is
# held where HOLD_AT says:
#   make-current   at the entry of its first glXMakeCurrent (the driver's
#                  libraries loaded, nothing compiled yet)
#   registration   just after the shader compiler (LLVM) made its JIT's
#                  debugger listener, a static object whose destructor it
#                  registers with the C library as it makes it; the
#                  compiler goes on handing that listener every object it
#                  compiles
# The rest of the process runs on: the exit runs until it either waits for
# the held thread or reaches its last step, _exit(), having run every
# destructor (it is held there in turn). Then the held thread goes on, and
# once it is gone (or met a fault), the exit too.
#
# A thread is held by sending it, from its breakpoint, into the host's
# hostHeldSpin, which waits for its release flag (1, or the id of a thread
# that must have ended first); at hostHeldReturn its
# registers are put back as they were. At both points (a function's entry,
# a call's return) the System V x86-64 convention leaves nothing live but
# the general registers and the flags.
#
# Prints, for the test to read:
#   HELD                        the thread was held, and the host told to exit
#   EXIT WAITED                 exit() waited for the held thread
#   EXIT REACHED _exit          exit() ran every destructor meanwhile
#   FAULT <signal> ON <thread>  a thread met a fault
#   ENDED exit <n>              or: ENDED signal <name>, NOT-HELD
import gdb

try:
    HOLD_AT
except NameError:
    HOLD_AT = "make-current"

THREAD = "GL first paths"
REGISTERS = ("rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8", "r9", "r10", "r11", "r12", "r13",
             "r14", "r15", "eflags", "rip")


def report(line):
    print(line, flush=True)


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set non-stop on")
gdb.execute("set breakpoint pending on")

# Held threads: the global thread number -> (its registers, its flag's index).
saved = {}
state = {"held": None, "exit": None, "fault": None}


def value_of(expression):
    return int(gdb.parse_and_eval(expression))


# The host's flags (std::atomic<int>, no debugging information).
def flag_address(flag):
    return value_of("(unsigned long) &hostHeldRelease") + 4 * flag


def hold(flag):
    """Sends the selected thread, stopped at a breakpoint, to hostHeldSpin."""
    thread = gdb.selected_thread()
    frame = gdb.newest_frame()
    saved[thread.global_num] = ({r: int(frame.read_register(r)) for r in REGISTERS}, flag)
    # Below the red zone, 16-aligned, with a return address pushed as a
    # call would have.
    stack = ((saved[thread.global_num][0]["rsp"] - 512) & ~15) - 8
    gdb.execute("set var *(unsigned long*) %d = %d" % (stack, saved[thread.global_num][0]["rip"]))
    # The stack pointer last: gdb finds the frame whose registers it
    # writes by it.
    gdb.execute("set var $rip = %d" % value_of("(unsigned long) &hostHeldSpin"))
    gdb.execute("set var $rdi = %d" % flag_address(flag))
    gdb.execute("set var $rsp = %d" % stack)


def held_thread():
    return next(t for t in gdb.selected_inferior().threads() if t.global_num == state["held"])


def release(flag):
    gdb.execute("set var *(int*) %d = 1" % flag_address(flag))


class HeldReturn(gdb.Breakpoint):
    """A held thread let go: its registers put back."""

    def stop(self):
        thread = gdb.selected_thread()
        registers, _ = saved.pop(thread.global_num)
        for name in sorted(REGISTERS, key=lambda r: r == "rsp"):
            gdb.execute("set var $%s = %d" % (name, registers[name]))
        return False


class Hold(gdb.Breakpoint):
    """The first-paths thread where HOLD_AT says (once)."""

    def stop(self):
        thread = gdb.selected_thread()
        if state["held"] is not None or thread.name != THREAD:
            return False
        if HOLD_AT == "make-current":
            self.held_here()
            return False
        # At the entry of LLVM's function: held where it returns to.
        back = value_of("*(unsigned long*) $rsp")
        Returned("*%d" % back, internal=True, temporary=True).thread = thread.global_num
        return False

    @staticmethod
    def held_here():
        state["held"] = gdb.selected_thread().global_num
        hold(0)
        report("HELD")
        gdb.execute("set var *(int*) &hostExitsNow = 1")


class Returned(gdb.Breakpoint):
    def stop(self):
        if state["held"] is None:
            Hold.held_here()
        return False


class ExitReached(gdb.Breakpoint):
    """The exiting thread at `spec`, after the hold."""

    def __init__(self, spec, name):
        super().__init__(spec, internal=True)
        self.name = name

    def stop(self):
        if state["held"] is None or state["exit"] is not None:
            return False
        state["exit"] = self.name
        report("EXIT " + self.name)
        if self.name == "REACHED _exit":
            # The exit waits here until the held thread is gone: its flag
            # names that thread.
            hold(1)
            gdb.execute("set var *(int*) %d = %d" % (flag_address(1), held_thread().ptid[1]))
        release(0)
        return False


def on_stop(event):
    if isinstance(event, gdb.SignalEvent) and event.stop_signal in ("SIGSEGV", "SIGABRT", "SIGBUS", "SIGILL"):
        thread = gdb.selected_thread()
        state["fault"] = "%s ON %s" % (event.stop_signal, thread.name if thread is not None else "?")


gdb.events.stop.connect(on_stop)
HeldReturn("hostHeldReturn", internal=True)
# LLVM's JIT makes its debugger listener (a function-local static object,
# whose destructor it registers with the C library) as it makes its first
# engine; every object it compiles afterwards is handed to that listener.
# a tie to LLVM's internals: docs/developers.md
Hold("glXMakeCurrent" if HOLD_AT == "make-current" else "llvm::JITEventListener::createGDBRegistrationListener",
     internal=True)
ExitReached("_exit", "REACHED _exit")
# The plug-in's wait, at exit, for its threads' graphics work, where it has
# one.
ExitReached("juce::(anonymous namespace)::waitForGraphicsSetUp", "WAITED")

gdb.execute("run")
if state["held"] is None:
    report("NOT-HELD")
if state["fault"] is not None:
    report("FAULT " + state["fault"])
    report("ENDED signal " + state["fault"].split()[0])
    gdb.execute("kill")
else:
    code = gdb.parse_and_eval("$_exitcode")
    report("ENDED exit " + (str(int(code)) if code.type.code != gdb.TYPE_CODE_VOID else "?"))
