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
// A test that also compiles JUCE's LV2 hosting finds JUCE's copy of these
// headers first, outside the system headers: their atom utilities declare
// loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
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
    float defaultValue = 0.0f;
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

// The bytes of such a text (empty when it is malformed).
inline std::string juceBase64Decode (const std::string& text)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::size_t size = std::stoul (text.substr (0, dot));
    std::string bytes (size, '\0');
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size() && bit < size * 8; ++i)
    {
        const char* found = text[i] != '\0' ? std::strchr (table, text[i]) : nullptr;
        if (found == nullptr) return {};
        const auto value = (unsigned) (found - table);
        for (std::size_t k = 0; k < 6 && bit < size * 8; ++k, ++bit)
            if ((value >> k) & 1u) bytes[bit / 8] = (char) ((unsigned char) bytes[bit / 8] | (1u << (bit % 8)));
    }
    return bit == size * 8 ? bytes : std::string {};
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
        sequenceType = features.map (LV2_ATOM__Sequence);
        objectType = features.map (LV2_ATOM__Object);
        uridType = features.map (LV2_ATOM__URID);
        floatType = features.map (LV2_ATOM__Float);
        beginEvents();
    }

    ~Instance()
    {
        deactivate();
        if (instance != nullptr) lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // In the plug-in's order (the number its identifier ends with).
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

    // The plug-in's state through its state interface: the bytes JUCE's
    // wrapper stores as base-64 text in its one string property. Throws
    // std::runtime_error.
    std::string saveState()
    {
        const auto* interface = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (interface == nullptr || interface->save == nullptr)
            throw std::runtime_error ("the LV2 plug-in has no state interface");
        std::string text;
        const LV2_State_Store_Function store = [] (LV2_State_Handle handle, std::uint32_t, const void* value,
                                                   std::size_t size, std::uint32_t, std::uint32_t) -> LV2_State_Status {
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
            return LV2_STATE_SUCCESS;
        };
        if (interface->save (lilv_instance_get_handle (instance), store, &text, 0, features.get()) != LV2_STATE_SUCCESS)
            throw std::runtime_error ("the LV2 plug-in did not save its state");
        return juceBase64Decode (text);
    }

    // The patch:Set messages the plug-in wrote on its control output in the
    // last block, as a host reads them: f (property, value) for each. An
    // event is a header and a body padded to 8 bytes, and so is each
    // property of an object.
    template <typename F>
    void forEachValueTold (F&& f) const
    {
        const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (notify.bytes);
        if (out->atom.type != sequenceType) return;
        const auto padded = [] (std::uint32_t size) { return (size + 7u) & ~7u; };
        const auto* at = reinterpret_cast<const std::uint8_t*> (&out->body + 1);
        const auto* end = reinterpret_cast<const std::uint8_t*> (&out->body) + out->atom.size;
        while (at + sizeof (LV2_Atom_Event) <= end)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (at);
            at += sizeof (LV2_Atom_Event) + padded (event->body.size);
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (event->body.type != objectType || object->body.otype != patchSet) continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            const auto* p = reinterpret_cast<const std::uint8_t*> (&object->body + 1);
            const auto* objectEnd = reinterpret_cast<const std::uint8_t*> (&object->body) + object->atom.size;
            while (p + sizeof (LV2_Atom_Property_Body) <= objectEnd)
            {
                const auto* entry = reinterpret_cast<const LV2_Atom_Property_Body*> (p);
                if (entry->key == patchProperty) property = &entry->value;
                if (entry->key == patchValue) value = &entry->value;
                p += sizeof (LV2_Atom_Property_Body) + padded (entry->value.size);
            }
            if (property != nullptr && value != nullptr && property->type == uridType && value->type == floatType)
                f (reinterpret_cast<const LV2_Atom_URID*> (property)->body, reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    // How many objects of type `otype` (an atom:Object's rdf:type, such as
    // state:StateChanged) the plug-in wrote on its control output in the
    // last block.
    int objectsTold (LV2_URID otype) const
    {
        const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (notify.bytes);
        if (out->atom.type != sequenceType) return 0;
        const auto padded = [] (std::uint32_t size) { return (size + 7u) & ~7u; };
        const auto* at = reinterpret_cast<const std::uint8_t*> (&out->body + 1);
        const auto* end = reinterpret_cast<const std::uint8_t*> (&out->body) + out->atom.size;
        int count = 0;
        while (at + sizeof (LV2_Atom_Event) <= end)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (at);
            at += sizeof (LV2_Atom_Event) + padded (event->body.size);
            if (event->body.type == objectType
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == otype)
                ++count;
        }
        return count;
    }

    // The number the host's map gives a URI (before the plug-in runs on
    // another thread: the map is the host's, unguarded).
    LV2_URID urid (const char* uri) { return features.map (uri); }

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
                   maximum = uriNode (LV2_CORE__maximum), label = uriNode (LILV_NS_RDFS "label"),
                   start = uriNode (LV2_CORE__default);
        std::vector<std::pair<int, Parameter>> found;
        LilvNodes* nodes = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plug), writable.get(), nullptr);
        LILV_FOREACH (nodes, i, nodes)
        {
            const LilvNode* property = lilv_nodes_get (nodes, i);
            const auto lo = node (lilv_world_get (world.get(), property, minimum.get(), nullptr));
            const auto hi = node (lilv_world_get (world.get(), property, maximum.get(), nullptr));
            const auto name = node (lilv_world_get (world.get(), property, label.get(), nullptr));
            const auto fallback = node (lilv_world_get (world.get(), property, start.get(), nullptr));
            if (lo == nullptr || hi == nullptr) continue;
            const std::string uri = lilv_node_as_uri (property);
            const auto digits = uri.find_last_not_of ("0123456789");
            const int number = digits + 1 < uri.size() ? std::stoi (uri.substr (digits + 1)) : -1;
            found.push_back ({ number, { features.map (uri.c_str()), lilv_node_as_float (lo.get()), lilv_node_as_float (hi.get()),
                                         name != nullptr ? lilv_node_as_string (name.get()) : "",
                                         fallback != nullptr ? lilv_node_as_float (fallback.get()) : lilv_node_as_float (lo.get()) } });
        }
        lilv_nodes_free (nodes);
        // lilv lists them by identifier, as text: "p10" before "p2".
        std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& f : found)
            params.push_back (std::move (f.second));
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
    LV2_URID sequenceType = 0, objectType = 0, uridType = 0, floatType = 0;
};

} // namespace plain_lv2
