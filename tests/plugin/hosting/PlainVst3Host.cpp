/*
 * Drives one VST3 plug-in instance for tests, with parameters addressed by position in the
 * instance's list instead of by ParamID. Construction starts the instance and destruction stops
 * it. Values reach the plug-in either through its controller or as changes queued for a process
 * call, while edits the plug-in reports collect in the handler until a test reads them.
 */
#include "tests/plugin/hosting/PlainVst3Host.h"

#include <stdexcept>

namespace hosting_test
{

using namespace Steinberg;

struct PlainVst3Host::Handler : Vst::IComponentHandler
{
    tresult PLUGIN_API queryInterface (const TUID id, void** obj) override
    {
        return plain_vst3::answer (this, id, Vst::IComponentHandler_iid, obj);
    }
    // The count is constant because the unique_ptr in PlainVst3Host owns the handler; a plug-in's
    // release never deletes it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        // Shares this lock with editsOf, so an edit reported from another thread cannot reallocate
        // the vector during a read.
        const std::lock_guard lock (editsLock);
        edits.emplace_back (id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    mutable std::mutex editsLock;
    std::vector<std::pair<Vst::ParamID, double>> edits;
};

PlainVst3Host::PlainVst3Host (const std::string& bundle, double rate, int block, HandlerOrder order,
                              Connection connection)
    : module (bundle), handler (std::make_unique<Handler>()),
      instance (module.factory(), rate, block, handler.get(), order, connection)
{
    instance.setPlaying (false);
    instance.start();
}

PlainVst3Host::~PlainVst3Host() { instance.stop(); }

// The first match wins when titles repeat; an unknown title throws.
std::size_t PlainVst3Host::indexOf (const std::string& title) const
{
    const auto& every = instance.everyParameter();
    for (std::size_t i = 0; i < every.size(); ++i)
        if (every[i].title == title) return i;
    throw std::runtime_error ("no VST3 parameter " + title);
}

void PlainVst3Host::setThroughController (std::size_t parameter, double value)
{
    instance.controller().setParamNormalized (idOf (parameter), value);
}

double PlainVst3Host::controllerValue (std::size_t parameter)
{
    return instance.controller().getParamNormalized (idOf (parameter));
}

void PlainVst3Host::process (const std::vector<std::pair<std::size_t, double>>& changes)
{
    for (const auto& [parameter, value] : changes)
        instance.setParameter (idOf (parameter), value);
    instance.process();
    // Output changes are copied to the controller by hand, so controllerValue reflects them once
    // this call returns.
    instance.forEachOutputChange ([this] (Vst::ParamID id, double value) {
        instance.controller().setParamNormalized (id, value);
    });
}

std::vector<double> PlainVst3Host::editsOf (std::size_t parameter) const
{
    const std::lock_guard lock (handler->editsLock);
    std::vector<double> values;
    // Repeated edits stay in arrival order: 0.2 then 0.5 yields both, and no edits yields an empty
    // vector.
    for (const auto& [id, value] : handler->edits)
        if (id == idOf (parameter)) values.push_back (value);
    return values;
}

} // namespace hosting_test
