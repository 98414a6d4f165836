#include "tests/plugin/hosting/PlainVst3Host.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace hosting_test
{

using namespace Steinberg;

namespace
{

bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The host's objects live as long as the host, so their reference counts are
// a formality.
template <typename Interface>
tresult answer (Interface* self, const TUID id, const TUID own, void** obj)
{
    const bool match = sameId (id, FUnknown_iid) || sameId (id, own);
    *obj = match ? self : nullptr;
    return match ? kResultOk : kNoInterface;
}

template <typename Interface>
Interface* query (FUnknown* object, const TUID id)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (id, &result) != kResultOk) return nullptr;
    return static_cast<Interface*> (result);
}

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
    // The halves talk directly (they are connected to each other): the host
    // makes no objects for them.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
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
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        if (used == (int32) queues.size()) return nullptr;
        index = used;
        queues[(std::size_t) used].parameter = id;
        return &queues[(std::size_t) used++];
    }

    std::vector<ParameterQueue> queues = std::vector<ParameterQueue> (256);
    int32 used = 0;
};

// A stream over bytes in memory, for the state calls.
struct MemoryStream : IBStream
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override { return answer (this, id, IBStream_iid, obj); }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<std::size_t> ((std::size_t) std::max (0, numBytes), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, (std::size_t) n);
        position += (std::size_t) n;
        if (numBytesRead != nullptr) *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0) return kInvalidArgument;
        if (position + (std::size_t) numBytes > bytes.size()) bytes.resize (position + (std::size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);
        position += (std::size_t) numBytes;
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        const auto target = base + pos;
        if (target < 0 || target > (int64) bytes.size()) return kInvalidArgument;
        position = (std::size_t) target;
        if (result != nullptr) *result = target;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr) *pos = (int64) position;
        return kResultOk;
    }

    std::string bytes;
    std::size_t position = 0;
};

std::string titleOf (const Vst::ParameterInfo& info)
{
    std::string title;
    for (int c = 0; c < 128 && info.title[c] != 0; ++c)
        title += (char) info.title[c];
    return title;
}

std::string binaryIn (const std::string& bundle)
{
    const auto path = std::filesystem::weakly_canonical (bundle);
    const auto name = path.filename().replace_extension().string();
    return (path / "Contents" / "x86_64-linux" / (name + ".so")).string();
}

} // namespace

// The loaded binary and its factory; unloaded as the host goes.
struct PlainVst3Host::Module
{
    explicit Module (const std::string& bundle)
    {
        const auto binary = binaryIn (bundle);
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw Failure ("cannot load " + binary + ": " + dlerror());
        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<ModuleEntry> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! entry (library)
            || (factory = getFactory()) == nullptr)
        {
            dlclose (library);
            throw Failure (binary + ": no VST3 module or factory");
        }
    }

    ~Module()
    {
        factory->release();
        moduleExit();
        dlclose (library);
    }

    void* library = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
    HostApplication host;
};

struct PlainVst3Host::Handler : Vst::IComponentHandler
{
    explicit Handler (PlainVst3Host& h) : owner (h) {}

    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard lock (editsLock);
        edits.push_back ({ id, value });
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        owner.restarts.fetch_or (flags);
        return kResultOk;
    }

    PlainVst3Host& owner;
    mutable std::mutex editsLock;
    std::vector<Edit> edits;
};

PlainVst3Host::PlainVst3Host (const std::string& bundle, double rate, int block, HandlerOrder order)
    : module (std::make_unique<Module> (bundle)), handler (std::make_unique<Handler> (*this)), sampleRate (rate),
      blockSize (block)
{
    auto& factory = *module->factory;
    PClassInfo info {};
    bool found = false;
    for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
        found = factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0;
    void* created = nullptr;
    if (! found || factory.createInstance (info.cid, Vst::IComponent_iid, &created) != kResultOk || created == nullptr)
        throw Failure ("the component did not instantiate");
    component = static_cast<Vst::IComponent*> (created);
    if (component->initialize (&module->host) != kResultOk) throw Failure ("the component did not initialise");

    TUID controllerId {};
    if (component->getControllerClassId (controllerId) == kResultOk
        && factory.createInstance (controllerId, Vst::IEditController_iid, &created) == kResultOk)
        controller = static_cast<Vst::IEditController*> (created);
    if (controller == nullptr || controller->initialize (&module->host) != kResultOk)
        throw Failure ("the controller did not instantiate");

    if (order == HandlerOrder::beforeConnecting) controller->setComponentHandler (handler.get());
    componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    if (componentPoint == nullptr || controllerPoint == nullptr) throw Failure ("the halves cannot be connected");
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    if (order == HandlerOrder::afterConnecting) controller->setComponentHandler (handler.get());

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo p {};
        if (controller->getParameterInfo (i, p) != kResultOk) throw Failure ("the controller lists a parameter it has not");
        ids.push_back (p.id);
        titles.push_back (titleOf (p));
    }

    processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    if (processor == nullptr) throw Failure ("the component has no audio processor");
    const int32 inputBuses = component->getBusCount (Vst::kAudio, Vst::kInput);
    const int32 outputBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
    std::vector<Vst::SpeakerArrangement> in ((std::size_t) inputBuses, Vst::SpeakerArr::kStereo),
        out ((std::size_t) outputBuses, Vst::SpeakerArr::kStereo);
    processor->setBusArrangements (in.data(), inputBuses, out.data(), outputBuses);
    for (int32 i = 0; i < inputBuses; ++i)
        component->activateBus (Vst::kAudio, Vst::kInput, i, true);
    for (int32 i = 0; i < outputBuses; ++i)
        component->activateBus (Vst::kAudio, Vst::kOutput, i, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk) throw Failure ("setupProcessing failed");
    channels.assign ((std::size_t) (2 * (inputBuses + outputBuses)), std::vector<float> ((std::size_t) blockSize, 0.0f));
    component->setActive (true);
    processor->setProcessing (true);
}

PlainVst3Host::~PlainVst3Host()
{
    if (processor != nullptr)
    {
        processor->setProcessing (false);
        processor->release();
    }
    if (component != nullptr) component->setActive (false);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (componentPoint != nullptr) componentPoint->release();
    if (controllerPoint != nullptr) controllerPoint->release();
    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

std::size_t PlainVst3Host::indexOf (const std::string& title) const
{
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title) return i;
    throw Failure ("no VST3 parameter " + title);
}

void PlainVst3Host::setThroughController (std::size_t parameter, double value)
{
    controller->setParamNormalized (ids.at (parameter), value);
}

double PlainVst3Host::controllerValue (std::size_t parameter) const
{
    return controller->getParamNormalized (ids.at (parameter));
}

void PlainVst3Host::process (const std::vector<std::pair<std::size_t, double>>& changes, bool playing)
{
    const int32 inputBuses = component->getBusCount (Vst::kAudio, Vst::kInput);
    const int32 outputBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    std::vector<Vst::AudioBusBuffers> inputs ((std::size_t) inputBuses), outputs ((std::size_t) outputBuses);
    for (int32 i = 0; i < inputBuses; ++i)
    {
        inputs[(std::size_t) i].numChannels = 2;
        inputs[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * i)];
    }
    for (int32 i = 0; i < outputBuses; ++i)
    {
        outputs[(std::size_t) i].numChannels = 2;
        outputs[(std::size_t) i].channelBuffers32 = &pointers[(std::size_t) (2 * (inputBuses + i))];
    }
    for (int i = 0; i < blockSize && inputBuses > 0; ++i)
    {
        const double t = (double) (framesRun + i) / sampleRate;
        channels[0][(std::size_t) i] = (float) (0.316 * std::sin (2.0 * M_PI * 440.0 * t));
        channels[1][(std::size_t) i] = (float) (0.316 * std::sin (2.0 * M_PI * 660.0 * t));
    }

    ParameterChanges in, out;
    for (const auto& [parameter, value] : changes)
    {
        int32 index = 0, point = 0;
        if (auto* queue = in.addParameterData (ids.at (parameter), index)) queue->addPoint (0, value, point);
    }
    Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.projectTimeSamples = framesRun;
    context.state = Vst::ProcessContext::kTempoValid | (playing ? Vst::ProcessContext::kPlaying : 0);
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = inputBuses;
    data.numOutputs = outputBuses;
    data.inputs = inputs.data();
    data.outputs = outputs.data();
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    data.processContext = &context;
    processor->process (data);
    framesRun += blockSize;

    // The plug-in's own changes reach the controller, as hosts pass them on.
    for (int32 i = 0; i < out.used; ++i)
        controller->setParamNormalized (out.queues[(std::size_t) i].parameter, out.queues[(std::size_t) i].value);
}

std::string PlainVst3Host::saveState()
{
    MemoryStream stream;
    if (component->getState (&stream) != kResultOk) throw Failure ("the component did not save its state");
    return stream.bytes;
}

void PlainVst3Host::restoreState (const std::string& bytes)
{
    MemoryStream stream;
    stream.bytes = bytes;
    if (component->setState (&stream) != kResultOk) throw Failure ("the component did not restore the state");
    stream.position = 0;
    controller->setComponentState (&stream);
}

std::vector<double> PlainVst3Host::editsOf (std::size_t parameter) const
{
    const std::lock_guard lock (handler->editsLock);
    std::vector<double> values;
    for (const auto& e : handler->edits)
        if (e.id == ids.at (parameter)) values.push_back (e.value);
    return values;
}

} // namespace hosting_test
