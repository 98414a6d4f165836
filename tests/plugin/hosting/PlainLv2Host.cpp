#include "tests/plugin/hosting/PlainLv2Host.h"

#include "tests/plugin/hosting/Lv2Features.h"

// The test executable also compiles JUCE's LV2 hosting, whose copy of the
// LV2 headers comes first on its include path, outside the system headers:
// their atom utilities declare loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hosting_test
{

namespace
{

constexpr char base64Table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

} // namespace

std::string juceBase64Encode (const std::string& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t first = 0; first < bits; first += 6)
    {
        unsigned value = 0;
        for (std::size_t k = 0; k < 6 && first + k < bits; ++k)
            value |= (((unsigned char) bytes[(first + k) / 8] >> ((first + k) % 8)) & 1u) << k;
        text.push_back (base64Table[value]);
    }
    return text;
}

std::string juceBase64Decode (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::size_t size = std::stoul (text.substr (0, dot));
    std::string bytes (size, '\0');
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size() && bit < size * 8; ++i)
    {
        const char* found = std::strchr (base64Table, text[i]);
        if (found == nullptr || *found == '\0') return {};
        const unsigned value = (unsigned) (found - base64Table);
        for (std::size_t k = 0; k < 6 && bit < size * 8; ++k, ++bit)
            if ((value >> k) & 1u) bytes[bit / 8] = (char) ((unsigned char) bytes[bit / 8] | (1u << (bit % 8)));
    }
    return bit == size * 8 ? bytes : std::string {};
}

namespace
{

struct NodeFree
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

float floatOf (const LilvNode* node, float fallback)
{
    return node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)) ? lilv_node_as_float (node)
                                                                                      : fallback;
}

} // namespace

PlainLv2Host::PlainLv2Host (const std::string& folder, const std::string& uri, double rate, int maxBlock)
    : sampleRate (rate), blockLimit (maxBlock), features (std::make_unique<Lv2Features> (maxBlock, (float) rate)),
      controlIn (std::make_unique<AtomBuffer>()), controlOut (std::make_unique<AtomBuffer>())
{
    world = lilv_world_new();
    const Node path (lilv_new_string (world, folder.c_str()));
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world);
    const Node pluginUri (lilv_new_uri (world, uri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
    if (plugin == nullptr)
    {
        lilv_world_free (world);
        throw Failure ("no LV2 plug-in " + uri + " in " + folder);
    }

    // lilv reads the plug-in's own description (its parameters) on first
    // use: verifying it reads it.
    if (! lilv_plugin_verify (plugin))
    {
        lilv_world_free (world);
        throw Failure ("the LV2 description of " + uri + " is not valid");
    }

    // The writable parameters, with their ranges, defaults and labels, in
    // the description's order (lilv keeps it: patch:writable lists them).
    const Node writable (lilv_new_uri (world, LV2_PATCH__writable)), minimum (lilv_new_uri (world, LV2_CORE__minimum)),
        maximum (lilv_new_uri (world, LV2_CORE__maximum)), defaultNode (lilv_new_uri (world, LV2_CORE__default)),
        label (lilv_new_uri (world, LILV_NS_RDFS "label"));
    LilvNodes* found = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr);
    LILV_FOREACH (nodes, i, found)
    {
        const LilvNode* property = lilv_nodes_get (found, i);
        const Node lo (lilv_world_get (world, property, minimum.get(), nullptr));
        const Node hi (lilv_world_get (world, property, maximum.get(), nullptr));
        const Node start (lilv_world_get (world, property, defaultNode.get(), nullptr));
        const Node name (lilv_world_get (world, property, label.get(), nullptr));
        Parameter p;
        p.uri = lilv_node_as_uri (property);
        p.urid = features->map (p.uri.c_str());
        p.label = name != nullptr ? lilv_node_as_string (name.get()) : "";
        p.minimum = floatOf (lo.get(), 0.0f);
        p.maximum = floatOf (hi.get(), 1.0f);
        p.defaultValue = floatOf (start.get(), p.minimum);
        declared.push_back (p);
    }
    lilv_nodes_free (found);
    // lilv returns the nodes sorted by URI: the plug-in's parameter order is
    // the number at the end of each identifier ("…:p12").
    const auto numberOf = [] (const Parameter& p) {
        const auto digits = p.uri.find_last_not_of ("0123456789");
        return digits + 1 < p.uri.size() ? std::stoi (p.uri.substr (digits + 1)) : -1;
    };
    std::stable_sort (declared.begin(), declared.end(),
                      [&] (const Parameter& a, const Parameter& b) { return numberOf (a) < numberOf (b); });
    for (const auto& p : declared)
        held.push_back (p.defaultValue);
    heard.assign (declared.size(), 0);

    instance = lilv_plugin_instantiate (plugin, rate, features->get());
    if (instance == nullptr)
    {
        lilv_world_free (world);
        throw Failure ("the LV2 plug-in " + uri + " did not instantiate");
    }
    connectPorts();
    lilv_instance_activate (instance);
}

PlainLv2Host::~PlainLv2Host()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_world_free (world);
}

void PlainLv2Host::connectPorts()
{
    const Node audio (lilv_new_uri (world, LV2_CORE__AudioPort)), atomPort (lilv_new_uri (world, LV2_ATOM__AtomPort)),
        input (lilv_new_uri (world, LV2_CORE__InputPort));
    const auto ports = lilv_plugin_get_num_ports (plugin);
    controls.assign (ports, 0.0f);
    audioIn.reserve (ports);
    audioOut.reserve (ports);
    for (std::uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input.get());
        if (lilv_port_is_a (plugin, port, audio.get()))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((std::size_t) blockLimit, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomPort.get()))
            lilv_instance_connect_port (instance, i, isInput ? controlIn->bytes : controlOut->bytes);
        else
        {
            LilvNode* value = nullptr;
            lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
            controls[i] = floatOf (value, 0.0f);
            lilv_node_free (value);
            lilv_instance_connect_port (instance, i, isInput ? &controls[i] : &latency);
        }
    }
}

std::size_t PlainLv2Host::indexOf (const std::string& name) const
{
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (declared[i].label == name) return i;
    throw Failure ("no LV2 parameter " + name);
}

void PlainLv2Host::set (std::size_t parameter, float value)
{
    held.at (parameter) = value;
    toSend.emplace_back (parameter, value);
}

void PlainLv2Host::writeControlInput()
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, features->uridMapData());
    const LV2_URID patchSet = features->map (LV2_PATCH__Set), patchProperty = features->map (LV2_PATCH__property),
                   patchValue = features->map (LV2_PATCH__value);
    lv2_atom_forge_set_buffer (&forge, controlIn->bytes, sizeof (controlIn->bytes));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [parameter, value] : toSend)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, declared[parameter].urid);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    toSend.clear();

    // The output sequence's size is the room the plug-in may write into.
    auto* out = reinterpret_cast<LV2_Atom*> (controlOut->bytes);
    out->size = sizeof (controlOut->bytes) - sizeof (LV2_Atom);
    out->type = features->map (LV2_ATOM__Chunk);
}

void PlainLv2Host::readControlOutput()
{
    // Events of a header and a body each, padded to 8 bytes, and an
    // object's properties likewise.
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOut->bytes);
    if (sequence->atom.type != features->map (LV2_ATOM__Sequence)) return;
    const LV2_URID object = features->map (LV2_ATOM__Object), patchSet = features->map (LV2_PATCH__Set),
                   patchProperty = features->map (LV2_PATCH__property), patchValue = features->map (LV2_PATCH__value),
                   uridType = features->map (LV2_ATOM__URID), floatType = features->map (LV2_ATOM__Float);
    const auto padded = [] (std::uint32_t size) { return (size + 7u) & ~7u; };
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (&sequence->body + 1);
    const auto* end = reinterpret_cast<const std::uint8_t*> (&sequence->body) + sequence->atom.size;
    while (bytes + sizeof (LV2_Atom_Event) <= end)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (bytes);
        bytes += sizeof (LV2_Atom_Event) + padded (event->body.size);
        if (event->body.type != object) continue;
        const auto* body = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (body->body.otype != patchSet) continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        const auto* p = reinterpret_cast<const std::uint8_t*> (&body->body + 1);
        const auto* objectEnd = reinterpret_cast<const std::uint8_t*> (&body->body) + body->atom.size;
        while (p + sizeof (LV2_Atom_Property_Body) <= objectEnd)
        {
            const auto* entry = reinterpret_cast<const LV2_Atom_Property_Body*> (p);
            if (entry->key == patchProperty) property = &entry->value;
            if (entry->key == patchValue) value = &entry->value;
            p += sizeof (LV2_Atom_Property_Body) + padded (entry->value.size);
        }
        if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
            continue;
        const LV2_URID urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        for (std::size_t i = 0; i < declared.size(); ++i)
            if (declared[i].urid == urid)
            {
                held[i] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
                ++heard[i];
            }
    }
}

void PlainLv2Host::run (int frames)
{
    if (frames < 1 || frames > blockLimit) throw Failure ("a block outside 1 to the maximum block size");
    for (std::size_t c = 0; c < audioIn.size(); ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Two main channels of a tone; any further input is the sidechain.
            const double t = (double) (framesRun + i) / sampleRate;
            audioIn[c][(std::size_t) i] = c < 2 ? (float) (0.316 * std::sin (2.0 * M_PI * (440.0 + 220.0 * (double) c) * t)) : 0.0f;
        }
    writeControlInput();
    lilv_instance_run (instance, (std::uint32_t) frames);
    framesRun += frames;
    readControlOutput();
}

std::string PlainLv2Host::saveState()
{
    const auto* interface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr || interface->save == nullptr) throw Failure ("the LV2 plug-in has no state interface");
    std::string text;
    const LV2_State_Store_Function store = [] (LV2_State_Handle handle, std::uint32_t, const void* value,
                                               std::size_t size, std::uint32_t, std::uint32_t) -> LV2_State_Status {
        // JUCE's wrapper stores one string property (with its final zero).
        auto& into = *static_cast<std::string*> (handle);
        into.assign (static_cast<const char*> (value), size > 0 ? size - 1 : 0);
        return LV2_STATE_SUCCESS;
    };
    if (interface->save (lilv_instance_get_handle (instance), store, &text, 0, features->get()) != LV2_STATE_SUCCESS)
        throw Failure ("the LV2 plug-in did not save its state");
    return juceBase64Decode (text);
}

void PlainLv2Host::restoreState (const std::string& bytes)
{
    const auto* interface =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr || interface->restore == nullptr) throw Failure ("the LV2 plug-in has no state interface");
    struct Property
    {
        std::string text;
        LV2_URID stringType;
    } property { juceBase64Encode (bytes), features->map (LV2_ATOM__String) };
    const LV2_State_Retrieve_Function retrieve = [] (LV2_State_Handle handle, std::uint32_t, std::size_t* size,
                                                     std::uint32_t* type, std::uint32_t* flags) -> const void* {
        const auto& p = *static_cast<const Property*> (handle);
        *size = p.text.size() + 1;
        *type = p.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p.text.c_str();
    };
    if (interface->restore (lilv_instance_get_handle (instance), retrieve, &property, 0, features->get())
        != LV2_STATE_SUCCESS)
        throw Failure ("the LV2 plug-in did not restore the state");
}

} // namespace hosting_test
