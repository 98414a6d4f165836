#pragma once

// A VST3 host of the tests' own (on plain_vst3: the VST3 interfaces alone,
// no JUCE) that reads the plug-in as hosts do: what it holds of a parameter
// is what the edit controller reads (getParamNormalized), and its component
// handler records the plug-in's own edits (performEdit). It offers no
// IRunLoop (it opens no editor): the plug-in's JUCE runs a message thread of
// its own. The calling thread is the host's UI thread.

#include "tests/plugin/hosting/PlainVst3.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hosting_test
{

class PlainVst3Host
{
public:
    using HandlerOrder = plain_vst3::Instance::HandlerOrder;
    using Connection = plain_vst3::Instance::Connection;

    // Loads the bundle and makes an instance of it, its handler given in
    // that order, its halves connected so, prepared, active and processing.
    // Throws std::runtime_error.
    PlainVst3Host (const std::string& bundle, double rate, int block, HandlerOrder order,
                   Connection connection = Connection::direct);
    ~PlainVst3Host();

    // Every parameter the controller lists, in its order (the plug-in's
    // first), by title.
    std::size_t indexOf (const std::string& title) const;
    std::size_t parameterCount() const { return instance.everyParameter().size(); }

    // A value set through the edit controller, and what the controller reads.
    void setThroughController (std::size_t parameter, double value);
    double controllerValue (std::size_t parameter);

    // One block, on the calling thread; `changes` go in as the block's
    // parameter changes. The transport stands unless set playing. The
    // plug-in's own changes go to the controller afterwards, as hosts pass
    // them on.
    void process (const std::vector<std::pair<std::size_t, double>>& changes = {});
    void setPlaying (bool playing) { instance.setPlaying (playing); }

    // The plug-in's state through the component (the bytes of its
    // getStateInformation, then JUCE's own trailer).
    std::string saveState() { return instance.getState(); }

    // The plug-in's edits of a parameter so far (any thread may make them).
    std::vector<double> editsOf (std::size_t parameter) const;

private:
    struct Handler;

    Steinberg::Vst::ParamID idOf (std::size_t parameter) const { return instance.everyParameter().at (parameter).id; }

    plain_vst3::Module module;
    std::unique_ptr<Handler> handler;
    plain_vst3::Instance instance;
};

} // namespace hosting_test
