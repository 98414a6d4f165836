#pragma once

// What a product's header says besides its parameters: where the editor's
// non-parameter parts sit (the live views, the panels and toolbars, the task
// buttons), how the sidechain or emphasis filter view groups its handles,
// which languages the product offers, the keyboard focus order, the meter
// parameters offered to hosts that show them, and the product's names,
// codes, addresses and installed files.
//
// Both products fill the same records (MRV0066::productLayout(), and so on);
// the editor, the sketch views, the toolbars, the processor and the preset
// controller read them. Coordinates are in the editor's base layout (the
// window with the advanced pane open), origin top left; colours are 8-bit
// components divided by 255. The data is built once while the plug-in loads
// and never modified, so any thread may read it.
//
// Lookups by key report a missing key with std::out_of_range
// "map::at:  key not found" (two blanks after the colon): the text the rest
// of the system, and diagnostics reports people send, already carry.

#include "params/ParameterElements.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An ordered map whose at() throws std::out_of_range "map::at:  key not
// found" for a missing key.
template <typename Key, typename Value>
class LayoutMap : public std::map<Key, Value>
{
public:
    using std::map<Key, Value>::map;

    Value& at (const Key& key)
    {
        if (const auto found = this->find (key); found != this->end()) return found->second;
        throw std::out_of_range ("map::at:  key not found");
    }

    const Value& at (const Key& key) const
    {
        if (const auto found = this->find (key); found != this->end()) return found->second;
        throw std::out_of_range ("map::at:  key not found");
    }
};

// Whether inner lies inside outer, edges included.
constexpr bool rectContains (const DescriptorRect& outer, const DescriptorRect& inner) noexcept
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
           && inner.y + inner.height <= outer.y + outer.height;
}

// A colour for each of the two colour schemes (light, dark).
using ColourPair = std::pair<RgbColour, RgbColour>;

// One live view of the editor that is not a parameter control.
struct SketchElementSpec
{
    // The kind of a view that moves with the sliding advanced pane and is
    // composited in the pane's pass, offset by the slide.
    static constexpr std::int32_t paneKind = 4;

    std::int32_t id = 0; // equals its key in the table
    // The parameter the view stands for when hasParameter is set; such a
    // view is not hit-tested by the sketch host (its control takes the mouse).
    std::int32_t parameterIndex = 0;
    bool hasParameter = false;
    std::string name;           // also the title of its section in the context menu
    std::string identifier;     // CamelCase
    std::string drawingSection; // section of the drawing description; "" none
    DescriptorRect bounds;      // the view takes its size from it
    // Its draw layers are drawn only while metering is on.
    bool metering = false;
    RgbColour color1; // light scheme
    RgbColour color2; // dark scheme
    // Belongs to the advanced pane: not hit-tested while the pane is closed.
    bool inAdvancedPane = false;
    // paneKind, or 0 and 1 (the sidebar view): composited with the main panel.
    std::int32_t kind = 0;
    bool flagA = false;
    bool flagB = false;
    // The parameter controls the view hosts on its own canvas.
    std::vector<std::int32_t> parameterList;
    // The Adv Page value the view belongs to; -1 for the main panel.
    std::int32_t advancedPage = -1;
    // Further colours by role.
    LayoutMap<std::string, ColourPair> namedColors;

    bool operator== (const SketchElementSpec&) const = default;
};

using SketchElementSpecs = LayoutMap<std::int32_t, SketchElementSpec>;

// The task buttons: the sidebar column's, the toolbars' and the handlers'
// common names for them.
enum class QWTaskButtonId : std::int32_t
{
    advancedControls = 0,
    secondaryPanel = 1,
    pluginOptions = 2,
    currentSettings = 3,
    undo = 4,
    redo = 5,
    previousPreset = 6,
    presetName = 7,
    nextPreset = 8,
    compareLeft = 9,
    compareMiddle = 10,
    compareRight = 11,
    preferences = 12,
    diagnostics = 13,
    manual = 14,
    language = 15,
    stateURL = 16,
    largerWindow = 17,
    smallerWindow = 18,
    midiLearn = 19,
    prerelease = 20,
};

// Which strip shows a task button.
enum TaskButtonGroup : std::int32_t
{
    taskButtonColumn = 0, // the sidebar's column
    mainToolbar = 1,
    bannerToolbar = 2,
    sizeToolbar = 3,
};

struct TaskButtonSpec
{
    std::int32_t id = 0;
    DescriptorRect bounds;
    // The label's text size of a sidebar-column button (the toolbars use
    // fixed sizes).
    std::int32_t style = 0;
    std::int32_t group = 0; // TaskButtonGroup

    bool operator== (const TaskButtonSpec&) const = default;
};

using TaskButtonTable = LayoutMap<QWTaskButtonId, TaskButtonSpec>;

// Handle group of the filter view -> the parameters its handle edits. A
// group may name an index past the parameters (the view itself).
using FilterControlGroups = LayoutMap<std::int32_t, std::vector<std::int32_t>>;

// The heads-up bar: multi-state buttons, each bound to one parameter.
//
// One state of a button: the parameter's plain value in that state and the
// state's name for the tooltip (Latin-1; may be empty).
struct QWKHUDState
{
    float value = 0.0f;
    std::string label;

    bool operator== (const QWKHUDState&) const = default;
};

// One button. An entry that remembers its value treats state 1 as a
// special value and state 0 as "any other value", and gives back the last
// other value when it is switched off the special one. At least one state.
struct QWKHUDEntry
{
    bool remembersValue = false;
    std::int32_t parameterIndex = 0;
    DescriptorRect bounds; // editor coordinates
    std::vector<QWKHUDState> states;

    bool operator== (const QWKHUDEntry&) const = default;
};

// The bar's bounds in the editor and its buttons; built even when it has
// no buttons.
struct QWKHUDLayout
{
    DescriptorRect bounds;
    std::vector<QWKHUDEntry> entries;

    bool operator== (const QWKHUDLayout&) const = default;
};

// A meter offered to hosts that show plug-in meters as parameters. Kind: 0
// input, 1 output, 2 compressor/limiter gain reduction, 3 expander/gate gain
// reduction, 4 analysis, 5 other (6 and above count as 5).
struct HostMeterParameter
{
    std::string name;
    std::int32_t meterKind = 5;

    bool operator== (const HostMeterParameter&) const = default;
};

struct ProductLayout
{
    // The base layout with the advanced pane open.
    float editorWidth = 0.0f;
    float editorHeight = 0.0f;

    SketchElementSpecs sketchElementSpecs;

    DescriptorRect mainPanelBounds;
    DescriptorRect advancedPaneBounds; // its x and width drive the slide
    DescriptorRect sidebarBounds;      // a view inside it is a sidebar view
    DescriptorRect mainLayerBounds;
    DescriptorRect mainToolbarBounds;   // group 1
    DescriptorRect bannerToolbarBounds; // group 2
    DescriptorRect sizeToolbarBounds;   // group 3
    DescriptorRect advancedToolbarBounds;

    TaskButtonTable taskButtonTable;
    FilterControlGroups filterControlGroups;

    // The interface languages offered (QWKLanguage::Language numbers).
    std::vector<std::int32_t> availableLanguages;

    // Position k holds the parameter whose descriptor's focusOrder is k.
    std::vector<std::int32_t> keyboardFocusOrder;

    QWKHUDLayout hudControlTable;
    std::vector<HostMeterParameter> hostMeterParameters;

    // The toolbar rectangle of a task-button group (0 the sidebar).
    const DescriptorRect& toolbarBounds (std::int32_t group) const;
};

struct ProductIdentity
{
    std::string pluginCode;        // top-level key of the preset files
    std::string productFamilyName; // context menu, diagnostics
    std::string productVersion;
    std::string productNumber;
    // Shorter names for hosts, longest first.
    std::vector<std::string> alternateDisplayNames;
    std::string productPageAddress;
    std::string manualAddress;
    // Installed files, by their names on the original platform
    // ("/Library/Application Support/…"); installedFilePath() finds them here.
    std::string textFontFile;
    std::string textFontFileAlt;
    std::string secondTextFontFile;
    std::string languageFilePath;
    std::string defaultPresetUuid;
    // Clipboard texts naming one of these may be pasted as a state.
    std::vector<std::string> pasteableProductNames;
};

// The task buttons of one group, by id.
std::vector<TaskButtonSpec> taskButtonsOfGroup (const TaskButtonTable& table, std::int32_t group);

// The filter groups for a product with parameterCount parameters: indices
// that name no parameter are left out of a group's list, and the group stays
// (with an empty list when nothing remains), so that the view keeps its
// handle for it.
FilterControlGroups filterControlGroupLists (const FilterControlGroups& groups, std::size_t parameterCount);

// The language the interface shows: the preferred one when the product
// offers it, else English.
std::int32_t effectiveLanguage (const ProductLayout& layout, std::int32_t preferred);

// Where an installed support file of the original platform lives here: the
// part below "/Library/Application Support/" under supportRoot, the
// platform's folder for machine-wide support files. Throws
// std::invalid_argument for a name outside that folder, or one that climbs
// out of it.
std::filesystem::path installedFilePath (std::string_view platformName, const std::filesystem::path& supportRoot);

// The same below this platform's support folder (supportfolder::supportFolder()).
std::filesystem::path installedFilePath (std::string_view platformName);
