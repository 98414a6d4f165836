#include "params/ParameterConversions.h"
#include "params/ParameterText.h"
#include "tests/params/OwnedParameterTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Rows of our own for the text rules that the products' tables leave unused:
// a single choice label, decimals that follow the fine step, an empty
// special label, a frequency without the kHz rule.
struct TextTable : params_test::OwnedParameterTable
{
    enum Row : unsigned
    {
        singleSwitch, // one label on an indexed control
        singleLabel,  // one label on another control
        fineDecimals, // decimals from the fine step (1/100, ten times finer below 10)
        emptySpecial, // a special value whose label is empty
        plainHertz,   // a frequency without the kHz rule
    };

    TextTable()
    {
        auto add = [this] (float min, float max, StepSize fine) -> ParameterDescriptor& {
            auto& row = addRow (min, max, fine);
            row.format = "%0.1f";
            return row;
        };
        auto& s = add (0, 1, { 1, 1 });
        s.choiceLabels = { "Bypass" };
        s.widgetKind = WidgetKind::indexedButton;
        add (0, 1, { 1, 1 }).choiceLabels = { "Bypass" };
        auto& f = add (-5, 5, { 1, 100 });
        f.displayRule = 7;
        f.finerBelowTen = true;
        infos.back().finerBelowTen = true;
        auto& e = add (0, 10, { 1, 10 });
        e.specialValues = { { 5.0f, "" }, { 5.0f, "five" } };
        e.unit = "u";
        auto& h = add (20, 20000, { 1, 1 });
        h.valueKind = ValueKind::frequency;
        h.format = "%1.0f";
        h.unit = "Hz";
        finish ("text");
    }
};

TEST (ParameterText, RulesTheProductsLeaveUnused)
{
    static const TextTable t;
    const auto& v = t.view;

    // An indexed control's single label reads On/Off in host texts only.
    EXPECT_EQ (valueToText (v, TextTable::singleSwitch, false, 0, true, 1.0f).text, "On");
    EXPECT_EQ (valueToText (v, TextTable::singleSwitch, false, 0, true, 0.0f).text, "Off");
    EXPECT_EQ (valueToText (v, TextTable::singleSwitch, true, 0, true, 1.0f).text, "Bypass");
    EXPECT_EQ (valueToText (v, TextTable::singleLabel, false, 0, true, 1.0f).text, "Bypass");

    // Three decimals: log10 of the denominator 100 times 10 (finer below ten,
    // the range start below ten in magnitude), whatever the value.
    EXPECT_EQ (valueToText (v, TextTable::fineDecimals, false, 0, true, 2.5f).text, "2.500");
    EXPECT_EQ (valueToText (v, TextTable::fineDecimals, false, 0, true, -5.0f).text, "-5.000");

    // The first matching special value has an empty label: the number shows,
    // with its unit.
    const auto five = valueToText (v, TextTable::emptySpecial, false, 0, true, 5.0f);
    EXPECT_EQ (five.text, "5.0");
    EXPECT_FALSE (five.isSpecial);
    EXPECT_EQ (unitLabel (v, TextTable::emptySpecial, true, 5.0f), "u");

    // Without the kHz rule a frequency stays in hertz.
    EXPECT_EQ (getText (v, TextTable::plainHertz, plainToNormalised (v, TextTable::plainHertz, 12345.0f)), "12345 Hz");
    EXPECT_EQ (getValueForText (v, TextTable::plainHertz, "12.3 kHz"),
               plainToNormalised (v, TextTable::plainHertz, 12300.0f));
}

} // namespace
