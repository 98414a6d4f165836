#pragma once

// A VST3 plug-in hosted as a plain host does it, on the SDK's interfaces
// alone (no JUCE): the plain hosts of the tests share it. Module loads a
// bundle's binary as hosts do (dlopen, ModuleEntry, the plug-in factory);
// Instance makes the factory's audio effect with its controller, connected
// to each other directly (or through the host's messages), every audio bus
// stereo and on, prepared for blocks of a fixed size in real time. The VST3
// interfaces are JUCE's copy of the SDK's headers (its pluginterfaces,
// header-only as hosts use them).

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plain_vst3
{

using namespace Steinberg;

inline bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The host's objects live on its stack for the whole instance, so their
// reference counts are a formality.
template <typename Interface>
tresult answer (Interface* self, const TUID id, const TUID own, void** obj)
{
    const bool match = sameId (id, FUnknown_iid) || sameId (id, own);
    *obj = match ? self : nullptr;
    return match ? kResultOk : kNoInterface;
}

// The attributes of a message: the integers JUCE's halves exchange.
class AttributeList : public Vst::IAttributeList
{
public:
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IAttributeList_iid, obj);
    }
    // Owned by its message.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API setInt (AttrID id, int64 value) override
    {
        integers[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override
    {
        const auto found = integers.find (id);
        if (found == integers.end()) return kResultFalse;
        value = found->second;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kNotImplemented; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kNotImplemented; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kNotImplemented; }
    tresult PLUGIN_API getString (AttrID, Vst::TChar*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kNotImplemented; }

private:
    std::map<std::string, int64> integers;
};

// A message the host made for a plug-in (IHostApplication::createInstance),
// alive while anyone holds it.
class Message : public Vst::IMessage
{
public:
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        const tresult r = answer (this, id, Vst::IMessage_iid, obj);
        if (r == kResultOk) addRef();
        return r;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override
    {
        const int left = --references;
        if (left == 0) delete this;
        return (uint32) left;
    }
    FIDString PLUGIN_API getMessageID() override { return messageId.c_str(); }
    void PLUGIN_API setMessageID (FIDString newId) override { messageId = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return &attributes; }

private:
    virtual ~Message() = default;

    std::atomic<int> references { 1 };
    std::string messageId;
    AttributeList attributes;
};

struct HostApplication : Vst::IHostApplication
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IHostApplication_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "plain VST3 host";
        for (int i = 0;; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0) break;
        return kResultOk;
    }
    // Messages, which the halves send when they are not connected to each
    // other directly; nothing else.
    tresult PLUGIN_API createInstance (TUID classId, TUID interfaceId, void** obj) override
    {
        *obj = nullptr;
        if (! sameId (classId, Vst::IMessage_iid) || ! sameId (interfaceId, Vst::IMessage_iid)) return kResultFalse;
        *obj = static_cast<Vst::IMessage*> (new Message);
        return kResultOk;
    }
};

// What a host puts between the plug-in's halves when it does not connect
// them to each other: each half is connected to a proxy of the other, which
// hands the messages on later, from the host's own queue (as a host that
// runs the halves apart does, or one that passes messages on its UI
// thread's next turn).
class MessageProxy : public Vst::IConnectionPoint
{
public:
    // Messages on their way: to whom, and what.
    using Queue = std::vector<std::pair<Vst::IConnectionPoint*, Vst::IMessage*>>;

    MessageProxy (Vst::IConnectionPoint& other, Queue& q) : destination (other), queue (q) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IConnectionPoint_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        if (message == nullptr) return kInvalidArgument;
        message->addRef();
        queue.emplace_back (&destination, message);
        return kResultOk;
    }

    // Hands every queued message to its half, in the order sent.
    static void deliver (Queue& queue)
    {
        while (! queue.empty())
        {
            const auto [to, message] = queue.front();
            queue.erase (queue.begin());
            to->notify (message);
            message->release();
        }
    }

    // Drops the messages never handed on.
    static void drop (Queue& queue)
    {
        for (const auto& [to, message] : std::exchange (queue, {}))
            message->release();
    }

private:
    Vst::IConnectionPoint& destination;
    Queue& queue;
};

// One value per changed parameter, at the start of the block.
struct ParameterQueue : Vst::IParamValueQueue
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IParamValueQueue_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    Vst::ParamID PLUGIN_API getParameterId() override { return parameter; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0) return kInvalidArgument;
        offset = 0;
        v = value;
        return kResultOk;
    }
    // The plug-in's own change (output): its last value is kept.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue v, int32& index) override
    {
        value = v;
        index = 0;
        return kResultOk;
    }

    Vst::ParamID parameter = 0;
    Vst::ParamValue value = 0.0;
};

struct ParameterChanges : Vst::IParameterChanges
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IParameterChanges_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(std::size_t) index] : nullptr;
    }
    // The plug-in's own changes (output) are accepted: one value each.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (! acceptsAdditions || used == (int32) queues.size()) return nullptr;
        index = used;
        queues[(std::size_t) used].parameter = id;
        return &queues[(std::size_t) used++];
    }

    std::vector<ParameterQueue> queues = std::vector<ParameterQueue> (64);
    int32 used = 0;
    bool acceptsAdditions = false;
};

// The host's component handler: the edits a controller tells it are taken
// and dropped; restartComponent hands the flags to `restart`, on the thread
// the plug-in calls from.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    explicit ComponentHandler (std::function<void (int32 flags)> r) : restart (std::move (r)) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        restart (flags);
        return kResultOk;
    }

private:
    std::function<void (int32 flags)> restart;
};

// The base of a host's handler that also answers IComponentHandler2
// (setDirty, the group edits), as hosts that mark a session modified do;
// owned by the host like the other host objects.
class ComponentHandlerWithDirty : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        if (sameId (id, FUnknown_iid) || sameId (id, Vst::IComponentHandler_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (sameId (id, Vst::IComponentHandler2_iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

template <typename Interface>
Interface* query (FUnknown* object, const TUID id)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (id, &result) != kResultOk) return nullptr;
    return static_cast<Interface*> (result);
}

inline std::string vst3Binary (const std::string& bundle)
{
    const auto path = std::filesystem::weakly_canonical (bundle);
    const auto name = path.filename().replace_extension().string();
    return (path / "Contents" / "x86_64-linux" / (name + ".so")).string();
}


// A host's stream in memory: the bytes of a saved state for a plug-in to
// read (setState), or where it writes one (getState).
class MemoryStream : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::string b) : bytes (std::move (b)) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, IBStream_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read (void* buffer, int32 count, int32* done) override
    {
        const auto n = (int32) std::min<std::size_t> ((std::size_t) std::max (count, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (std::size_t) n);
        position += (std::size_t) n;
        if (done != nullptr) *done = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 count, int32* done) override
    {
        if (count < 0) return kInvalidArgument;
        const auto end = position + (std::size_t) count;
        if (end > bytes.size()) bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, (std::size_t) count);
        position = end;
        if (done != nullptr) *done = count;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        const int64 target = base + pos;
        if (target < 0 || target > (int64) bytes.size()) return kResultFalse;
        position = (std::size_t) target;
        if (result != nullptr) *result = target;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr) return kInvalidArgument;
        *pos = (int64) position;
        return kResultOk;
    }

    std::string bytes;

private:
    std::size_t position = 0;
};

// A bundle's binary, loaded until destroyed (then its factory released,
// ModuleExit called and the binary closed). Throws std::runtime_error with
// the reason when it does not load.
class Module
{
public:
    explicit Module (const std::string& bundle)
    {
        const auto binary = vst3Binary (bundle);
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error (std::string ("cannot load ") + binary + ": " + dlerror());

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<ModuleEntry> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExit> (dlsym (library, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        {
            dlclose (library);
            throw std::runtime_error (binary + " lacks the VST3 entry points");
        }
        if (! entry (library))
        {
            dlclose (library);
            throw std::runtime_error (binary + ": ModuleEntry failed");
        }
        pluginFactory = getFactory();
        if (pluginFactory == nullptr)
        {
            moduleExit();
            dlclose (library);
            throw std::runtime_error (binary + ": no plug-in factory");
        }
    }

    ~Module()
    {
        pluginFactory->release();
        moduleExit();
        dlclose (library);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    IPluginFactory& factory() { return *pluginFactory; }

private:
    using ModuleExit = bool (*)();
    void* library = nullptr;
    ModuleExit moduleExit = nullptr;
    IPluginFactory* pluginFactory = nullptr;
};

// The factory's audio effect and its controller. Throws std::runtime_error
// with the reason when they do not come up. Blocks of the block size, a
// stereo signal per bus, the transport playing at 120 bpm.
class Instance
{
public:
    struct Parameter
    {
        Vst::ParamID id;
        std::string title;
    };

    // When the host hands the controller its component handler: before it
    // connects the plug-in's halves, or after (as many hosts do).
    enum class HandlerOrder
    {
        beforeConnecting,
        afterConnecting,
    };

    // A host's last calls to the two halves (the VST3 interfaces leave their
    // order to the host).
    enum class Teardown
    {
        componentDisconnects,
        componentTerminates,
        componentReleased,
        controllerDisconnects,
        controllerLosesHandler, // setComponentHandler (nullptr)
        controllerTerminates,
        controllerReleased,
    };

    // How the host connects the halves: to each other, or each to a proxy
    // of the other that hands their messages on once both are connected
    // (MessageProxy).
    enum class Connection
    {
        direct,
        throughQueuedMessages,
    };

    // `handler` (may be null) is the controller's component handler.
    Instance (IPluginFactory& factory, double sampleRate, int blockSize, Vst::IComponentHandler* handler = nullptr,
              HandlerOrder order = HandlerOrder::beforeConnecting, Connection connection = Connection::direct)
        : frames (blockSize)
    {
        PClassInfo info {};
        bool found = false;
        for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
            found = factory.getClassInfo (i, &info) == kResultOk
                    && std::strcmp (info.category, kVstAudioEffectClass) == 0;
        if (! found) throw std::runtime_error ("the factory offers no audio effect");

        void* created = nullptr;
        if (factory.createInstance (info.cid, Vst::IComponent_iid, &created) != kResultOk || created == nullptr)
            throw std::runtime_error ("the component did not instantiate");
        component = static_cast<Vst::IComponent*> (created);
        if (component->initialize (&host) != kResultOk) fail ("the component did not initialise");

        // The controller, connected to the component as hosts do.
        TUID controllerId {};
        created = nullptr;
        if (component->getControllerClassId (controllerId) == kResultOk
            && factory.createInstance (controllerId, Vst::IEditController_iid, &created) == kResultOk)
            editController = static_cast<Vst::IEditController*> (created);
        if (editController == nullptr) fail ("the controller did not instantiate");
        if (editController->initialize (&host) != kResultOk) fail ("the controller did not initialise");
        if (handler != nullptr && order == HandlerOrder::beforeConnecting) editController->setComponentHandler (handler);
        componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint> (editController, Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            if (connection == Connection::throughQueuedMessages)
            {
                toController = std::make_unique<MessageProxy> (*controllerPoint, messages);
                toComponent = std::make_unique<MessageProxy> (*componentPoint, messages);
                componentPeer = toController.get();
                controllerPeer = toComponent.get();
            }
            else
            {
                componentPeer = controllerPoint;
                controllerPeer = componentPoint;
            }
            componentPoint->connect (componentPeer);
            controllerPoint->connect (controllerPeer);
            MessageProxy::deliver (messages);
        }
        if (handler != nullptr && order == HandlerOrder::afterConnecting) editController->setComponentHandler (handler);

        for (int32 i = 0; i < editController->getParameterCount(); ++i)
        {
            Vst::ParameterInfo p {};
            if (editController->getParameterInfo (i, p) != kResultOk) fail ("the controller lists a parameter it has not");
            std::string title;
            for (int c = 0; c < 128 && p.title[c] != 0; ++c)
                title += (char) p.title[c];
            every.push_back ({ p.id, title });
            if ((p.flags & Vst::ParameterInfo::kCanAutomate) != 0) params.push_back ({ p.id, title });
        }
        if (params.empty()) fail ("the controller lists no automatable parameter");

        audioProcessor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (audioProcessor == nullptr) fail ("the component has no audio processor");
        prepare (sampleRate);
    }

    ~Instance() { release(); }

    // The host's last calls in the order given, at once (no stop of the
    // processing first); whatever the steps leave is released as the
    // destructor does. `afterEach` (if given) runs after each step, with it.
    void tearDown (std::initializer_list<Teardown> steps, const std::function<void (Teardown)>& afterEach = {})
    {
        for (const auto step : steps)
        {
            switch (step)
            {
                case Teardown::componentDisconnects:
                    if (componentPoint != nullptr && componentPeer != nullptr) componentPoint->disconnect (componentPeer);
                    break;
                case Teardown::controllerDisconnects:
                    if (controllerPoint != nullptr && controllerPeer != nullptr) controllerPoint->disconnect (controllerPeer);
                    break;
                case Teardown::controllerLosesHandler:
                    if (editController != nullptr) editController->setComponentHandler (nullptr);
                    break;
                case Teardown::componentTerminates:
                    if (component != nullptr) component->terminate();
                    break;
                case Teardown::controllerTerminates:
                    if (editController != nullptr) editController->terminate();
                    break;
                case Teardown::componentReleased:
                    for (FUnknown** object : { (FUnknown**) &audioProcessor, (FUnknown**) &componentPoint, (FUnknown**) &component })
                        if (*object != nullptr) std::exchange (*object, nullptr)->release();
                    started = false;
                    break;
                case Teardown::controllerReleased:
                    for (FUnknown** object : { (FUnknown**) &controllerPoint, (FUnknown**) &editController })
                        if (*object != nullptr) std::exchange (*object, nullptr)->release();
                    break;
            }
            if (afterEach) afterEach (step);
        }
        release();
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // The automatable parameters, and every parameter the controller lists
    // (the plug-in's in its order, then those the wrapper adds).
    const std::vector<Parameter>& parameters() const { return params; }
    const std::vector<Parameter>& everyParameter() const { return every; }
    // By its title; throws std::runtime_error when there is none.
    Vst::ParamID parameterId (const std::string& title) const
    {
        const auto found =
            std::find_if (params.begin(), params.end(), [&] (const Parameter& p) { return p.title == title; });
        if (found == params.end()) throw std::runtime_error ("the VST3 plug-in has no parameter " + title);
        return found->id;
    }

    // The component's state, as hosts save a session.
    std::string getState()
    {
        MemoryStream stream;
        if (component->getState (&stream) != kResultOk) throw std::runtime_error ("getState failed");
        return stream.bytes;
    }

    // The component's state, then the controller's from the component, as
    // hosts restore a session.
    void setState (const std::string& bytes)
    {
        MemoryStream forComponent (bytes), forController (bytes);
        if (component->setState (&forComponent) != kResultOk) throw std::runtime_error ("setState failed");
        editController->setComponentState (&forController);
    }

    void start()
    {
        component->setActive (true);
        audioProcessor->setProcessing (true);
        started = true;
    }

    void stop()
    {
        if (! started) return;
        audioProcessor->setProcessing (false);
        component->setActive (false);
        started = false;
    }

    // A value for the next block, at its start.
    void setParameter (Vst::ParamID id, double normalised)
    {
        if (changes.used == (int32) changes.queues.size()) throw std::runtime_error ("too many changes in a block");
        auto& queue = changes.queues[(std::size_t) changes.used++];
        queue.parameter = id;
        queue.value = normalised;
    }

    // The blocks from here on are offline (an export) or real time.
    void setOffline (bool offline) { data.processMode = offline ? Vst::kOffline : Vst::kRealtime; }

    // Whether the transport plays in the blocks from now on (it does unless
    // told otherwise).
    void setPlaying (bool playing)
    {
        context.state = Vst::ProcessContext::kTempoValid | (playing ? Vst::ProcessContext::kPlaying : 0);
    }

    // The plug-in's own changes in the last block: f (id, value) for each.
    template <typename F>
    void forEachOutputChange (F&& f) const
    {
        for (int32 i = 0; i < changesOut.used; ++i)
            f (changesOut.queues[(std::size_t) i].parameter, changesOut.queues[(std::size_t) i].value);
    }

    // One block with the values given since the last.
    void process()
    {
        changesOut.used = 0;
        context.projectTimeSamples = (Vst::TSamples) blocks * frames;
        audioProcessor->process (data);
        changes.used = 0;
        ++blocks;
    }

    // Input channels first, bus by bus, then the output channels.
    std::vector<float>& inputChannel (int i) { return channels[(std::size_t) i]; }
    const std::vector<const float*>& outputChannels() const { return outputs; }

    Vst::IComponent& getComponent() { return *component; }
    Vst::IEditController& controller() { return *editController; }
    Vst::IAudioProcessor& processor() { return *audioProcessor; }

private:
    [[noreturn]] void fail (const std::string& why)
    {
        release();
        throw std::runtime_error (why);
    }

    void prepare (double sampleRate)
    {
        // Every audio bus on, stereo, with buffers of its own.
        const int32 inputBuses = component->getBusCount (Vst::kAudio, Vst::kInput);
        const int32 outputBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
        std::vector<Vst::SpeakerArrangement> inArrangements ((std::size_t) inputBuses, Vst::SpeakerArr::kStereo),
            outArrangements ((std::size_t) outputBuses, Vst::SpeakerArr::kStereo);
        audioProcessor->setBusArrangements (inArrangements.data(), inputBuses, outArrangements.data(), outputBuses);
        for (int32 i = 0; i < inputBuses; ++i)
            component->activateBus (Vst::kAudio, Vst::kInput, i, true);
        for (int32 i = 0; i < outputBuses; ++i)
            component->activateBus (Vst::kAudio, Vst::kOutput, i, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, frames, sampleRate };
        if (audioProcessor->setupProcessing (setup) != kResultOk) fail ("setupProcessing failed");

        channels.assign ((std::size_t) (2 * (inputBuses + outputBuses)), std::vector<float> ((std::size_t) frames, 0.0f));
        for (auto& c : channels)
            pointers.push_back (c.data());
        inputBuffers.resize ((std::size_t) inputBuses);
        outputBuffers.resize ((std::size_t) outputBuses);
        for (int32 i = 0; i < inputBuses; ++i)
        {
            inputBuffers[(std::size_t) i].numChannels = 2;
            inputBuffers[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * i)];
        }
        for (int32 i = 0; i < outputBuses; ++i)
        {
            outputBuffers[(std::size_t) i].numChannels = 2;
            outputBuffers[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * (inputBuses + i))];
        }
        for (int32 i = 0; i < 2 * outputBuses; ++i)
            outputs.push_back (channels[(std::size_t) (2 * inputBuses + i)].data());

        changesOut.acceptsAdditions = true;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = inputBuses;
        data.numOutputs = outputBuses;
        data.inputs = inputBuffers.data();
        data.outputs = outputBuffers.data();
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &changesOut;
        data.processContext = &context;
    }

    void release()
    {
        stop();
        MessageProxy::drop (messages);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (componentPeer);
            controllerPoint->disconnect (controllerPeer);
        }
        if (editController != nullptr) editController->terminate();
        if (component != nullptr) component->terminate();
        for (FUnknown* object : std::initializer_list<FUnknown*> { audioProcessor, componentPoint, controllerPoint,
                                                                    editController, component })
            if (object != nullptr) object->release();
        audioProcessor = nullptr;
        componentPoint = controllerPoint = nullptr;
        editController = nullptr;
        component = nullptr;
    }

    HostApplication host;
    int32 frames;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* editController = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // What each half is connected to: the other half, or a proxy of it.
    Vst::IConnectionPoint* componentPeer = nullptr;
    Vst::IConnectionPoint* controllerPeer = nullptr;
    MessageProxy::Queue messages;
    std::unique_ptr<MessageProxy> toController, toComponent;
    Vst::IAudioProcessor* audioProcessor = nullptr;
    std::vector<Parameter> params, every;
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    std::vector<const float*> outputs;
    std::vector<Vst::AudioBusBuffers> inputBuffers, outputBuffers;
    ParameterChanges changes, changesOut;
    Vst::ProcessContext context {};
    Vst::ProcessData data;
    bool started = false;
    std::int64_t blocks = 0;
};

} // namespace plain_vst3
