/*
 * Answers lookups on a product's layout data without changing it. Lists come back as new copies,
 * but a toolbar rectangle is a reference into the layout and lasts only as long as it. An unknown
 * toolbar group or unusable file name throws, while an out-of-range filter index is just dropped.
 */
#include "params/ProductLayout.h"

#include "platform/paths/SupportFolder.h"

#include <algorithm>

namespace
{
constexpr std::string_view kSupportFolder = "/Library/Application Support/";
// English: the language every product offers.
constexpr std::int32_t kEnglish = 0;
} // namespace

const DescriptorRect& ProductLayout::toolbarBounds (std::int32_t group) const
{
    switch (group)
    {
        case taskButtonColumn: return sidebarBounds;
        case mainToolbar: return mainToolbarBounds;
        case bannerToolbar: return bannerToolbarBounds;
        case sizeToolbar: return sizeToolbarBounds;
        default: break;
    }
    throw std::out_of_range ("map::at:  key not found");
}

std::vector<TaskButtonSpec> taskButtonsOfGroup (const TaskButtonTable& table, std::int32_t group)
{
    std::vector<TaskButtonSpec> buttons;
    // The map iterates in key order, so buttons come out by ascending key; an unused group gives
    // an empty vector.
    for (const auto& [id, entry] : table)
        if (entry.group == group) buttons.push_back (entry);
    return buttons;
}

FilterControlGroups filterControlGroupLists (const FilterControlGroups& groups, std::size_t parameterCount)
{
    FilterControlGroups lists;
    for (const auto& [group, indices] : groups)
    {
        // Creates the group before its indices are tested, so it survives when none pass: with 10
        // parameters, {3, 10, -1} becomes {3} and {10} becomes {}.
        auto& list = lists[group];
        for (const auto index : indices)
            if (index >= 0 && (std::size_t) index < parameterCount) list.push_back (index);
    }
    return lists;
}

std::int32_t effectiveLanguage (const ProductLayout& layout, std::int32_t preferred)
{
    const auto& offered = layout.availableLanguages;
    // English is returned even when the offered list is empty or lacks it.
    return std::find (offered.begin(), offered.end(), preferred) != offered.end() ? preferred : kEnglish;
}

std::filesystem::path installedFilePath (std::string_view platformName, const std::filesystem::path& supportRoot)
{
    if (! platformName.starts_with (kSupportFolder))
        throw std::invalid_argument ("not a support-folder file: " + std::string (platformName));

    const std::filesystem::path below =
        std::filesystem::path (platformName.substr (kSupportFolder.size())).lexically_normal();
    // Tested after normalising, so "a/../../b" is seen as "../b" and refused. An absolute rest,
    // left by a doubled slash, would replace supportRoot in the join below.
    if (below.empty() || below.is_absolute() || *below.begin() == "..")
        throw std::invalid_argument ("not a support-folder file: " + std::string (platformName));
    return supportRoot / below;
}

std::filesystem::path installedFilePath (std::string_view platformName)
{
    return installedFilePath (platformName, supportfolder::supportFolder());
}
