#include "params/QWChannelSet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace
{

// Channels of a layout from its conventional name: the sum of the digits of
// "main.lfe.height" names; the letters of LCR/LCRS; SDDS variants are the
// plain 7.x layouts with other speaker positions.
int channelsFromName (const std::string& name)
{
    if (name == "mono") return 1;
    if (name == "stereo") return 2;
    if (name == "quadraphonic") return 4;
    if (name == "LCR" || name == "LCRS") return (int) name.size();
    int sum = 0;
    for (char c : name.substr (0, name.find (' ')))
        if (std::isdigit ((unsigned char) c)) sum += c - '0';
    return sum;
}

TEST (QWChannelSet, EveryLayoutHasTheChannelCountOfItsName)
{
    const char* names[] = { "mono",  "stereo", "LCR",   "LCRS",     "quadraphonic", "5.0",      "5.1",
                            "5.1.2", "5.1.4",  "6.0",   "6.1",      "7.0",          "7.0 SDDS", "7.0.2",
                            "7.0.4", "7.0.6",  "7.1",   "7.1 SDDS", "7.1.2",        "7.1.4",    "7.1.6",
                            "9.0.4", "9.0.6",  "9.1.4", "9.1.6" };
    static_assert (std::size (names) == numChannelSets);

    for (int code = 0; code < numChannelSets; ++code)
    {
        SCOPED_TRACE (names[code]);
        EXPECT_EQ (channelCountOf (static_cast<QWChannelSet> (code)), channelsFromName (names[code]));
    }
    EXPECT_EQ (channelCountOf (QWChannelSet::none), -1);
    EXPECT_EQ (channelSetChannelCounts().size(), 26u);
}

TEST (QWChannelSet, CodeOutsideTheTableThrows)
{
    EXPECT_THROW (channelCountOf (static_cast<QWChannelSet> (25)), std::out_of_range);
    EXPECT_THROW (channelCountOf (static_cast<QWChannelSet> (-2)), std::out_of_range);
}

} // namespace
