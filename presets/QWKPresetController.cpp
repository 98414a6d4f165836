/*
 * Reads presets and sections from the user's and the factory's JSON files into two lists, applies
 * a preset to the host's parameters, tracks whether the parameters still match it, and edits the
 * user file. The lists stay empty until initSources registers the two sources and calls
 * loadPresets, which rebuilds everything and chooses the default and the current preset. Edits go
 * through editUserFile, which changes a fresh parse of the file under its lock; a successful edit
 * is followed by a full reload instead of a patch to the lists. A preset index therefore holds
 * only until the next reload, while the uuid identifies a preset across reloads.
 */
#include "presets/QWKPresetController.h"

#include "params/ParameterConversions.h"
#include "platform/paths/PluginFolders.h"
#include "presets/QWKPresetFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using json = nlohmann::json;

namespace
{

// A file that does not have the shape the reader expects.
struct ReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "sections", "presets" and "channels" are lists; an object in their place
// is read member by member (in key order), null as nothing, and any other
// value as a list of that one value.
std::vector<const json*> asList (const json& value)
{
    // The pointers refer into value, so the result is usable only while value lives unchanged.
    std::vector<const json*> items;
    if (value.is_null()) return items;
    if (value.is_array() || value.is_object())
    {
        items.reserve (value.size());
        for (const auto& item : value)
            items.push_back (&item);
        return items;
    }
    items.push_back (&value);
    return items;
}

juce::String toJuce (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

// An empty string passes; a missing or differently typed member throws, which ends the reading of
// the whole source, because loadPresets catches per source.
juce::String requireString (const json& object, const char* key)
{
    const auto it = object.find (key);
    if (it == object.end() || ! it->is_string())
        throw ReadError (std::string ("\"") + key + "\" missing or not a string");
    return toJuce (it->get_ref<const std::string&>());
}

// One element of a channel pair: integers as they are, floating-point
// numbers truncated toward zero, booleans as 1 and 0.
long long channelCount (const json& element)
{
    if (element.is_boolean()) return element.get<bool>() ? 1 : 0;
    // Tested before the signed case because is_number_integer is also true for unsigned numbers,
    // and one above the signed range would turn negative there. The cap of 2^62 keeps it positive.
    if (element.is_number_unsigned())
        return (long long) std::min<std::uint64_t> (element.get<std::uint64_t>(), (std::uint64_t) 1 << 62);
    if (element.is_number_integer()) return element.get<std::int64_t>();
    if (element.is_number_float())
    {
        // Far outside any bus size; held in range so the conversion is defined.
        const double truncated = std::trunc (std::clamp (element.get<double>(), -1.0e15, 1.0e15));
        // 2.9 gives 2 and -0.5 gives 0.
        return (long long) truncated;
    }
    throw ReadError ("channel count is neither number nor boolean");
}

// Whether a preset with this "channels" member is offered on the buses.
bool offeredOn (const json& channels, long long inputs, long long outputs)
{
    // Tells "no pair fits" from "no pair given", which means no restriction. With [[1,2],[2,2]], a
    // 2-in 2-out bus matches the second pair; a 1-in 1-out bus matches neither and is refused. A
    // flat [2,2] holds no pair, as its elements are numbers, so that preset is offered everywhere.
    bool anyPair = false;
    for (const json* entry : asList (channels))
    {
        if (entry->is_object() && entry->size() == 2) throw ReadError ("channel pair written as an object");
        if (! entry->is_array() || entry->size() != 2) continue;
        const long long in = channelCount ((*entry)[0]);
        const long long out = channelCount ((*entry)[1]);
        anyPair = true;
        if (in == inputs && out == outputs) return true;
    }
    return ! anyPair;
}

// Null, {} and [] mean that no favourite is set. Any other value that is not a string makes
// readSource throw before it reaches the sections, so this decides between ignoring the member and
// listing nothing from the file.
bool favouriteCountsAsAbsent (const json& value)
{
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

// Parsed on first use and kept. Savers put a copy into their document, so this one keeps its empty
// preset list.
const json& defaultSection()
{
    static const json section =
        json::parse (R"({"about": "User presets. Hooray!\n", "presets": [], "section": "User"})");
    return section;
}

// The preset entry with this uuid in any section of the product object, or
// null. Entries of other shapes are passed over: they are not the target.
json* findByUuid (json& document, const std::string& code, const std::string& uuid)
{
    // The result points into document and is valid only until the arrays around it change. Of
    // several entries with the same uuid the first in file order is returned. Unlike the reader
    // with its asList, this accepts only real arrays as lists.
    if (! document.is_object()) return nullptr;
    auto product = document.find (code);
    if (product == document.end() || ! product->is_object()) return nullptr;
    auto sections = product->find ("sections");
    if (sections == product->end() || ! sections->is_array()) return nullptr;

    for (auto& section : *sections)
    {
        if (! section.is_object()) continue;
        auto presets = section.find ("presets");
        if (presets == section.end() || ! presets->is_array()) continue;
        for (auto& preset : *presets)
            if (preset.is_object())
                if (auto id = preset.find ("uuid"); id != preset.end() && id->is_string() && *id == uuid)
                    return &preset;
    }
    return nullptr;
}

// Calls visit (presets array) for every section of the product object that
// holds a "presets" array.
template <typename Visit>
void forEachPresetList (json& document, const std::string& code, Visit&& visit)
{
    // visit gets the array itself and may replace or reorder it. The walk does not stop early, so
    // a visitor that wants a single hit has to keep its own flag.
    if (! document.is_object()) return;
    auto product = document.find (code);
    if (product == document.end() || ! product->is_object()) return;
    auto sections = product->find ("sections");
    if (sections == product->end() || ! sections->is_array()) return;
    for (auto& section : *sections)
        if (section.is_object())
            if (auto presets = section.find ("presets"); presets != section.end() && presets->is_array())
                visit (*presets);
}

bool hasUuid (const json& preset, const std::string& uuid)
{
    if (! preset.is_object()) return false;
    auto id = preset.find ("uuid");
    return id != preset.end() && id->is_string() && *id == uuid;
}

// The store's error for a required value that is absent: the same one the
// checked value raises.
[[noreturn]] void raiseNotValid()
{
    const MRVChecked<std::uint32_t> none;
    (void) none.value();
    // Keeps the [[noreturn]] promise should value() ever return.
    throw std::runtime_error ("MRVChecked: value not valid");
}

} // namespace

QWKPresetController::QWKPresetController (QWKPresetHost& host, QWKPresetProduct product)
    : mProcessor (host), mProduct (product)
{
    // Refused here because the other methods dereference the table without testing it. No file is
    // read yet.
    if (mProduct.table == nullptr)
        throw std::invalid_argument ("QWKPresetController: product without a parameter table");
}

QWKPresetController::~QWKPresetController()
{
    // The sources, presets and sections go before the signals, as members
    // declared later are destroyed first.
    mSources.clear();
    mPresets.clear();
    mSections.clear();
}

std::filesystem::path QWKPresetController::locate (const Source& source)
{
    const auto path = source.path.toStdString();
    if (source.kind == userSource) return pluginfolders::expandHome (path);
    if (source.kind == factorySource)
    {
        const auto bundle = pluginfolders::bundleFolder();
        // An empty result makes readSource skip the source. Joining an empty folder with path
        // would give a relative path, looked up in the working directory.
        if (bundle.empty()) return {};
        return bundle / path;
    }
    return {};
}

std::filesystem::path QWKPresetController::userFile() const { return pluginfolders::expandHome (kUserFilePath); }

void QWKPresetController::initSources()
{
    // The user file comes first, so its presets get the lowest indices, and indexOfUuid finds the
    // user's entry when both files hold the same uuid. A second call would register both sources
    // again and list every preset twice.
    mSources.push_back ({ userSource, kUserFilePath });
    mSources.push_back ({ factorySource, kFactoryFilePath });
    loadPresets();
}

// ---------------------------------------------------------------------------
// Reading

namespace
{

// Writes the migrated form of the user file back, under the edit lock and
// from a fresh reading, so that a change another instance made meanwhile is
// kept. A failure leaves the file as it was; the caller goes on with its own
// migrated document either way.
void migrateUserFile (const std::filesystem::path& file, const std::string& code, const std::string& number)
{
    try
    {
        presetfiles::FileLock lock (file);
        std::string text;
        if (! presetfiles::readWholeFile (file, text) || text.empty()) return;
        auto document = presetfiles::parseDocument (text);
        // Tested again on the fresh reading: another instance may have migrated the file already,
        // and its entry under the code, perhaps edited since, must not be overwritten with the old
        // one.
        if (! document.is_object() || ! document.contains (number) || document.contains (code)) return;
        // The entry under the product number stays in the file beside the copy.
        document[code] = document[number];
        presetfiles::replaceWithText (file, presetfiles::serialise (document));
    }
    catch (...)
    {}
}

} // namespace

// Appends one source's sections and presets to the lists, which the caller has cleared, and its
// favourite to favourites. A missing folder, file or product entry simply returns. A wrong shape
// throws, and the sections completed before it stay listed.
void QWKPresetController::readSource (const Source& source, std::vector<juce::String>& favourites)
{
    const auto file = locate (source);
    if (file.empty()) return;

    std::string text;
    if (! presetfiles::readWholeFile (file, text) || text.empty()) return;

    auto document = presetfiles::parseDocument (text);
    if (! document.is_object()) return;

    const std::string code = mProduct.pluginCode;
    const std::string number = mProduct.productNumber;
    // When both entries exist, the one under the plug-in code is used and nothing is migrated.
    if (document.contains (number) && ! document.contains (code))
    {
        // Migrate in memory and use the result whatever the write does; only
        // the user file is ever written back.
        document[code] = document[number];
        if (source.kind == userSource) migrateUserFile (file, code, number);
    }

    const auto productIt = document.find (code);
    if (productIt == document.end()) return;
    // product refers into document, as do the pointers asList returns below, so document must not
    // change from here on.
    const json& product = *productIt;
    if (! product.is_object()) return;

    // Taken before the sections, so that damage further down in the file does not lose the
    // favourite.
    if (auto favourite = product.find ("favorite");
        favourite != product.end() && ! favouriteCountsAsAbsent (*favourite))
    {
        if (! favourite->is_string()) throw ReadError ("\"favorite\" is not a string");
        favourites.push_back (toJuce (favourite->get_ref<const std::string&>()));
    }

    const auto sectionsIt = product.find ("sections");
    if (sectionsIt == product.end()) return;

    const auto& table = *mProduct.table;
    const auto count = (unsigned) table.size();
    // The channel counts are read once per reading, so a changed bus layout alters the list of
    // offered presets only at the next loadPresets.
    const long long inputs = mProcessor.mainInputChannels();
    const long long outputs = mProcessor.mainOutputChannels();

    for (const json* sectionObject : asList (*sectionsIt))
    {
        if (! sectionObject->is_object()) throw ReadError ("section is not an object");
        const auto sectionName = requireString (*sectionObject, "section");
        const auto presetsIt = sectionObject->find ("presets");
        if (presetsIt == sectionObject->end()) continue;

        // The section's presets are gathered apart and added only once the
        // whole section was read: an error in the middle drops the section
        // as a whole, so no preset is ever listed without its section.
        std::vector<Preset> added;
        // The index the section will have once it is pushed below. A section dropped for having no
        // presets does not use it up; the next one gets the same number.
        const auto sectionIndex = (std::uint32_t) mSections.size();
        for (const json* presetObject : asList (*presetsIt))
        {
            if (! presetObject->is_object()) throw ReadError ("preset is not an object");
            Preset preset;
            preset.section = sectionIndex;
            preset.sourceKind = source.kind;
            preset.name = requireString (*presetObject, "name");
            if (auto note = presetObject->find ("note"); note != presetObject->end() && ! note->is_null())
            {
                if (! note->is_string()) throw ReadError ("\"note\" is not a string");
                preset.note = toJuce (note->get_ref<const std::string&>());
            }
            // A preset without this member stays in the list with an empty uuid, but a null here
            // is an error, whereas a null note counts as none.
            if (auto uuid = presetObject->find ("uuid"); uuid != presetObject->end())
            {
                if (! uuid->is_string()) throw ReadError ("\"uuid\" is not a string");
                preset.uuid = toJuce (uuid->get_ref<const std::string&>());
            }
            if (auto channels = presetObject->find ("channels"); channels != presetObject->end())
                if (! offeredOn (*channels, inputs, outputs)) continue;

            // Every slot starts as not present. Such a slot leaves its parameter alone when the
            // preset is applied and does not count as a modification.
            preset.values.assign (count, StoredValue {});
            if (auto values = presetObject->find ("values"); values != presetObject->end() && values->is_object())
            {
                for (unsigned i = 0; i < count; ++i)
                {
                    // The file keys its values by the decimal parameter index and holds plain
                    // values; the list holds normalised ones. A missing or non-numeric value
                    // leaves the slot not present.
                    auto value = values->find (std::to_string (i));
                    if (value == values->end() || ! value->is_number()) continue;
                    preset.values[i] = { plainToNormalised (table, i, (float) value->get<double>()), true };
                }
            }

            // A follower stores what its source dictates while its link
            // switch is on, whatever the file says for it.
            for (unsigned u = 0; u < count; ++u)
            {
                // This needs a pass of its own, because a switch or source may have a higher index
                // than its follower. Going upwards, a follower of a lower-numbered follower takes
                // the value that one has just been given.
                const auto& row = table.descriptor (u);
                if (! row.isFollower) continue;
                const auto sw = (unsigned) row.followSwitch;
                const auto src = (unsigned) row.followSource;
                // A negative index is caught here too, as the cast turns it into a huge number.
                if (sw >= count || src >= count) continue;
                if (! preset.values[sw].present || preset.values[sw].normalised != 1.0f || ! preset.values[src].present)
                    continue;
                // A source at 0.25 gives its follower 0.25, or 0.75 when the link is inverted.
                const float followed = preset.values[src].normalised;
                preset.values[u] = { row.followInverted == 1 ? 1.0f - followed : followed, true };
            }

            added.push_back (std::move (preset));
        }

        // A section that is empty, or whose presets are all refused by their channels, is not
        // listed.
        if (added.empty()) continue;

        Section section;
        section.name = sectionName;
        // Taken before the presets are appended. With 12 presets listed and 5 added, first is 12,
        // count 5 and end 17, one past the last.
        section.first = (std::uint32_t) mPresets.size();
        section.count = (std::uint32_t) added.size();
        section.end = section.first + section.count;
        section.sourceKind = source.kind;
        for (auto& preset : added)
            mPresets.push_back (std::move (preset));
        mSections.push_back (std::move (section));
    }
}

// Rebuilds both lists, then settles the expanded sections, the default preset and the current one,
// in that order. It sets no parameter itself: the chosen preset is loaded with apply false, so the
// host's values stay and only the selection is announced.
void QWKPresetController::loadPresets()
{
    const auto previousSections = mSections;
    mSections.clear();
    mPresets.clear();
    std::vector<juce::String> favourites;

    // Loops over a copy, so a change to mSources during the reading cannot invalidate the loop.
    for (const auto& source : std::vector<Source> (mSources))
    {
        if (source.kind != factorySource && source.kind != userSource) continue;
        try
        {
            readSource (source, favourites);
        }
        catch (...)
        {
            // A damaged file keeps what was read before the damage; the
            // next file is read as usual.
        }
    }

    for (auto& section : mSections)
    {
        // Matched by name, since a reload may shift the indices. If several old sections share the
        // name, the state of the first one is used.
        auto previous = std::find_if (previousSections.begin(), previousSections.end(),
                                      [&] (const Section& s) { return s.name == section.name; });
        if (previous != previousSections.end()) section.expanded = previous->expanded;
    }

    bool foundFavourite = false;
    for (const auto& favourite : favourites)
    {
        // A favourite that is not listed, for instance because its channels do not fit the buses,
        // is passed over.
        if (auto index = indexOfUuid (favourite))
        {
            mDefaultIndex = *index;
            foundFavourite = true;
            if (mPresets[*index].sourceKind == userSource) break;
        }
    }
    if (! foundFavourite)
    {
        // Index 0 would usually be a user preset, as that file is read first: after three user
        // presets the default is index 3. Without factory presets it is 0, also for an empty list,
        // so mPresets has to be tested before the index is used.
        auto factory = std::find_if (mPresets.begin(), mPresets.end(),
                                     [] (const Preset& p) { return p.sourceKind == factorySource; });
        mDefaultIndex = factory != mPresets.end() ? (std::uint32_t) (factory - mPresets.begin()) : 0;
    }

    // The old current index means nothing in the new list. Clearing this also keeps loadPreset
    // from returning early on an equal index and from announcing a change of preset.
    mHasCurrent = false;

    const auto recorded = mProcessor.lastPresetRecorded();
    std::uint32_t chosen = mDefaultIndex;
    bool fellBack = true;
    // An empty record is not looked up, because it would match the first preset that has no uuid.
    if (recorded.isNotEmpty())
    {
        if (auto index = indexOfUuid (recorded))
        {
            chosen = *index;
            fellBack = false;
        }
    }

    if (! mPresets.empty() && mPresets[chosen].section < mSections.size())
    {
        loadPreset (chosen, false, false);
        mSections[mPresets[chosen].section].expanded = true;
        // Nothing says that the parameters hold the default preset's values, so the modified state
        // is found by comparison. When the recorded preset was found, the state is left as it was.
        // A failure here must not hold back the signal below.
        if (fellBack)
        {
            try
            {
                updateModified();
            }
            catch (...)
            {}
        }
    }

    // Comes last, and also for empty lists, so that slots see the finished result.
    mPresetsReloaded.emit();
}

// ---------------------------------------------------------------------------
// Applying and the modified state

bool QWKPresetController::loadPreset (std::uint32_t index, bool announce, bool apply)
{
    if (mPresets.empty()) return false;
    // Choosing the current preset again does nothing while it is unmodified; once modified, it is
    // loaded again, which restores its values. False thus means that nothing had to be done.
    if (mHasCurrent && mCurrentIndex == index && ! mModified) return false;

    // Taken before the current index is overwritten, since the begin signal carries the uuid of
    // the preset being left.
    const bool hadCurrent = mHasCurrent;
    const juce::String previousUuid =
        hadCurrent && mCurrentIndex < mPresets.size() ? mPresets[mCurrentIndex].uuid : juce::String();
    mCurrentIndex = index;
    mHasCurrent = true;

    // Slots may re-read the files; work on a copy.
    const Preset preset = mPresets[index];

    if (preset.section < mSections.size() && ! mSections[preset.section].expanded)
    {
        mSections[preset.section].expanded = true;
        mSectionExpanded.emit (preset.section);
    }

    // The begin and end signals come as a pair, and only when one preset replaces another.
    const bool announced = hadCurrent && announce;
    if (announced) mPresetLoadBegins.emit (previousUuid);

    if (apply)
    {
        const auto& table = *mProduct.table;
        // The list of locks may be shorter than the table; parameters past its end count as
        // unlocked.
        const auto locks = mProcessor.parameterLockStates();
        const auto count = std::min<std::size_t> (table.size(), preset.values.size());
        for (unsigned i = 0; i < count; ++i)
        {
            if (i < locks.size() && locks[i]) continue;
            const auto stored = preset.values[i];
            // NaN has to be caught here, because std::clamp would let it through.
            if (! stored.present || std::isnan (stored.normalised)) continue;
            // Either end of the range may have the larger normalised value, and std::clamp needs
            // its bounds in order. With ends at 0.9 and 0.1, a stored 0.95 becomes 0.9.
            const float a = plainToNormalised (table, i, rangeStart (table, i));
            const float b = plainToNormalised (table, i, rangeEnd (table, i));
            const float v = std::clamp (stored.normalised, std::min (a, b), std::max (a, b));
            if (mProcessor.hasParameter (i)) mProcessor.setParameterNotifyingHost (i, v);
        }
        // Set after the writes, so it overrides whatever state they caused through callbacks. The
        // preset counts as unmodified even where a lock kept a parameter from taking its value.
        mModified = false;
        mModifiedChanged.emit (false);
    }

    mPresetNameChanged.emit (preset.name, true);
    mPresetUuidChanged.emit (preset.uuid);
    mPresetIndexChanged.emit (index);
    if (announced) mPresetLoadEnds.emit (preset.uuid);
    return true;
}

bool QWKPresetController::loadPresetByUuid (const std::string& uuid)
{
    const auto index = indexOfUuid (toJuce (uuid));
    // An unknown uuid throws; a false return is left to mean that loadPreset had nothing to do.
    if (! index) raiseNotValid();
    return loadPreset (*index, true, true);
}

void QWKPresetController::selectPresetByUuid (const juce::String& uuid, bool modified)
{
    const auto index = indexOfUuid (uuid);
    if (! index) return;
    // Makes the preset current without touching the parameters; the modified state is taken from
    // the caller, not compared. It is set after this call and announced even if loadPreset
    // returned early.
    loadPreset (*index, false, false);
    // Copies, because a slot of the signals below may reload the lists and make the index stale.
    const auto name = mPresets[*index].name;
    const auto id = mPresets[*index].uuid;
    mModified = modified;
    mModifiedChanged.emit (modified);
    mPresetNameChanged.emit (name, false);
    mPresetUuidChanged.emit (id);
}

bool QWKPresetController::differsFromPreset (std::uint32_t parameterIndex, float normalised)
{
    if (parameterIndex == 0) return false; // Master On/Off never modifies a preset
    if (mPresets.empty()) return false;
    // With presets listed but none current there is nothing to compare with, and this throws, also
    // through updateModified. An empty list merely counts as unmodified.
    if (! mHasCurrent) raiseNotValid();

    const auto& preset = mPresets[mCurrentIndex];
    if (parameterIndex >= preset.values.size() || ! preset.values[parameterIndex].present) return false;

    // Compared as a preset stores them: at the parameter's resolution (what
    // saving writes). A value that reached the parameter by another path
    // than the file's reading (its default, a host's normalised value) may
    // differ from the stored one in the last bits of its normalised form
    // and still store alike; compared unsnapped, such a parameter made a
    // freshly opened Default preset count as modified.
    // A stored value outside the parameter's range is one the parameter
    // cannot hold (it was clamped on loading): it always differs.
    const auto& table = *mProduct.table;
    const float stored = normalisedToPlain (table, parameterIndex, preset.values[parameterIndex].normalised);
    const float a = rangeStart (table, parameterIndex), b = rangeEnd (table, parameterIndex);
    if (stored < std::min (a, b) || stored > std::max (a, b)) return true;
    // Both sides are snapped, so an exact comparison is enough. For a parameter stored in steps of
    // 0.1, 3.0000002 and 3.0 both become 3.0 and are equal, while 3.1 differs.
    return normalisedToSnappedPlain (table, parameterIndex, normalised) != snapToPrecision (table, parameterIndex, stored);
}

void QWKPresetController::updateModified (std::optional<std::uint32_t> parameterIndex, std::optional<float> normalised)
{
    bool modified = false;
    // The value passed in is judged instead of the one the host reports for that parameter, which
    // the loop below skips.
    if (parameterIndex && normalised && differsFromPreset (*parameterIndex, *normalised))
        modified = true;
    else
    {
        // One parameter back at its preset value does not settle the matter. If 3 and 7 were
        // changed and 3 is restored, 7 still makes the preset modified. The scan stops at the
        // first difference.
        const auto count = (std::uint32_t) mProduct.table->size();
        for (std::uint32_t p = 0; p < count; ++p)
        {
            if (! mProcessor.hasParameter (p)) continue;
            if (parameterIndex && *parameterIndex == p) continue;
            if (differsFromPreset (p, mProcessor.parameterValue (p)))
            {
                modified = true;
                break;
            }
        }
    }
    restorePresetModified (modified);
}

void QWKPresetController::restorePresetModified (bool modified)
{
    // Signals only a real change, unlike loadPreset and selectPresetByUuid, which announce the
    // state each time they set it.
    if (modified == mModified) return;
    mModified = modified;
    mModifiedChanged.emit (modified);
}

// ---------------------------------------------------------------------------
// Queries

std::optional<std::uint32_t> QWKPresetController::indexOfUuid (const juce::String& uuid) const
{
    // The first match wins, so with equal uuids the entry of the source read earlier is found.
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].uuid == uuid) return (std::uint32_t) i;
    return std::nullopt;
}

juce::String QWKPresetController::getPresetName (const juce::String& uuid) const
{
    const auto index = indexOfUuid (uuid);
    if (! index || mPresets[*index].name.isEmpty()) return "None";
    return mPresets[*index].name;
}

juce::String QWKPresetController::getPresetNote (const juce::String& uuid) const
{
    const auto index = indexOfUuid (uuid);
    // Unlike getPresetName, which answers "None", this throws for an unknown uuid, so callers
    // check it first, as editPreset does.
    if (! index) raiseNotValid();
    return mPresets[*index].note;
}

juce::String QWKPresetController::getLastPresetRecorded() const
{
    const auto recorded = mProcessor.lastPresetRecorded();
    return recorded.isNotEmpty() ? recorded : juce::String (mProduct.defaultUuid);
}

juce::String QWKPresetController::getLastPresetName() const
{
    // Uses the host's record as it stands, without the product's default uuid that
    // getLastPresetRecorded puts in place of an empty one. A uuid that is not listed gives an
    // empty name.
    const auto recorded = mProcessor.lastPresetRecorded();
    for (const auto& preset : mPresets)
        if (preset.uuid == recorded) return preset.name;
    return {};
}

// ---------------------------------------------------------------------------
// Edits of the user file

bool QWKPresetController::fail (std::string reason)
{
    // Returns false so that an operation can end with "return fail (...)". The text stays until
    // another failure replaces it or a successful edit clears it.
    mLastError = std::move (reason);
    return false;
}

// The common end of editing, deleting and moving. After a failure the lists in memory stay as they
// are.
bool QWKPresetController::reloadAfterEdit (bool written, const std::string& error)
{
    if (! written) return fail (error);
    mLastError.clear();
    loadPresets();
    return true;
}

namespace
{

// editUserFile tells only stop apart. With create and read alike it goes on with an empty text,
// and parseEmpty decides whether that text is parsed.
enum class WhenMissing
{
    stop,   // nothing to change: the operation ends
    create, // an empty file is made first
    read    // read as the empty text
};

} // namespace

namespace
{

// One read-modify-write of the user file under its lock. change (document)
// returns false when its target is not in the file: nothing is written then.
// Every failure is caught and described; nothing escapes.
template <typename Change>
bool editUserFile (const std::filesystem::path& file, WhenMissing whenMissing, bool parseEmpty, Change&& change,
                   std::string& error)
{
    try
    {
        if (file.empty())
        {
            error = "no home folder for the user preset file";
            return false;
        }

        // Held over reading, changing and writing, so that no other holder of the lock can write
        // in between. change therefore must not start another edit; signals and reloads belong
        // after editUserFile has returned.
        presetfiles::FileLock lock (file);

        std::error_code status;
        const bool exists = std::filesystem::exists (file, status);
        std::string text;
        if (! exists)
        {
            if (whenMissing == WhenMissing::stop)
            {
                error = "no user preset file";
                return false;
            }
        }
        else if (! presetfiles::readWholeFile (file, text))
        {
            // Never replace a file that could not be read: it may hold
            // presets this instance cannot see.
            error = "the user preset file cannot be read";
            return false;
        }

        json document;
        // An empty text that is not parsed leaves document null, which productObject turns into an
        // object.
        if (! text.empty() || parseEmpty) document = presetfiles::parseDocument (text);

        // On false the document is dropped with whatever change did to it. A message already in
        // error is kept.
        if (! change (document))
        {
            if (error.empty()) error = "the preset is not in the user preset file";
            return false;
        }

        if (! presetfiles::replaceWithText (file, presetfiles::serialise (document)))
        {
            error = "the user preset file cannot be written";
            return false;
        }
        error.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        // The throws of productObject and of the change functions also end here; they come before
        // the write, so the file is untouched then.
        error = e.what();
    }
    catch (...)
    {
        error = "unknown failure";
    }
    return false;
}

// Creates what is missing, but throws on a value of another type instead of replacing it, so that
// unexpected content is not wiped. The reference points into document.
json& productObject (json& document, const std::string& code)
{
    if (document.is_null()) document = json::object();
    if (! document.is_object()) throw std::runtime_error ("the user preset file does not hold an object");
    json& product = document[code];
    if (product.is_null()) product = json::object();
    if (! product.is_object()) throw std::runtime_error ("the product entry of the user preset file is not an object");
    return product;
}

} // namespace

// All saving ends here. plainValues holds one plain value per parameter, in table order. The
// target is the entry with the uuid, in any section, if matchUuid is set; failing that, an entry
// of the same name in the first section; failing that, a new entry at its end.
bool QWKPresetController::savePresetMatching (const juce::String& name, const juce::String& note,
                                              const juce::String& url, const juce::String& uuid,
                                              const std::vector<float>& plainValues, bool matchUuid)
{
    const auto count = mProduct.table->size();
    if (plainValues.size() != count)
        return fail ("expected " + std::to_string (count) + " values, got " + std::to_string (plainValues.size()));

    // Built from nothing and put in place of an old entry as a whole, so members not set here,
    // such as "channels", are not carried over.
    json preset = json::object();
    preset["name"] = name.toStdString();
    preset["note"] = note.toStdString();
    preset["url"] = url.toStdString();
    preset["uuid"] = uuid.toStdString();
    // The same form that readSource expects: decimal indices as keys, plain values.
    json values = json::object();
    for (std::size_t i = 0; i < count; ++i)
        values[std::to_string (i)] = (double) plainValues[i];
    preset["values"] = std::move (values);

    const std::string code = mProduct.pluginCode;
    const std::string nameText = name.toStdString();
    const std::string uuidText = uuid.toStdString();

    auto change = [&] (json& document) {
        json& product = productObject (document, code);
        json& sections = product["sections"];
        // Without a first section to save into, the default one is made; a
        // section without a title would be rejected by the next reading and
        // hide every user preset.
        if (sections.is_null() || (sections.is_array() && sections.empty()))
            sections = json::array ({ defaultSection() });
        if (! sections.is_array()) throw std::runtime_error ("\"sections\" of the user preset file is not an array");

        // Replacing and updating name their target by uuid, wherever it is.
        if (matchUuid)
            if (json* target = findByUuid (document, code, uuidText))
            {
                *target = preset;
                return true;
            }

        // Element 0 exists: an empty or missing list was replaced above, and anything but an array
        // has thrown.
        json& first = sections[0];
        if (! first.is_object())
            throw std::runtime_error ("the first section of the user preset file is not an object");
        json& presets = first["presets"];
        if (presets.is_null()) presets = json::array();
        if (! presets.is_array()) throw std::runtime_error ("\"presets\" of the first section is not an array");

        // A match replaces the whole entry, uuid included. Saving a new "Lead" where the first
        // section already has one leaves a single "Lead" with the new uuid.
        for (auto& element : presets)
            if (element.is_object())
                if (auto n = element.find ("name"); n != element.end() && *n == nameText)
                {
                    element = preset;
                    return true;
                }
        presets.push_back (preset);
        return true;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::create, false, change, error);
    if (! written) return fail (error);

    mLastError.clear();
    try
    {
        loadPresets();
        // The reload may already have made this preset current. If it is unmodified, loadPreset
        // returns early, and the signal after it still reports the unmodified state.
        if (auto index = indexOfUuid (uuid)) loadPreset (*index, true, true);
        mModifiedChanged.emit (false);
    }
    catch (const std::exception& e)
    {
        // The file holds the preset; only applying it failed (in a slot).
        return fail (std::string ("saved, but loading it failed: ") + e.what());
    }
    return true;
}

bool QWKPresetController::savePreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                      const juce::String& uuid, const std::vector<float>& plainValues)
{
    return savePresetMatching (name, note, url, uuid, plainValues, false);
}

juce::String QWKPresetController::saveNewPreset (const juce::String& name, const juce::String& note,
                                                 const juce::String& url, const std::vector<float>& plainValues)
{
    const auto uuid = juce::Uuid().toDashedString();
    // The result is also empty when the file was written but loading the preset failed; the last
    // error tells the two cases apart.
    return savePresetMatching (name, note, url, uuid, plainValues, false) ? uuid : juce::String();
}

bool QWKPresetController::replacePreset (const juce::String& uuid, const juce::String& name, const juce::String& note,
                                         const juce::String& url, const std::vector<float>& plainValues)
{
    // If no entry has the uuid, the preset is saved by name or appended instead of being refused.
    return savePresetMatching (name, note, url, uuid, plainValues, true);
}

bool QWKPresetController::updatePreset (const juce::String& uuid, const juce::String& url,
                                        const std::vector<float>& plainValues)
{
    const auto index = indexOfUuid (uuid);
    if (! index) return fail ("no preset has that uuid");
    // A copy, because savePresetMatching takes its texts by reference and still uses the uuid
    // after loadPresets has cleared mPresets.
    const Preset preset = mPresets[*index];
    if (preset.sourceKind == factorySource) return fail ("factory presets are not changed");
    return savePresetMatching (preset.name, preset.note, url, preset.uuid, plainValues, true);
}

bool QWKPresetController::editPreset (const juce::String& uuid, const juce::String& name, const juce::String& note)
{
    const auto index = indexOfUuid (uuid);
    if (! index) return fail ("no preset has that uuid");
    const auto oldName = getPresetName (uuid);
    const auto oldNote = getPresetNote (uuid);
    // Unchanged texts count as success without touching the file, for a factory preset too, as its
    // kind is tested only afterwards.
    if (name == oldName && note == oldNote)
    {
        mLastError.clear();
        return true;
    }
    if (mPresets[*index].sourceKind != userSource) return fail ("factory presets are not changed");

    // Announced before the file is touched (and outside its lock, so that a
    // slot may start an edit of its own).
    if (uuid == getLastPresetRecorded()) mPresetNameChanged.emit (name, false);

    const std::string code = mProduct.pluginCode;
    const std::string uuidText = uuid.toStdString();
    auto change = [&] (json& document) {
        json* target = findByUuid (document, code, uuidText);
        if (target == nullptr) return false;
        (*target)["name"] = name.toStdString();
        (*target)["note"] = note.toStdString();
        return true;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::read, true, change, error);
    return reloadAfterEdit (written, error);
}

bool QWKPresetController::deletePreset (std::uint32_t index)
{
    if (index >= mPresets.size()) return fail ("no preset at that index");
    // The index belongs to the list in memory, while the file may have changed since and also
    // holds presets not offered on these buses. The target is therefore looked up by uuid.
    const std::string uuidText = mPresets[index].uuid.toStdString();
    const std::string code = mProduct.pluginCode;

    auto change = [&] (json& document) {
        bool removed = false;
        forEachPresetList (document, code, [&] (json& presets) {
            const auto before = presets.size();
            json kept = json::array();
            for (auto& element : presets)
                if (! hasUuid (element, uuidText)) kept.push_back (std::move (element));
            if (kept.size() != before)
            {
                presets = std::move (kept);
                removed = true;
            }
        });
        // False makes editUserFile report that the preset is not in the file. This is how deleting
        // a preset found only in the factory file fails, as its kind is not tested here.
        return removed;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::stop, false, change, error);
    return reloadAfterEdit (written, error);
}

// position counts within the section's array in the file, including presets not offered on the
// current buses; it is not an index into mPresets.
bool QWKPresetController::movePreset (std::uint32_t index, std::uint32_t position)
{
    if (index >= mPresets.size()) return fail ("no preset at that index");
    const std::string uuidText = mPresets[index].uuid.toStdString();
    const std::string code = mProduct.pluginCode;

    auto change = [&] (json& document) {
        bool moved = false;
        forEachPresetList (document, code, [&] (json& presets) {
            for (std::size_t i = 0; i < presets.size(); ++i)
            {
                if (! hasUuid (presets[i], uuidText)) continue;
                json copy = presets[i];
                presets.erase (presets.begin() + (std::ptrdiff_t) i);
                // A position past the end puts it last.
                const auto to = std::min<std::size_t> (position, presets.size());
                // The position applies to the list without the moved preset. Moving A of [A,B,C,D]
                // to 2 first leaves [B,C,D] and then gives [B,C,A,D].
                presets.insert (presets.begin() + (std::ptrdiff_t) to, std::move (copy));
                moved = true;
                // Ends only this section's visit; an entry with the same uuid in another section
                // is moved there as well.
                return;
            }
        });
        return moved;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::stop, false, change, error);
    return reloadAfterEdit (written, error);
}

bool QWKPresetController::movePresetNextTo (std::uint32_t index, const juce::String& anchorUuid, bool after)
{
    if (index >= mPresets.size()) return fail ("no preset at that index");
    const std::string uuidText = mPresets[index].uuid.toStdString();
    const std::string anchorText = anchorUuid.toStdString();
    // The anchor is looked up again after the preset has been taken out, so it has to be a
    // different entry.
    if (uuidText == anchorText) return fail ("a preset cannot be moved next to itself");
    const std::string code = mProduct.pluginCode;

    auto change = [&] (json& document) {
        bool moved = false;
        forEachPresetList (document, code, [&] (json& presets) {
            // The walk goes on over the remaining sections, so the flag limits the move to the
            // first one that holds both.
            if (moved) return;
            auto find = [&presets] (const std::string& uuid) {
                for (std::size_t i = 0; i < presets.size(); ++i)
                    if (hasUuid (presets[i], uuid)) return std::optional<std::size_t> (i);
                return std::optional<std::size_t>();
            };
            const auto from = find (uuidText);
            // Both must be in this section: moves never cross sections.
            if (! from || ! find (anchorText)) return;
            json copy = presets[*from];
            presets.erase (presets.begin() + (std::ptrdiff_t) *from);
            // Looked up again because the removal may have shifted the anchor. Moving A after C in
            // [A,B,C] leaves [B,C] with C at 1, so A goes to 2 and the result is [B,C,A]. The
            // anchor is certain to be found: it was there above and only the other entry was
            // removed.
            const auto to = *find (anchorText) + (after ? 1u : 0u);
            presets.insert (presets.begin() + (std::ptrdiff_t) to, std::move (copy));
            moved = true;
        });
        return moved;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::stop, false, change, error);
    return reloadAfterEdit (written, error);
}

bool QWKPresetController::setFavorite (std::uint32_t index)
{
    if (index >= mPresets.size()) return fail ("no preset at that index");
    if (index == mDefaultIndex)
    {
        mLastError.clear();
        return true;
    }

    mDefaultIndex = index;
    // Taken before the reload below, after which the index may mean another preset.
    const std::string uuidText = mPresets[index].uuid.toStdString();
    const std::string code = mProduct.pluginCode;

    auto change = [&] (json& document) {
        // The choice is stored in the user file even when the favourite is a factory preset; the
        // product entry is created if needed.
        productObject (document, code)["favorite"] = uuidText;
        return true;
    };

    std::string error;
    const bool written = editUserFile (userFile(), WhenMissing::create, false, change, error);
    // The re-reading also restores the default when the write failed.
    loadPresets();
    if (! written) return fail (error);
    mLastError.clear();
    // Sent after the reload, so that a slot finds the lists already rebuilt.
    mDefaultPresetChanged.emit();
    return true;
}
