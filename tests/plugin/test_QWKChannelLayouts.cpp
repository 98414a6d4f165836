/*
 * Checks the numbered channel layouts in both directions, from code to JUCE channel set and back,
 * along with the bus-layout rule and the DSP type codes that depend on them. The table
 * expectedTypes is the reference: a row's position is the layout code, and its numbers are
 * compared with what the plugin's functions return. Small helpers turn sets into sorted numbers,
 * numbers into sets, and lists of sets into bus layouts. The later tests take their layouts from
 * channelSetFromIndex, so they rely on the first test having tied each code to its channel types.
 */
#include "plugin/QWKChannelLayouts.h"

#include "dsp/loudness/MRVChannelPositions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace
{

using juce::AudioChannelSet;

// The JUCE channel-type numbers of each layout code, transcribed as numbers
// (1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs, 7 Lc, 8 Rc, 9 Cs, 10 Lss, 11 Rss,
// 13 Tfl, 15 Tfr, 16 Trl, 18 Trr, 20 Lsr, 21 Rsr, 22 Wl, 23 Wr, 28 Tsl,
// 29 Tsr), so that a wrong enumerator in the code does not go unnoticed.
const std::vector<std::vector<int>> expectedTypes = {
    { 3 },                                                          // 0 mono
    { 1, 2 },                                                       // 1 stereo
    { 1, 2, 3 },                                                    // 2 LCR
    { 1, 2, 3, 9 },                                                 // 3 LCRS
    { 1, 2, 5, 6 },                                                 // 4 quadraphonic
    { 1, 2, 3, 5, 6 },                                              // 5 5.0
    { 1, 2, 3, 4, 5, 6 },                                           // 6 5.1
    { 1, 2, 3, 4, 5, 6, 28, 29 },                                   // 7 5.1.2
    { 1, 2, 3, 4, 5, 6, 13, 15, 16, 18 },                           // 8 5.1.4
    { 1, 2, 3, 5, 6, 9 },                                           // 9 6.0
    { 1, 2, 3, 4, 5, 6, 9 },                                        // 10 6.1
    { 1, 2, 3, 10, 11, 20, 21 },                                    // 11 7.0
    { 1, 2, 3, 5, 6, 7, 8 },                                        // 12 7.0 SDDS
    { 1, 2, 3, 10, 11, 20, 21, 28, 29 },                            // 13 7.0.2
    { 1, 2, 3, 10, 11, 13, 15, 16, 18, 20, 21 },                    // 14 7.0.4
    { 1, 2, 3, 10, 11, 13, 15, 16, 18, 20, 21, 28, 29 },            // 15 7.0.6
    { 1, 2, 3, 4, 10, 11, 20, 21 },                                 // 16 7.1
    { 1, 2, 3, 4, 5, 6, 7, 8 },                                     // 17 7.1 SDDS
    { 1, 2, 3, 4, 10, 11, 20, 21, 28, 29 },                         // 18 7.1.2
    { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21 },                 // 19 7.1.4
    { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 28, 29 },         // 20 7.1.6
    { 1, 2, 3, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23 },            // 21 9.0.4
    { 1, 2, 3, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23, 28, 29 },    // 22 9.0.6
    { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23 },         // 23 9.1.4
    { 1, 2, 3, 4, 10, 11, 13, 15, 16, 18, 20, 21, 22, 23, 28, 29 }, // 24 9.1.6
};

// Returns the set's channel types as ascending numbers, the order in which the rows of
// expectedTypes are written, so that the two can be compared directly as vectors.
std::vector<int> typesOf (const AudioChannelSet& set)
{
    std::vector<int> types;
    for (auto type : set.getChannelTypes())
        types.push_back ((int) type);
    // Sorted here so that the comparison does not depend on the order in which JUCE lists the
    // types.
    std::sort (types.begin(), types.end());
    return types;
}

// Builds a set by adding the channel types one at a time, from the last to the first if reversed
// is set. The list is taken by value, so reversing it leaves the caller's table row as it was.
AudioChannelSet setOf (std::vector<int> types, bool reversed = false)
{
    if (reversed) std::reverse (types.begin(), types.end());
    AudioChannelSet set;
    for (int t : types)
        set.addChannel ((AudioChannelSet::ChannelType) t);
    return set;
}

// Runs each code through both directions: the set made from the code must hold exactly the types
// of its row, and a set built from that row must be recognised as the same code.
TEST (ChannelLayouts, EveryCodeIsItsSetOfChannelTypes)
{
    // This must stop the test on failure, because the loop below uses every code up to
    // numChannelSets as an index into the table; with fewer rows it would read past the end.
    ASSERT_EQ ((int) expectedTypes.size(), numChannelSets);
    for (int code = 0; code < numChannelSets; ++code)
    {
        const auto& expected = expectedTypes[(std::size_t) code];
        const auto set = juce::channelSetFromIndex (code);
        EXPECT_EQ (typesOf (set), expected) << code;
        // The channel count comes from a separate function, so it is compared with the size of the
        // set as well. Code 8 (5.1.4), for example, has ten types in its row and must count ten
        // channels.
        EXPECT_EQ (set.size(), channelCountOf ((QWChannelSet) code)) << code;
        // Recognised from the set of types, whatever order they were added in.
        EXPECT_EQ (juce::channelSetIndexOf (setOf (expected)), code);
        // For code 2 the types are added as 3, 2, 1 here and as 1, 2, 3 above; both must give 2.
        EXPECT_EQ (juce::channelSetIndexOf (setOf (expected, true)), code);
    }
}

// Compares the codes with the layouts JUCE itself names, which checks the table's meaning
// independently of the typed numbers, then tries sets and codes that have no counterpart.
TEST (ChannelLayouts, JuceNamedLayoutsAndOthers)
{
    struct Case
    {
        const char* what;
        AudioChannelSet set;
        // The expected layout code, or -1 for a set that is none of the numbered layouts.
        int code;
    };
    // The rows with -1 show that a set must match exactly. Two discrete channels are as many as
    // stereo but of other types, left alone is only a part of stereo, and stereo with LFE has one
    // type too many.
    const Case cases[] = {
        { "mono", AudioChannelSet::mono(), 0 },
        { "stereo", AudioChannelSet::stereo(), 1 },
        { "LCR", AudioChannelSet::createLCR(), 2 },
        { "LCRS", AudioChannelSet::createLCRS(), 3 },
        { "quadraphonic", AudioChannelSet::quadraphonic(), 4 },
        { "5.0", AudioChannelSet::create5point0(), 5 },
        { "5.1", AudioChannelSet::create5point1(), 6 },
        { "6.0", AudioChannelSet::create6point0(), 9 },
        { "6.1", AudioChannelSet::create6point1(), 10 },
        { "7.0", AudioChannelSet::create7point0(), 11 },
        { "7.0 SDDS", AudioChannelSet::create7point0SDDS(), 12 },
        { "7.1", AudioChannelSet::create7point1(), 16 },
        { "7.1 SDDS", AudioChannelSet::create7point1SDDS(), 17 },
        { "7.1.2", AudioChannelSet::create7point1point2(), 18 },
        { "7.1.4", AudioChannelSet::create7point1point4(), 19 },
        { "discrete 2", AudioChannelSet::discreteChannels (2), -1 },
        { "discrete 1", AudioChannelSet::discreteChannels (1), -1 },
        { "disabled", AudioChannelSet::disabled(), -1 },
        { "first-order ambisonic", AudioChannelSet::ambisonic (1), -1 },
        { "stereo with LFE", setOf ({ 1, 2, 4 }), -1 },
        { "left alone", setOf ({ 1 }), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::channelSetIndexOf (c.set), c.code) << c.what;

    // Codes run from 0 to 24, so -1 and 25 lie just outside either end. Such a code gives the
    // disabled set, and -1 is also what channelSetIndexOf returns for an unknown set.
    for (int outside : { -1, 25, 100, INT_MIN, INT_MAX })
        EXPECT_TRUE (juce::channelSetFromIndex (outside).isDisabled()) << outside;
}

// Code 1 is the stereo row of expectedTypes.
TEST (ChannelLayouts, DefaultIsStereoInAndOut) { EXPECT_EQ (juce::defaultChannelSetPair(), std::make_pair (1, 1)); }

// Adds the buses in the order given, which matters because the position gives a bus its role: the
// first input is the main one and the second the side chain. An empty list leaves that direction
// without any bus.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<AudioChannelSet> inputs, std::vector<AudioChannelSet> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs)
        layout.inputBuses.add (s);
    for (auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}

// Tries each layout as input and output with the two side chains allowed for it, its own layout
// and mono. For code 0 these are the same.
TEST (ChannelLayouts, EverySupportedLayoutIsAcceptedWithItselfOrAMonoSidechain)
{
    for (int code = 0; code < numChannelSets; ++code)
    {
        const auto set = juce::channelSetFromIndex (code);
        EXPECT_TRUE (juce::isBusesLayoutSupported (layoutOf ({ set, set }, { set }))) << code;
        EXPECT_TRUE (juce::isBusesLayoutSupported (layoutOf ({ set, AudioChannelSet::mono() }, { set }))) << code;
        // Buses past the side chain are not examined.
        EXPECT_TRUE (juce::isBusesLayoutSupported (
            layoutOf ({ set, set, AudioChannelSet::discreteChannels (3) }, { set, AudioChannelSet::disabled() })))
            << code;
        // Input and output must be the same layout.
        const auto other = juce::channelSetFromIndex ((code + 1) % numChannelSets);
        // The next code serves as the differing output, and the remainder wraps 24 round to 0. The
        // side chain still equals the input, so the output is the only reason for a refusal.
        EXPECT_FALSE (juce::isBusesLayoutSupported (layoutOf ({ set, set }, { other }))) << code;
    }
}

// Changes one thing at a time around the accepted arrangement; the first three rows are accepted
// ones, for contrast with the refusals.
TEST (ChannelLayouts, RefusedLayouts)
{
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    const auto s714 = AudioChannelSet::create7point1point4();
    const auto none = AudioChannelSet::disabled();
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // Equal buses are not enough: the discrete, ambisonic and disabled rows match throughout, yet
    // are refused because their sets have no layout code. The discrete 12-channel side chain has
    // as many channels as 7.1.4 and is still refused, so the count does not decide either. The
    // rows with missing buses require an answer of false when there is no side chain or output to
    // look at.
    const Case cases[] = {
        { "stereo, stereo, stereo", layoutOf ({ stereo, stereo }, { stereo }), true },
        { "stereo, stereo, mono side chain", layoutOf ({ stereo, mono }, { stereo }), true },
        { "7.1.4 everywhere", layoutOf ({ s714, s714 }, { s714 }), true },
        { "5.1 side chain", layoutOf ({ stereo, AudioChannelSet::create5point1() }, { stereo }), false },
        { "side chain disabled", layoutOf ({ stereo, none }, { stereo }), false },
        { "no side-chain bus", layoutOf ({ stereo }, { stereo }), false },
        { "mono in, stereo out", layoutOf ({ mono, mono }, { stereo }), false },
        { "7.1.4 with a discrete 12-channel side chain",
          layoutOf ({ s714, AudioChannelSet::discreteChannels (12) }, { s714 }), false },
        { "discrete main buses",
          layoutOf ({ AudioChannelSet::discreteChannels (2), AudioChannelSet::discreteChannels (2) },
                    { AudioChannelSet::discreteChannels (2) }),
          false },
        { "everything disabled", layoutOf ({ none, none }, { none }), false },
        { "no buses at all", layoutOf ({}, {}), false },
        { "no output bus", layoutOf ({ stereo, stereo }, {}), false },
        { "unsupported but equal",
          layoutOf ({ AudioChannelSet::ambisonic (1), AudioChannelSet::ambisonic (1) },
                    { AudioChannelSet::ambisonic (1) }),
          false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

// Every channel of every accepted layout reaches the DSP as a type whose
// loudspeaker position it knows, and no two types of a layout share a code.
TEST (ChannelLayouts, EveryChannelHasAPositionedTypeCode)
{
    for (int code = 0; code < numChannelSets; ++code)
    {
        const auto set = juce::channelSetFromIndex (code);
        // Adds the layout's name to any failure in this pass of the loop, since the checks below
        // name at most the channel.
        SCOPED_TRACE (set.getDescription().toStdString());
        // Collected anew for each layout, because different layouts may well contain the same
        // channel type.
        std::vector<int> codes;
        for (auto type : set.getChannelTypes())
        {
            const int c = juce::channelTypeCodeOf (type);
            // A null pointer means that the DSP has no position for this code.
            EXPECT_NE (nullptr, channelPositionOf (c)) << juce::AudioChannelSet::getChannelTypeName (type);
            codes.push_back (c);
        }
        std::sort (codes.begin(), codes.end());
        // After sorting, equal codes stand next to each other, so finding no equal neighbours
        // proves that all codes of the layout differ.
        EXPECT_EQ (codes.end(), std::adjacent_find (codes.begin(), codes.end()));
    }
}

} // namespace
