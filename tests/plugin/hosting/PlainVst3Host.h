#pragma once

// A VST3 host of the tests' own, on the VST3 interfaces alone (JUCE's copy of
// the SDK's headers, header-only, as hosts use them; no JUCE): it loads a
// bundle, makes the component and the edit controller, connects them, hands
// the controller a component handler and runs stereo blocks. It offers no
// IRunLoop (it opens no editor): the plug-in's JUCE then runs a message
// thread of its own.
//
// What it holds of a parameter is what the edit controller reads
// (getParamNormalized), as hosts show it; the component handler records
// the plug-in's own edits (performEdit) and restart requests.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace hosting_test
{

class PlainVst3Host
{
public:
    struct Failure : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // When the host hands the controller its component handler: before it
    // connects the two halves (as JUCE's hosting does) or after (as many
    // hosts do).
    enum class HandlerOrder
    {
        beforeConnecting,
        afterConnecting,
    };

    // An edit of the plug-in's own, as the component handler received it.
    struct Edit
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    // Loads the bundle, makes and initialises both halves, connects them and
    // sets the handler; stereo buses, prepared at the rate and block size,
    // active and processing. Throws Failure.
    PlainVst3Host (const std::string& bundle, double rate, int block, HandlerOrder order = HandlerOrder::afterConnecting);
    ~PlainVst3Host();
    PlainVst3Host (const PlainVst3Host&) = delete;
    PlainVst3Host& operator= (const PlainVst3Host&) = delete;

    // The controller's parameters in its order (the plug-in's, then those the
    // wrapper adds), by title.
    std::size_t parameterCount() const noexcept { return ids.size(); }
    std::size_t indexOf (const std::string& title) const;
    Steinberg::Vst::ParamID idOf (std::size_t parameter) const { return ids.at (parameter); }

    // The host's UI thread (the calling thread): a value set through the
    // edit controller, and what the controller reads.
    void setThroughController (std::size_t parameter, double value);
    double controllerValue (std::size_t parameter) const;

    // One block of a tone; `changes` go in as the block's parameter changes
    // (one point each, at the start); the transport stands unless `playing`.
    void process (const std::vector<std::pair<std::size_t, double>>& changes = {}, bool playing = false);

    // The plug-in's state through the component (the bytes JUCE's
    // getStateInformation gave, followed by JUCE's own trailer), and a
    // restore through both halves as hosts do.
    std::string saveState();
    void restoreState (const std::string& bytes);

    // The plug-in's edits of one parameter so far (any thread may have made
    // them), and its restartComponent flags.
    std::vector<double> editsOf (std::size_t parameter) const;
    int restartFlags() const noexcept { return restarts.load(); }

private:
    struct Module;
    struct Handler;

    std::unique_ptr<Module> module;
    std::unique_ptr<Handler> handler;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::vector<Steinberg::Vst::ParamID> ids;
    std::vector<std::string> titles;
    const double sampleRate;
    const int blockSize;
    std::int64_t framesRun = 0;
    std::vector<std::vector<float>> channels;
    std::atomic<int> restarts { 0 };

    friend struct Handler;
};

} // namespace hosting_test
