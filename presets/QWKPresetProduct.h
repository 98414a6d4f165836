#pragma once

// What the preset store and the state URL need to know of a product besides
// its parameter table: the keys it files its presets under, the uuid of its
// factory default preset, and the web address and version its state URLs
// carry.

#include "core/version/OstrelVersion.h"
#include "params/ParameterTable.h"

struct QWKPresetProduct
{
    const ParameterTable* table = nullptr;
    // The product object's key in a preset file (the plug-in code).
    const char* pluginCode = "";
    // The older key of the same object, migrated on reading.
    const char* productNumber = "";
    // The factory default preset, used while no preset was recorded.
    const char* defaultUuid = "";
    // Start of every state URL: the product page, without a trailing "/".
    const char* webAddress = "";
    const char* version = ostrel::versionText;
    // The product's name as its windows and forms show it.
    const char* displayName = "";
    // The factory default preset's name in the factory file: also the name
    // of the one program hosts list.
    const char* defaultName = "";

    std::size_t parameterCount() const noexcept { return table != nullptr ? table->size() : 0; }
};

namespace presetproducts
{

// The constants of each product; the caller supplies the product's table.
inline QWKPresetProduct compressor (const ParameterTable& table)
{
    return { &table,
             "OST1",
             "0066",
             "749aec3b-d3b3-4986-9a7f-38ed25851747",
             "https://www.morvane.com/ostrel",
             ostrel::versionText,
             "Ostrel",
             "Default" };
}

inline QWKPresetProduct softClipper (const ParameterTable& table)
{
    return { &table,
             "OSS1",
             "0067",
             "96c79f01-3e46-4cae-b5b6-cebc571b86d1",
             "https://www.morvane.com/ostrel-soft-clip",
             ostrel::versionText,
             "Ostrel Soft Clip",
             "Default" };
}

} // namespace presetproducts
