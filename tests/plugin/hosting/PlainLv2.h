#pragma once

// An LV2 plug-in hosted through the system's lilv, as a plain host does it
// (no JUCE): the plain hosts of the tests share it. The instance gets the
// features our plug-ins require (Lv2Features.h); every port is connected to
// a buffer of the host's own (audio, the atom sequences in and out, control
// ports at their defaults); parameters are set with patch:Set messages and
// MIDI sent as MIDI events, in the sequence of the next block.

#include "tests/plugin/hosting/Lv2Features.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plain_lv2
{

// A parameter the plug-in declares writable (patch:writable).
struct Parameter
{
    LV2_URID property;
    float minimum, maximum;
    std::string name; // its rdfs:label
};

// JUCE's base-64 text of `bytes` (MemoryBlock::toBase64Encoding): the byte
// count, a dot, then six bits per character, least significant first.
inline std::string juceBase64 (const std::string& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t first = 0; first < bits; first += 6)
    {
        unsigned value = 0;
        for (std::size_t k = 0; k < 6 && first + k < bits; ++k)
            value |= (((unsigned char) bytes[(first + k) / 8] >> ((first + k) % 8)) & 1u) << k;
        text.push_back (table[value]);
    }
    return text;
}

class Instance
{
public:
    // Loads the plug-in `uri` from the bundles in `folder` and instantiates
    // it. Throws std::runtime_error with the reason.
    Instance (const std::string& folder, const std::string& uri, double sampleRate, int maxBlock)
        : features (maxBlock, (float) sampleRate), blockSize (maxBlock)
    {
        lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, node (lilv_new_string (world.get(), folder.c_str())).get());
        lilv_world_load_all (world.get());
        plug = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode (uri.c_str()).get());
        if (plug == nullptr) throw std::runtime_error ("no LV2 plug-in " + uri + " in " + folder);
        // Reads the plug-in's own description (lilv loads it on first use).
        if (! lilv_plugin_verify (plug)) throw std::runtime_error ("the LV2 description of " + uri + " is not valid");
        findParameters();
        if (params.empty()) throw std::runtime_error ("the LV2 plug-in declares no parameters");

        instance = lilv_plugin_instantiate (plug, sampleRate, features.get());
        if (instance == nullptr) throw std::runtime_error ("the LV2 plug-in did not instantiate");
        connectPorts();
        lv2_atom_forge_init (&forge, &features.urids());
        patchSet = features.map (LV2_PATCH__Set);
        patchProperty = features.map (LV2_PATCH__property);
        patchValue = features.map (LV2_PATCH__value);
        chunk = features.map (LV2_ATOM__Chunk);
        midiEvent = features.map (LV2_MIDI__MidiEvent);
        beginEvents();
    }

    ~Instance()
    {
        deactivate();
        if (instance != nullptr) lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    const std::vector<Parameter>& parameters() const { return params; }
    // By its label; throws std::runtime_error when there is none.
    const Parameter& parameter (const std::string& name) const
    {
        const auto found =
            std::find_if (params.begin(), params.end(), [&] (const Parameter& p) { return p.name == name; });
        if (found == params.end()) throw std::runtime_error ("the LV2 plug-in has no parameter " + name);
        return *found;
    }

    // Restores `state` (the bytes a plug-in's getStateInformation gives)
    // through the plug-in's state interface, as JUCE's wrapper stores it:
    // one string property, whatever its key. Throws std::runtime_error.
    void restoreState (const std::string& state)
    {
        const auto* interface = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (interface == nullptr || interface->restore == nullptr)
            throw std::runtime_error ("the LV2 plug-in has no state interface");
        struct Property
        {
            std::string text;
            LV2_URID stringType;
        } property { juceBase64 (state), features.map (LV2_ATOM__String) };
        const LV2_State_Retrieve_Function retrieve = [] (LV2_State_Handle handle, std::uint32_t, std::size_t* size,
                                                         std::uint32_t* type, std::uint32_t* flags) -> const void* {
            const auto& p = *static_cast<const Property*> (handle);
            *size = p.text.size() + 1;
            *type = p.stringType;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return p.text.c_str();
        };
        if (interface->restore (lilv_instance_get_handle (instance), retrieve, &property, 0, features.get())
            != LV2_STATE_SUCCESS)
            throw std::runtime_error ("the LV2 plug-in did not restore the state");
    }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    void deactivate()
    {
        if (! active) return;
        lilv_instance_deactivate (instance);
        active = false;
    }

    // Into the next block's sequence, at frame 0: a parameter's value (in
    // its own unit), and a MIDI message.
    void setParameter (LV2_URID property, float value)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    void sendMidi (const std::uint8_t* message, std::uint32_t size)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, size, midiEvent);
        lv2_atom_forge_write (&forge, message, size);
    }

    // One block of `frames` (at most the block size) with the messages given
    // since the last; the next block's sequence starts empty.
    void run (int frames)
    {
        lv2_atom_forge_pop (&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom*> (notify.bytes);
        out->size = sizeof (notify.bytes) - sizeof (LV2_Atom);
        out->type = chunk;
        lilv_instance_run (instance, (std::uint32_t) frames);
        beginEvents();
    }

    // The audio ports' buffers, in port order, block size frames each.
    std::vector<std::vector<float>>& audioInputs() { return audioIn; }
    const std::vector<std::vector<float>>& audioOutputs() const { return audioOut; }
    // The value of the lv2:latency output port after the last block; -1
    // without one.
    float latency() const { return latencyPort >= 0 ? controls[(std::size_t) latencyPort] : -1.0f; }

    LilvWorld* lilvWorld() const { return world.get(); }
    const LilvPlugin* plugin() const { return plug; }
    LilvInstance* lilvInstance() const { return instance; }
    const LV2_Feature* const* instanceFeatures() const { return features.get(); }

private:
    using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;
    static Node node (LilvNode* n) { return Node (n, &lilv_node_free); }
    Node uriNode (const char* uri) const { return node (lilv_new_uri (world.get(), uri)); }

    void findParameters()
    {
        const auto writable = uriNode (LV2_PATCH__writable), minimum = uriNode (LV2_CORE__minimum),
                   maximum = uriNode (LV2_CORE__maximum), label = uriNode (LILV_NS_RDFS "label");
        LilvNodes* found = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plug), writable.get(), nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const LilvNode* property = lilv_nodes_get (found, i);
            const auto lo = node (lilv_world_get (world.get(), property, minimum.get(), nullptr));
            const auto hi = node (lilv_world_get (world.get(), property, maximum.get(), nullptr));
            const auto name = node (lilv_world_get (world.get(), property, label.get(), nullptr));
            if (lo != nullptr && hi != nullptr)
                params.push_back ({ features.map (lilv_node_as_uri (property)), lilv_node_as_float (lo.get()),
                                    lilv_node_as_float (hi.get()), name != nullptr ? lilv_node_as_string (name.get()) : "" });
        }
        lilv_nodes_free (found);
    }

    void connectPorts()
    {
        const auto audio = uriNode (LV2_CORE__AudioPort), atomPort = uriNode (LV2_ATOM__AtomPort),
                   input = uriNode (LV2_CORE__InputPort), latencyDesignation = uriNode (LV2_CORE__latency),
                   designation = uriNode (LV2_CORE__designation);
        controls.assign (lilv_plugin_get_num_ports (plug), 0.0f);
        audioIn.reserve (controls.size());
        audioOut.reserve (controls.size());
        for (std::uint32_t i = 0; i < (std::uint32_t) controls.size(); ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plug, i);
            const bool isInput = lilv_port_is_a (plug, port, input.get());
            if (lilv_port_is_a (plug, port, audio.get()))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                buffers.emplace_back ((std::size_t) blockSize, 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
            else if (lilv_port_is_a (plug, port, atomPort.get()))
                lilv_instance_connect_port (instance, i, isInput ? control.bytes : notify.bytes);
            else
            {
                const auto value = [&] {
                    LilvNode* v = nullptr;
                    lilv_port_get_range (plug, port, &v, nullptr, nullptr);
                    return node (v);
                }();
                controls[i] = value != nullptr ? lilv_node_as_float (value.get()) : 0.0f;
                const auto designated = node (lilv_port_get (plug, port, designation.get()));
                if (! isInput && designated != nullptr && lilv_node_equals (designated.get(), latencyDesignation.get()))
                    latencyPort = (int) i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
    }

    void beginEvents()
    {
        lv2_atom_forge_set_buffer (&forge, control.bytes, sizeof (control.bytes));
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    struct AtomBuffer
    {
        alignas (8) std::uint8_t bytes[16384];
    };

    hosting_test::Lv2Features features;
    int blockSize;
    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), &lilv_world_free };
    const LilvPlugin* plug = nullptr;
    std::vector<Parameter> params;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    int latencyPort = -1;
    AtomBuffer control {}, notify {};
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, chunk = 0, midiEvent = 0;
};

} // namespace plain_lv2
