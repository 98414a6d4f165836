/*
 * Translates between JUCE channel sets and the integer layout codes the plug-in uses, and decides
 * which bus layouts a host may choose. One table, built on first use and read-only afterwards, is
 * the shared ground: a set's row position is its code, so lookups in both directions and the bus
 * check agree by construction. The bus check works on codes and refuses whatever the table does
 * not hold. The translation of single speaker types at the end is independent of the table.
 */
#include "plugin/QWKChannelLayouts.h"

#include "dsp/loudness/MRVChannelPositions.h"

#include <array>
#include <initializer_list>

namespace juce
{

namespace
{

using CT = AudioChannelSet::ChannelType;

// The channel types of each code, in code order.
const std::array<AudioChannelSet, numChannelSets>& layoutTable()
{
    // Built once, at the first call; C++ makes the initialisation of a local static thread-safe,
    // and the reference handed out stays valid until the program ends.
    static const auto table = [] {
        // A JUCE channel set records which types are present, not the order they were added in, so
        // the order inside a row has no effect on comparisons. Only the choice of types counts.
        auto make = [] (std::initializer_list<CT> types) {
            AudioChannelSet set;
            for (auto type : types)
                set.addChannel (type);
            return set;
        };
        // Ls/Rs and Lss/Rss are different types to JUCE. The 5.x and 6.x rows and the SDDS ones
        // use the first pair, the other 7.x and the 9.x rows the side pair together with Lsr/Rsr;
        // swapping them would stop a host's set from matching.
        constexpr CT L = AudioChannelSet::left, R = AudioChannelSet::right, C = AudioChannelSet::centre,
                     Lfe = AudioChannelSet::LFE, Ls = AudioChannelSet::leftSurround,
                     Rs = AudioChannelSet::rightSurround, Lc = AudioChannelSet::leftCentre,
                     Rc = AudioChannelSet::rightCentre, Cs = AudioChannelSet::centreSurround,
                     Lss = AudioChannelSet::leftSurroundSide, Rss = AudioChannelSet::rightSurroundSide,
                     Tfl = AudioChannelSet::topFrontLeft, Tfr = AudioChannelSet::topFrontRight,
                     Trl = AudioChannelSet::topRearLeft, Trr = AudioChannelSet::topRearRight,
                     Lsr = AudioChannelSet::leftSurroundRear, Rsr = AudioChannelSet::rightSurroundRear,
                     Wl = AudioChannelSet::wideLeft, Wr = AudioChannelSet::wideRight,
                     Tsl = AudioChannelSet::topSideLeft, Tsr = AudioChannelSet::topSideRight;
        // Row position is the code: mono is 0, stereo 1, 5.1 is 6, 7.1 is 16 and 7.1 SDDS 17.
        // Inserting or moving a row renumbers those after it. A row too many does not compile, but
        // a missing one does: std::array fills the end with empty sets.
        return std::array<AudioChannelSet, numChannelSets> {
            make ({ C }),                                                                      // mono
            make ({ L, R }),                                                                   // stereo
            make ({ L, R, C }),                                                                // LCR
            make ({ L, R, C, Cs }),                                                            // LCRS
            make ({ L, R, Ls, Rs }),                                                           // quadraphonic
            make ({ L, R, C, Ls, Rs }),                                                        // 5.0
            make ({ L, R, C, Lfe, Ls, Rs }),                                                   // 5.1
            make ({ L, R, C, Lfe, Ls, Rs, Tsl, Tsr }),                                         // 5.1.2
            make ({ L, R, C, Lfe, Ls, Rs, Tfl, Tfr, Trl, Trr }),                               // 5.1.4
            make ({ L, R, C, Ls, Rs, Cs }),                                                    // 6.0
            make ({ L, R, C, Lfe, Ls, Rs, Cs }),                                               // 6.1
            make ({ L, R, C, Lss, Rss, Lsr, Rsr }),                                            // 7.0
            make ({ L, R, C, Ls, Rs, Lc, Rc }),                                                // 7.0 SDDS
            make ({ L, R, C, Lss, Rss, Lsr, Rsr, Tsl, Tsr }),                                  // 7.0.2
            make ({ L, R, C, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr }),                        // 7.0.4
            make ({ L, R, C, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Tsl, Tsr }),              // 7.0.6
            make ({ L, R, C, Lfe, Lss, Rss, Lsr, Rsr }),                                       // 7.1
            make ({ L, R, C, Lfe, Ls, Rs, Lc, Rc }),                                           // 7.1 SDDS
            make ({ L, R, C, Lfe, Lss, Rss, Lsr, Rsr, Tsl, Tsr }),                             // 7.1.2
            make ({ L, R, C, Lfe, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr }),                   // 7.1.4
            make ({ L, R, C, Lfe, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Tsl, Tsr }),         // 7.1.6
            make ({ L, R, C, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr }),                // 9.0.4
            make ({ L, R, C, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr, Tsl, Tsr }),      // 9.0.6
            make ({ L, R, C, Lfe, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr }),           // 9.1.4
            make ({ L, R, C, Lfe, Lss, Rss, Tfl, Tfr, Trl, Trr, Lsr, Rsr, Wl, Wr, Tsl, Tsr }), // 9.1.6
        };
    }();
    return table;
}

int countOf (int index) { return channelCountOf ((QWChannelSet) index); }

// Refuses a set without channels and one made of numbered channels that have no speaker position.
bool isUsable (const AudioChannelSet& set) { return ! set.isDisabled() && ! set.isDiscreteLayout(); }

} // namespace

// Linear search for an exact match of speaker types, giving -1 when there is none. An equal
// channel count is not enough: LCRS and quadraphonic both have four channels but yield 3 and 4.
int channelSetIndexOf (const AudioChannelSet& set)
{
    const auto& table = layoutTable();
    for (int i = 0; i < numChannelSets; ++i)
        if (table[(std::size_t) i] == set) return i;
    return -1;
}

AudioChannelSet channelSetFromIndex (int index)
{
    // A code outside the table, such as the -1 of a failed search, becomes the disabled set, so
    // callers need no range check of their own.
    if (index < 0 || index >= numChannelSets) return AudioChannelSet::disabled();
    return layoutTable()[(std::size_t) index];
}

std::pair<int, int> defaultChannelSetPair()
{
    // The widest supported pair of at most stereo: the rule is kept as a
    // rule (rather than the constant it yields) so that the default follows
    // the layout table.
    std::pair<int, int> best { -1, -1 };
    // Input and output get the same code, since the bus check accepts no other pairing. The start
    // value means channelCountOf is also called with -1 and has to accept it.
    for (int i = 0; i < numChannelSets; ++i)
    {
        const std::pair<int, int> candidate { i, i };
        const bool wider =
            countOf (candidate.first) + countOf (candidate.second) > countOf (best.first) + countOf (best.second);
        // The limit is on the code, not the channel count: 0 and 1 are mono and stereo only while
        // these rows come first. Mono gives 1 + 1 = 2, stereo 2 + 2 = 4, so the result is { 1, 1
        // }; code 2 and up are wider but never taken.
        if (wider && candidate.first < 2 && candidate.second < 2) best = candidate;
    }
    return best;
}

bool isBusesLayoutSupported (const AudioProcessor::BusesLayout& layout)
{
    // A bus the layout does not list reads as disabled, so the checks below need no separate case
    // for short bus arrays.
    const auto busOrEmpty = [] (const Array<AudioChannelSet>& buses, int index) {
        return index < buses.size() ? buses.getReference (index) : AudioChannelSet::disabled();
    };

    const auto mainIn = busOrEmpty (layout.inputBuses, 0);
    const auto mainOut = busOrEmpty (layout.outputBuses, 0);
    const auto sidechain = busOrEmpty (layout.inputBuses, 1);

    // The sidechain either equals the main input or is mono: with a stereo main input, stereo and
    // mono pass and 5.1 fails. A disabled sidechain beside an enabled main input fails here too,
    // as it is neither.
    if (sidechain != mainIn && channelSetIndexOf (sidechain) != (int) QWChannelSet::mono) return false;

    // Testing for a negative code first matters: two unknown sets both give -1 and would otherwise
    // count as equal. Mono in with stereo out fails as 0 against 1, so the main buses never change
    // the channel count.
    const int in = channelSetIndexOf (mainIn);
    if (in < 0 || in != channelSetIndexOf (mainOut)) return false;

    return isUsable (mainIn) && isUsable (mainOut);
}

// Maps by explicit cases rather than by casting, so the codes do not depend on the numeric values
// of JUCE's enum.
int channelTypeCodeOf (AudioChannelSet::ChannelType type)
{
    namespace T = MRVChannelType;
    switch (type)
    {
        case AudioChannelSet::left: return T::left;
        case AudioChannelSet::right: return T::right;
        case AudioChannelSet::centre: return T::centre;
        case AudioChannelSet::LFE: return T::lfe;
        case AudioChannelSet::leftSurround: return T::leftSurround;
        case AudioChannelSet::rightSurround: return T::rightSurround;
        case AudioChannelSet::leftCentre: return T::leftCentre;
        case AudioChannelSet::rightCentre: return T::rightCentre;
        case AudioChannelSet::centreSurround: return T::centreSurround;
        case AudioChannelSet::leftSurroundSide: return T::leftSurroundSide;
        case AudioChannelSet::rightSurroundSide: return T::rightSurroundSide;
        case AudioChannelSet::topMiddle: return T::topMiddle;
        case AudioChannelSet::topFrontLeft: return T::topFrontLeft;
        case AudioChannelSet::topFrontCentre: return T::topFrontCentre;
        case AudioChannelSet::topFrontRight: return T::topFrontRight;
        case AudioChannelSet::topRearLeft: return T::topRearLeft;
        case AudioChannelSet::topRearCentre: return T::topRearCentre;
        case AudioChannelSet::topRearRight: return T::topRearRight;
        case AudioChannelSet::LFE2: return T::lfe2;
        case AudioChannelSet::leftSurroundRear: return T::leftSurroundRear;
        case AudioChannelSet::rightSurroundRear: return T::rightSurroundRear;
        case AudioChannelSet::wideLeft: return T::wideLeft;
        case AudioChannelSet::wideRight: return T::wideRight;
        case AudioChannelSet::topSideLeft: return T::topSideLeft;
        case AudioChannelSet::topSideRight: return T::topSideRight;
        // The four first-order ambisonic channels are numbered in the order W, X, Y, Z, which in
        // ACN terms is 0, 3, 1, 2. Sorting the results by ACN number would swap the axes.
        case AudioChannelSet::ambisonicACN0: return 26;
        case AudioChannelSet::ambisonicACN3: return 27;
        case AudioChannelSet::ambisonicACN1: return 28;
        case AudioChannelSet::ambisonicACN2: return 29;
        // Types without a case, discrete channels among them, end up here, so the function has an
        // answer for whatever a host's set contains.
        default: return T::unknown;
    }
}

} // namespace juce
