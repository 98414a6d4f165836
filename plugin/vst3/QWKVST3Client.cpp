// JUCE's VST3 wrapper, compiled here in place of JUCE's own unit of it
// (cmake/OstrelPlugin.cmake), with what the processor needs of it that
// JUCE's interfaces do not offer (plugin/QWKWrapperHooks.h):
//
//   - whether a value being set is one the host sent; the wrapper keeps the
//     answer in a variable of this unit only;
//   - the instance's edit controller, through which the processor tells the
//     host a value at once and a new latency at once (when and why:
//     QWKAudioProcessor::announceToHost and reportLatency). The controller
//     passes both to whatever component handler the host gave, whenever it
//     gave it: many hosts give it after connecting the plug-in's halves,
//     when JUCE has handed the processor none.
//
// The binary's factory is ours, in front of JUCE's: it makes the component
// and the edit controller as classes of ours derived from JUCE's, which see
// the host's calls that connect and take down the two halves. The processor
// tells the host things from its message thread, which on Linux is a thread
// of JUCE's own unless the host drives JUCE's events, while the host takes
// the halves down on its UI thread. JUCE's component drops its reference to
// the controller in disconnect() without a lock, and a host may release the
// controller before that: telling a value through it then met a freed
// controller (SIGSEGV). Here the announcer holds a reference of its own and
// tells through a gate (plugin/CallGate.h): the host's calls that begin a
// teardown close it first, waiting for a telling in progress, and a change
// of component handler waits for one. The controller reaches the host's
// handler only through a gate of its own too, JUCE's calls included (its
// editor's edits and its restarts, which it makes from its message thread).
//
// A block's parameter changes while the transport plays are the host's
// automation: the component tells the processor whether the block it runs
// on this thread plays, so that nothing of them is told back as an edit,
// whatever thread the host runs blocks on.

// a tie to JUCE's internals: docs/developers.md
#define GetPluginFactory juceGetPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

#include "plugin/JuceVersionCheck.h"

#if JucePlugin_Build_VST3

#include "gui/framework/QWKRenderThreadStop.h"
#include "plugin/CallGate.h"
#include "plugin/QWKWrapperHooks.h"
#include "plugin/WrapperMemberAccess.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// JUCE's editor view, whose attached() and removed() each are a set-up of
// the editor's graphics, which exit() waits for (QWKRenderThreadStop.h):
// they make and destroy the editor's X window, and a host that called
// exit() on another thread while its UI thread was attaching the view met
// libX11's locks freed by exit() (SIGSEGV in JUCE's window title, in 5 of
// 100 such hosts on a busy machine, exit() having waited for the editor's
// first set-up of OpenGL in createView). Once the process is ending, the
// view is not attached (kResultFalse), and a removal leaves the window as it
// is, the process's end taking it. JUCE's view class is private to its
// controller; an explicit instantiation may name it (WrapperMemberAccess.h),
// and the view made here is of a class derived from it, the same object to
// the host and to JUCE.
// a tie to JUCE's internals: docs/developers.md
struct ControllerProcessor
{
    friend auto memberPointer (ControllerProcessor);
};
template struct WrapperMember<ControllerProcessor, &juce::JuceVST3EditController::audioProcessor>;

struct JucesEditorView
{
    friend Steinberg::IPlugView* makeEditorView (JucesEditorView, juce::JuceVST3EditController&,
                                                 juce::JuceAudioProcessor&);
};

template <typename Tag, typename JuceView>
struct ExitOrderedView
{
    struct View final : JuceView
    {
        using JuceView::JuceView;

        Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override
        {
            const juce::GraphicsSetUp setUp;
            if (! setUp) return Steinberg::kResultFalse;
            return JuceView::attached (parent, type);
        }

        Steinberg::tresult PLUGIN_API removed() override
        {
            const juce::GraphicsSetUp setUp;
            if (! setUp) return Steinberg::kResultOk;
            return JuceView::removed();
        }
    };

    friend Steinberg::IPlugView* makeEditorView (Tag, juce::JuceVST3EditController& controller,
                                                 juce::JuceAudioProcessor& processor)
    {
        return new View (controller, processor);
    }
};
template struct ExitOrderedView<JucesEditorView, juce::JuceVST3EditController::JuceVST3Editor>;

namespace juce
{
namespace
{

// Whether the block JUCE's component runs on this thread plays (its
// transport): set around the whole block, its parameter changes included.
thread_local bool runningPlayingBlock = false;

// The host's side of one instance: the edit controller the host connected
// to the component, while the host has not begun to take them down. The
// host's UI thread attaches and detaches it; any thread tells through it.
// a tie to JUCE's internals: docs/developers.md
class EditControllerAnnouncer final : public QWKHostAnnouncer
{
public:
    explicit EditControllerAnnouncer (JuceAudioProcessor& i) : instance (i) {}
    ~EditControllerAnnouncer() override { gate.close(); }

    // The host connected the halves.
    void attach (JuceVST3EditController& c)
    {
        if (gate.isOpen()) return;
        controller = VSTComSmartPtr<JuceVST3EditController> (&c);
        gate.openGate();
    }

    // The host begins to take the halves down (`c`, or either): nothing is
    // told from here on; returns when a telling in progress has ended.
    void detach (const JuceVST3EditController* c = nullptr)
    {
        if (c != nullptr && controller.get() != c) return;
        if (gate.close())
            controller = nullptr;
        else // asked from inside a telling on this thread, which still uses it
            retired = std::exchange (controller, nullptr);
    }

    // `f` runs while no telling does.
    template <typename F>
    void whileNoneTells (F&& f)
    {
        gate.change (std::forward<F> (f));
    }

    void latencyChanged() override
    {
        gate.call ([this] {
            if (auto* handler = controller->getComponentHandler()) handler->restartComponent (Vst::kLatencyChanged);
        });
    }

    // Marked only where a handler will hear it.
    void willTellLatency (int latency) noexcept override
    {
        gate.call ([&] {
            if (controller->getComponentHandler() != nullptr) told.store (latency);
        });
    }

    // Whether the host is told this latency here, once: JUCE's controller
    // tells every change of it again from its message thread (a thread of
    // the plug-in's own unless the host's run loop drives it), also while
    // the host's own call is still being told it. Ardour heard its first
    // activation's latency a second time from there. The mark goes with the
    // first such telling, so that the same latency reached again by another
    // way (an HQ Mode switch back) is told.
    bool takeTold (int latency) noexcept { return told.compare_exchange_strong (latency, -1); }

    void valueChanged (const AudioProcessorParameter& parameter, float normalised) override
    {
        gate.call ([&] {
            // As JUCE tells the host of an edit on its message thread: the
            // controller first (a host reads it back at once), then the
            // handler.
            const auto id = instance.getVSTParamIDForIndex (parameter.getParameterIndex());
            controller->Vst::EditController::setParamNormalized (id, (Vst::ParamValue) normalised);
            controller->performEdit (id, (Vst::ParamValue) normalised);
        });
    }

    // Through the controller's setDirty, which passes the handler's gate and
    // then reaches the host's IComponentHandler2, where the host gave one.
    // a tie to JUCE's internals: docs/developers.md
    void stateChanged() override
    {
        gate.call ([this] { controller->setDirty (true); });
    }

private:
    CallGate gate;
    VSTComSmartPtr<JuceVST3EditController> controller, retired;
    std::atomic<int> told { -1 };
    // Owns the processor, which owns this.
    JuceAudioProcessor& instance;
};

// Holds JUCE's message manager lock for as long as it lives, on any thread.
// JUCE 7.0.5's MessageManager::Lock lets the thread that asked for it go on
// as soon as the message thread has flagged it, while the message thread is
// still signalling the lock's event; a lock on the asker's stack was then
// gone under that signal, and the message thread hung in it (seen in the
// teardown test). This one's lock is freed by the message thread itself,
// after it has left the lock, or with JUCE's queue when no thread runs it.
// A thread holding it passes JUCE's own locks at once.
// a tie to JUCE's internals: docs/developers.md
class MessageManagerHold
{
public:
    MessageManagerHold()
    {
        if (MessageManager::getInstanceWithoutCreating() == nullptr) return;
        lock = std::make_unique<MessageManager::Lock>();
        lock->enter();
    }

    ~MessageManagerHold()
    {
        if (lock == nullptr) return;
        lock->exit();
        std::shared_ptr<MessageManager::Lock> owned (std::move (lock));
        MessageManager::callAsync ([owned] {});
    }

    MessageManagerHold (const MessageManagerHold&) = delete;
    MessageManagerHold& operator= (const MessageManagerHold&) = delete;

private:
    std::unique_ptr<MessageManager::Lock> lock;
};

// JUCE running, and its message thread, for the life of one half of an
// instance and until its base has gone. JUCE's component keeps both only
// for its own life, and a host may release it before the controller, which
// shares the processor: JUCE's message manager was then deleted while the
// processor's threads still posted to it (ThreadSanitizer saw the read of
// the freed manager). As the first base, this outlives the JUCE half.
// a tie to JUCE's internals: docs/developers.md
struct JuceKeptRunning
{
    ScopedJuceInitialiser_GUI libraryInitialiser;
    SharedResourcePointer<MessageThread> messageThread;
    // Taken while JUCE's half goes, released before the two above.
    std::optional<MessageManagerHold> hold;
};

EditControllerAnnouncer* announcerOf (AudioProcessor* processor)
{
    auto* client = dynamic_cast<QWKWrapperClient*> (processor);
    return client != nullptr ? dynamic_cast<EditControllerAnnouncer*> (client->hostSide()) : nullptr;
}

// a tie to JUCE's internals: docs/developers.md
class HostAwareComponent final : private JuceKeptRunning, public JuceVST3Component
{
public:
    explicit HostAwareComponent (Vst::IHostApplication* host) : JuceVST3Component (host)
    {
        VSTComSmartPtr<JuceAudioProcessor> instance;
        instance.loadFrom (static_cast<Vst::IComponent*> (this));
        auto* client = dynamic_cast<QWKWrapperClient*> (&getPluginInstance());
        if (instance != nullptr && client != nullptr)
            client->setHostAnnouncer (std::make_unique<EditControllerAnnouncer> (*instance));
    }

    // JUCE's component takes the message manager lock for each of three
    // members as it goes: held here once, safely, across all of them.
    ~HostAwareComponent() override
    {
        detach();
        hold.emplace();
    }

    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        const auto result = JuceVST3Component::connect (other);
        VSTComSmartPtr<JuceVST3EditController> controller;
        if (controller.loadFrom (other))
            if (auto* announcer = announcerOf (&getPluginInstance())) announcer->attach (*controller);
        return result;
    }

    // A host whose halves speak through messages (it connects each to a
    // proxy of the other): JUCE's controller announces itself in one.
    // a tie to JUCE's internals: docs/developers.md
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        const auto result = JuceVST3Component::notify (message);
        Steinberg::int64 value = 0;
        if (message != nullptr && message->getAttributes() != nullptr
            && message->getAttributes()->getInt ("JuceVST3EditController", value) == kResultTrue && value != 0)
            if (auto* announcer = announcerOf (&getPluginInstance()))
                announcer->attach (*reinterpret_cast<JuceVST3EditController*> ((pointer_sized_int) value));
        return result;
    }

    // JUCE's disconnect takes the message manager lock: held here, safely.
    tresult PLUGIN_API disconnect (IConnectionPoint* other) override
    {
        detach();
        const MessageManagerHold held;
        return JuceVST3Component::disconnect (other);
    }

    tresult PLUGIN_API terminate() override
    {
        detach();
        return JuceVST3Component::terminate();
    }

    // JUCE's component applies the block's parameter changes, then runs it.
    // a tie to JUCE's internals: docs/developers.md
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const bool playing =
            data.processContext != nullptr && (data.processContext->state & Vst::ProcessContext::kPlaying) != 0;
        const bool outer = std::exchange (runningPlayingBlock, playing);
        const auto result = JuceVST3Component::process (data);
        runningPlayingBlock = outer;
        return result;
    }

private:
    void detach()
    {
        if (auto* announcer = announcerOf (&getPluginInstance())) announcer->detach();
    }
};

// a tie to JUCE's internals: docs/developers.md
class HostAwareController final : private JuceKeptRunning, public JuceVST3EditController
{
public:
    explicit HostAwareController (Vst::IHostApplication* host) : JuceVST3EditController (host)
    {
        handlerGate.openGate();
    }

    // JUCE's editor view, on JUCE's own conditions (JuceVST3EditController::
    // createView), ordered against exit() (ExitOrderedView above).
    // a tie to JUCE's internals: docs/developers.md
    IPlugView* PLUGIN_API createView (const char* name) override
    {
        auto* instance = getPluginInstance();
        auto& processor = this->*memberPointer (ControllerProcessor {});
        if (instance == nullptr || processor == nullptr) return nullptr;
        const bool mayCreateEditor = instance->hasEditor() && name != nullptr
                                     && std::strcmp (name, Vst::ViewType::kEditor) == 0
                                     && (instance->getActiveEditor() == nullptr || getHostType().isAdobeAudition()
                                         || getHostType().isPremiere());
        return mayCreateEditor ? makeEditorView (JucesEditorView {}, *this, *processor) : nullptr;
    }

    // JUCE's part goes while its message thread runs no message: none of
    // its restarts is then halfway through it.
    ~HostAwareController() override
    {
        handlerGate.close();
        if (std::exchange (terminateLeft, false)) JuceVST3EditController::terminate();
        hold.emplace();
    }

    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        const auto result = JuceVST3EditController::connect (other);
        if (auto* announcer = announcerOf (getPluginInstance())) announcer->attach (*this);
        return result;
    }

    tresult PLUGIN_API disconnect (IConnectionPoint* other) override
    {
        detach();
        return JuceVST3EditController::disconnect (other);
    }

    // No call reaches the host's handler once this returns. A host may call
    // it from inside a call of ours into its handler, itself inside the
    // host's call into this controller (a value it set, told back at once):
    // JUCE's terminate then deleted the parameter objects that call was
    // still in (SIGSEGV as it returned). The handler goes at once then, and
    // the rest of JUCE's terminate when the host calls it again or releases
    // the controller.
    tresult PLUGIN_API terminate() override
    {
        detach();
        if (handlerGate.close())
        {
            terminateLeft = false;
            return JuceVST3EditController::terminate();
        }
        JuceVST3EditController::setComponentHandler (nullptr);
        terminateLeft = true;
        return kResultOk;
    }

    // Telling a value reads the handler: a new one takes its place between
    // two tellings, and no call reaches the old one once this returns.
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override
    {
        tresult result = kResultFalse;
        const auto replace = [&] {
            handlerGate.change ([&] { result = JuceVST3EditController::setComponentHandler (handler); });
        };
        if (auto* announcer = announcerOf (getPluginInstance()))
            announcer->whileNoneTells (replace);
        else
            replace();
        return result;
    }

    // The calls that reach the host's handler: ours, and JUCE's for its
    // editor's edits (from its message thread).
    tresult beginEdit (Vst::ParamID id) override
    {
        return toHandler ([&] { return JuceVST3EditController::beginEdit (id); });
    }
    tresult performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return toHandler ([&] { return JuceVST3EditController::performEdit (id, value); });
    }
    tresult endEdit (Vst::ParamID id) override
    {
        return toHandler ([&] { return JuceVST3EditController::endEdit (id); });
    }
    tresult setDirty (TBool state) override
    {
        return toHandler ([&] { return JuceVST3EditController::setDirty (state); });
    }

private:
    void detach()
    {
        if (auto* announcer = announcerOf (getPluginInstance())) announcer->detach (this);
    }

    template <typename F>
    tresult toHandler (F&& f)
    {
        tresult result = kResultFalse;
        handlerGate.call ([&] { result = f(); });
        return result;
    }

    // JUCE tells the host its restarts (a new latency, the dirty flag) from
    // its message thread, reading the handler there with no guard: a host
    // that had replaced its handler, or terminated the controller and freed
    // the handler, still met a restartComponent (AddressSanitizer: use after
    // free). Told as JUCE tells them, through the gate, but for a latency
    // the processor told the host already, inside the host's own call. The
    // processor is read inside the gate too: a host's terminate() on its own
    // thread clears it, and waits for the gate (ThreadSanitizer: JUCE's
    // message thread read the pointer while terminate() wrote it).
    // a tie to JUCE's internals: docs/developers.md
    void restartComponentOnMessageThread (int32 flags) override
    {
        handlerGate.call ([&] {
            if ((flags & Vst::kLatencyChanged) != 0)
                if (auto* processor = getPluginInstance())
                    if (auto* announcer = announcerOf (processor);
                        announcer != nullptr && announcer->takeTold (processor->getLatencySamples()))
                        flags &= ~Vst::kLatencyChanged;
            constexpr int32 dirty = JuceVST3EditController::pluginShouldBeMarkedDirtyFlag;
            if ((flags & dirty) != 0) JuceVST3EditController::setDirty (true);
            if ((flags & ~dirty) == 0) return;
            if (auto* handler = getComponentHandler()) handler->restartComponent (flags & ~dirty);
        });
    }

    // Open from the making to terminate(); changed while the handler is.
    CallGate handlerGate;
    // JUCE's terminate, left for later by a terminate() from inside our call.
    bool terminateLeft = false;
};

bool sameClass (FIDString cid, const FUID& id) { return cid != nullptr && FUnknownPrivate::iidEqual (cid, id.toTUID()); }

// The binary's factory: JUCE's, but for the two halves it makes itself.
class HostAwareFactory final : public IPluginFactory3
{
public:
    explicit HostAwareFactory (IPluginFactory* j) : juce (j)
    {
        juce->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&juce2));
        juce->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&juce3));
    }

    ~HostAwareFactory()
    {
        for (FUnknown* f : { (FUnknown*) juce3, (FUnknown*) juce2, (FUnknown*) juce })
            if (f != nullptr) f->release();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        for (const auto* id : { &FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid })
            if (FUnknownPrivate::iidEqual (iid, id->toTUID()))
            {
                addRef();
                *obj = static_cast<IPluginFactory3*> (this);
                return kResultOk;
            }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return juce->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return juce->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return juce->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return juce2 != nullptr ? juce2->getClassInfo2 (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return juce3 != nullptr ? juce3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        host.loadFrom (context);
        return juce3 != nullptr ? juce3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        const bool component = sameClass (cid, JuceVST3Component::iid);
        if (! component && ! sameClass (cid, JuceVST3EditController::iid)) return juce->createInstance (cid, iid, obj);
        if (iid == nullptr) return kInvalidArgument;

        // Each half starts JUCE and its message thread itself, before JUCE's
        // part is made (JuceKeptRunning, its first base).
        // a tie to JUCE's internals: docs/developers.md
        FUnknown* made = component ? static_cast<FUnknown*> (static_cast<Vst::IAudioProcessor*> (
                                         new HostAwareComponent (host.get())))
                                   : static_cast<FUnknown*> (static_cast<Vst::IEditController*> (
                                         new HostAwareController (host.get())));
        TUID wanted;
        std::memcpy (wanted, iid, sizeof (TUID));
        const auto result = made->queryInterface (wanted, obj);
        made->release();
        return result == kResultOk ? kResultOk : kNoInterface;
    }

private:
    std::atomic<int> references { 1 };
    IPluginFactory* juce;
    IPluginFactory2* juce2 = nullptr;
    IPluginFactory3* juce3 = nullptr;
    VSTComSmartPtr<Vst::IHostApplication> host;
};

// The factory hosts hold (a host may ask for it again, and holds it until it
// has released everything it made).
std::mutex factoryLock;
HostAwareFactory* theFactory = nullptr;

uint32 PLUGIN_API HostAwareFactory::release()
{
    const std::lock_guard lock (factoryLock);
    const int left = --references;
    if (left == 0)
    {
        theFactory = nullptr;
        delete this;
    }
    return (uint32) left;
}

// a tie to JUCE's internals: docs/developers.md
bool applyingHostValue() noexcept { return inParameterChangedCallback; }

// a tie to JUCE's internals: docs/developers.md
bool applyingPlayingBlock() noexcept { return inParameterChangedCallback && runningPlayingBlock; }

// While the binary loads, before any host can make an instance.
[[maybe_unused]] const bool hooksInstalled = [] {
    wrapperHooks().applyingHostValue = applyingHostValue;
    wrapperHooks().applyingPlayingBlock = applyingPlayingBlock;
    return true;
}();

} // namespace
} // namespace juce

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard lock (juce::factoryLock);
    if (juce::theFactory != nullptr)
    {
        juce::theFactory->addRef();
        return juce::theFactory;
    }
    auto* juceFactory = juceGetPluginFactory();
    if (juceFactory == nullptr) return nullptr;
    juce::theFactory = new juce::HostAwareFactory (juceFactory);
    return juce::theFactory;
}

#endif
