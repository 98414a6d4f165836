/*
 * Runs the parameter model without an editor: a processor built from a parameter table, and a
 * small DSP that records how parameter links reach it. The constructor creates and links the
 * parameters; buildDSPHost then gives them a host whose factory makes LinkTestDSP, and dropDSPHost
 * takes it away again. A value set through midiSet is announced only when runMessageThreadTasks
 * runs. The link counter, the suggested value and the list of destruction threads are shared by
 * the whole process, so they carry over from one test to the next.
 */
#include "tests/params/ParameterModelRig.h"

#include "params/ParameterConversions.h"
#include "products/0066/params/MRV0066HostParameters.h"
#include "products/0066/params/MRV0066Parameters.h"
#include "tests/dsp/host/HostRig.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace params_test
{

// Copies the matching changes in the order they were recorded; the result is empty if the index
// never changed.
std::vector<HostSpy::Change> HostSpy::changesOf (int index) const
{
    std::vector<Change> of;
    for (const auto& c : changes)
        if (c.index == index) of.push_back (c);
    return of;
}

std::atomic<float> LinkTestDSP::suggestedMakeup { 0.5f };
std::atomic<int> LinkTestDSP::linkCalls { 0 };

LinkTestDSP::LinkTestDSP (const MRVProductDSPConfig& c, const ParameterTable& table)
    : MRVAbstractDSP (c.blockSize, c.sampleRate, c.inputChannels, c.outputChannels, c.sidechainChannels, c.inputLayout,
                      c.outputLayout, c.sidechainLayout, c.oversamplingFactor, table.shortInfos.data(),
                      (unsigned) table.size(), 1, 1, {}, {})
{}

namespace
{
// Guards the list, as instances may be destroyed on different threads. Entries are only ever
// added, so a test should compare with the list it saw before its own work.
std::mutex deathMutex;
std::vector<std::thread::id> deaths;
} // namespace

LinkTestDSP::~LinkTestDSP()
{
    std::lock_guard lock (deathMutex);
    deaths.push_back (std::this_thread::get_id());
}

std::vector<std::thread::id> LinkTestDSP::destructionThreads()
{
    std::lock_guard lock (deathMutex);
    return deaths;
}

// Takes the product's rows and overrides some links: two listen switches that name each other, a
// ceiling on attack from release, and a floor and a ceiling between the two frequencies.
// Everything else in a row stays as copied.
const ParameterTable& linkedTestTable()
{
    constexpr int compListen = 4, attack = 7, release = 8, masterMix = 10, freqLow = 30, freqHigh = 33,
                  sidechainListen = 39;
    // Static because the table only views its rows, so they must live as long as the table
    // returned by reference.
    static const auto rows = [] {
        const auto& source = MRV0066::parameterDescriptors();
        std::array<ParameterDescriptor, MRV0066::kParameterCount> r;
        std::copy (source.begin(), source.end(), r.begin());
        r[compListen].linkedParameters = { sidechainListen };
        r[sidechainListen].linkedParameters = { compListen };
        r[attack].linkCeilingIndex = release;
        r[attack].linkFactor = 1.0f;
        r[freqLow].linkFloorIndex = freqHigh;
        r[freqLow].linkFactor = 0.5f;
        r[freqHigh].linkCeilingIndex = freqLow;
        r[freqHigh].linkFactor = 1.0f;
        r[masterMix].linkFloorIndex = 58;
        return r;
    }();
    static const ParameterTable table { "linked", rows, MRV0066::parameterShortInfos, MRV0066::parameterCurves };
    return table;
}

// Each call is counted, even one that sets nothing. A source going from 0 to 0.3 writes the
// suggested value to the follower; 0.3 to 0.6, or back to 0, leaves it alone.
void LinkTestDSP::handleParameterLink (QWKMetaParameter* follower, QWKMetaParameter* source)
{
    ++linkCalls;
    const auto link = source->getLinkValue();
    // Switched on: a new value that is not zero replacing a zero.
    if (link.value != 0.0f && link.replaced == 0.0f) follower->setValueWithGesture (true, suggestedMakeup.load());
}

HeadlessProcessor::HeadlessProcessor (const ParameterTable& t, QWKUndoManager::Clock clock,
                                      const std::vector<std::pair<int, float>>& initialPlain)
    : table (t), undoManager (std::move (clock)), parameterManager (*this, undoManager, t)
{
    // The first call makes this thread JUCE's message thread.
    juce::MessageManager::getInstance();

    for (int i = 0; i < (int) table.size(); ++i)
    {
        // Initial values are plain, not normalised. The search does not stop at a match, so the
        // last entry for an index wins.
        float plain = plainDefault (table, (unsigned) i);
        for (const auto& [index, value] : initialPlain)
            if (index == i) plain = value;
        auto parameter = std::make_unique<juce::QWKAudioParameter> (table, i, plain);
        parameter->setMessageThreadHandOff (&handOff);
        // The raw pointer is kept before ownership passes to the processor, which deletes the
        // parameter. Added in table order, a parameter's position equals its index.
        parameters.push_back (parameter.get());
        addParameter (parameter.release());
    }
    // Links refer to other parameters by index, so all of them must exist first.
    juce::wireParameterLinks (parameters);
}

HeadlessProcessor::~HeadlessProcessor() = default;

void HeadlessProcessor::buildDSPHost()
{
    // The factory keeps this pointer, so the table must outlive every DSP creation.
    const ParameterTable* t = &table;
    MRVHostedProduct product { [t] (const MRVProductDSPConfig& c) -> std::shared_ptr<MRVAbstractDSP> {
                                  return std::make_shared<LinkTestDSP> (c, *t);
                              },
                               kCompressorHostParameters };
    std::shared_ptr<MRVPublicDSP> host = host_test::makeHost (product, { .blockSize = 64, .sampleRate = 48000.0 });
    for (auto* p : parameters)
        p->setDSPHost (host);
    dspHost = std::move (host);
}

void HeadlessProcessor::dropDSPHost()
{
    // The parameters are detached before the rig releases its own reference to the host.
    for (auto* p : parameters)
        p->setDSPHost ({});
    releaseWhenSole (dspHost);
}

void HeadlessProcessor::midiSet (int index, float normalised)
{
    auto& p = parameter (index);
    p.setValue (normalised);
    p.setHostNotifyPending();
}

void HeadlessProcessor::runMessageThreadTasks()
{
    // Draining first means that marks set by the queued tasks are picked up in the same pass.
    handOff.drain();
    for (auto* p : parameters)
    {
        // A parameter gets at most one gesture and one message per pass, with its current value:
        // after 0.2 and then 0.7, only 0.7 is announced.
        if (! p->takeHostNotifyPending()) continue;
        p->beginGestureFrom (juce::QWKAudioParameter::midiGesture);
        p->endGestureFrom (juce::QWKAudioParameter::midiGesture);
        p->sendValueChangedMessageToListeners (p->getValue());
    }
}

} // namespace params_test
