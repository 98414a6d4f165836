# gdb script (gdb -nx -batch -x order_at_exit.py --args plugin_unload_host
# --editor shown --real-time --blocks N ...): whether the plug-in's stop of
# the editor's render thread (gui/framework/QWKRenderThreadStop.h) would run
# before every destructor Mesa and its shader compiler (LLVM) registered,
# whichever thread called exit(). They register one whenever a code path of
# theirs first runs; exit() runs its list newest first, so none may be
# registered after the stop joined the list.
#
# Watches every registration of Mesa's or LLVM's from the moment the stop
# is first registered, through FRAMES frames of the editor (its swaps), then
# reads exit()'s list of functions and the main thread's thread-exit
# destructors. Prints, for the test:
#   LATE <library> on <thread>   a registration after the stop's first
#                                (each library and thread once), but for
#                                those below
#   IN-SET-UP <library> on <thread>  one on the thread that set OpenGL up
#                                (the one that first registered the stop)
#                                before the editor's first frame, which a
#                                registration of the stop followed before
#                                that frame: the driver, loaded during the
#                                set-up, registers its own as it loads, and
#                                the set-up registers the stop again once
#                                it is loaded (a window the docs give)
#   NOT-ARMED                    the stop was never registered
#   FRAMES <n>                   frames watched
#   MAIN THREAD: stop first      the main thread's exit runs the stop first
#   FIRST AT EXIT: <first>       exit() on another thread: "stop" or
#                                "destructor", whichever it runs first
# NO-SYMBOLS when the C library's symbols are missing (libc6-dbg).
import gdb

# Mesa's libraries and its compiler's, as loaded for the software renderer.
REGISTRANTS = ("libLLVM", "swrast_dri", "libgallium", "libGLX_mesa")
FRAMES = 60


def report(line):
    print(line, flush=True)


def library_of(address):
    return gdb.solib_name(address) or ""


def is_mesa(address):
    library = library_of(address)
    return any(name in library for name in REGISTRANTS)


class Registration(gdb.Breakpoint):
    """__cxa_atexit: the stop's registrations, and Mesa's and LLVM's once
    the stop was registered."""

    def __init__(self):
        super().__init__("__cxa_atexit", internal=True)
        self.armed = False
        self.set_up_thread = None
        self.late = []
        self.in_set_up = []
        # Registrations in the set-up no registration of the stop followed
        # yet.
        self.uncovered = []

    def stop(self):
        # The System V x86-64 calling convention, at the function's entry:
        # the function, its argument, the registering library's handle.
        function = int(gdb.parse_and_eval("(unsigned long) $rdi"))
        handle = int(gdb.parse_and_eval("(unsigned long) $rdx"))
        thread = gdb.selected_thread()
        if not self.armed:
            self.armed = stop_address is not None and function == stop_address
            if self.armed:
                self.set_up_thread = thread.num
            return False
        if function == stop_address:
            if frames.count == 0:
                self.uncovered = []
            return False
        if not is_mesa(handle):
            return False
        # Every late registration is reported (each library and thread
        # once), and the frames go on being watched: stopping the process at
        # the first one reported no frame, hiding whether the frames
        # registered anything late too.
        what = "%s on %s" % (library_of(handle).rsplit("/", 1)[-1], thread.name)
        if thread.num == self.set_up_thread and frames.count == 0:
            if what not in self.in_set_up:
                self.in_set_up.append(what)
            if what not in self.uncovered:
                self.uncovered.append(what)
        elif what not in self.late:
            self.late.append(what)
        return False

    def first_frame(self):
        """The set-up's registrations the stop never followed are late."""
        for what in self.uncovered:
            if what not in self.late:
                self.late.append(what)
        self.uncovered = []


class Frames(gdb.Breakpoint):
    """The editor's swaps, until FRAMES of them."""

    def __init__(self):
        super().__init__("__wrap_glXSwapBuffers", internal=True)
        self.count = 0

    def stop(self):
        if self.count == 0:
            registration.first_frame()
        self.count += 1
        return self.count >= FRAMES


def stop_function():
    return int(gdb.parse_and_eval("(unsigned long) &'juce::(anonymous namespace)::stopRenderThread(void*)'"))


# The C library keeps the functions in its lists mangled with the thread's
# pointer guard (x86-64: xor with it, then rotate left by 17 bits).
# a tie to the C library's internals: docs/developers.md
def demangled(value):
    guard = int(gdb.parse_and_eval("*(unsigned long*) ($fs_base + 0x30)"))
    value &= (1 << 64) - 1
    return (((value >> 17) | (value << 47)) & ((1 << 64) - 1)) ^ guard


# a tie to the C library's internals: docs/developers.md
def first_at_exit():
    """Which of the two exit()'s list of functions would run first."""
    stop = stop_function()
    cxa = int(gdb.parse_and_eval("ef_cxa"))
    block = gdb.parse_and_eval("__exit_funcs")
    while int(block) != 0:
        for i in range(int(block["idx"]) - 1, -1, -1):
            entry = block["fns"][i]
            if int(entry["flavor"]) != cxa:
                continue
            if demangled(int(entry["func"]["cxa"]["fn"])) == stop:
                return "stop"
            if is_mesa(int(entry["func"]["cxa"]["dso_handle"])):
                return "destructor"
        block = block["next"]
    return "none"


# a tie to the C library's internals: docs/developers.md
def main_thread_stops_first():
    """Whether the main thread's thread-exit destructors hold the stop."""
    binary = library_of(stop_function())
    current = gdb.selected_thread()
    next(t for t in gdb.selected_inferior().threads() if t.num == 1).switch()
    entry = gdb.parse_and_eval("tls_dtor_list")
    found = False
    while int(entry) != 0:
        if entry["map"]["l_name"].string() == binary:
            found = True
        entry = entry["next"]
    current.switch()
    return found


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set breakpoint pending on")
# The stop's address, once the plug-in is loaded.
stop_address = None


def find_stop(event):
    global stop_address
    if stop_address is None:
        try:
            stop_address = stop_function()
        except gdb.error:
            pass


gdb.events.new_objfile.connect(find_stop)
registration = Registration()
frames = Frames()
gdb.execute("run")
if not registration.armed:
    report("NOT-ARMED")
if frames.count == 0:
    registration.first_frame()
for late in registration.late:
    report("LATE " + late)
for what in registration.in_set_up:
    report("IN-SET-UP " + what)
report("FRAMES %d" % frames.count)
try:
    gdb.parse_and_eval("ef_cxa")
except gdb.error:
    report("NO-SYMBOLS")
    gdb.execute("kill")
    raise SystemExit
report("MAIN THREAD: " + ("stop first" if main_thread_stops_first() else "nothing"))
report("FIRST AT EXIT: " + first_at_exit())
gdb.execute("kill")
