#!/usr/bin/env python3
"""The parameter-table generator refuses data files it cannot turn into
complete tables: every member of every row must come from exactly one place.

Usage: test_generate_parameter_table.py <path of generate_parameter_table.py>
"""

import importlib.util
import sys
import textwrap
import tomllib
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else "params/generate_parameter_table.py"
spec = importlib.util.spec_from_file_location("generator", GENERATOR)
generator = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generator)

# A two-row table that gives every member once; the tests break it.
VALID = textwrap.dedent(
    """
    product = "test"
    count = 2

    [defaults]
    versionHint = 1
    linkedParameters = []
    dspLinkTargets = []
    linkFloorIndex = -1
    linkCeilingIndex = -1
    linkFactor = -1
    hatchRect = [0, 0, 0, 0]
    useHatchRect = false
    holeRects = []
    inverted = false
    suppressPainterFlag = false
    passThroughA = 0
    passThroughB = 0
    passThroughC = 0
    disableMode = 0
    allowedConfigurations = {}
    choiceValues = []
    entryPatterns = []
    spareRecords = []
    momentary = 0
    tapScale = 0
    finerBelowTen = false
    sketchId = -1
    choiceRects = []
    choiceLabels = []
    longLabels = []
    localizedChoiceLabels = {}
    specialValues = []
    excludedValues = []
    shownByChoice = []
    hiddenByChoice = []
    disabledByValue = {}
    sketchesDisabledByValue = {}
    switchLinks = {}
    sourceSwitch = 0
    isValueSource = false
    sourceTargets = []
    followSource = 0
    isFollower = false
    followSwitch = 0
    followInverted = 0
    layoutAvailability = []
    detents = []
    scaleMarks = []
    tags = []
    markerInsets = [1, 1, 1, 1]
    magnitudeSteps = false
    unscaledFineStep = false
    snapDivisions = -1
    subUnitSteps = false
    powerOfTwoSteps = false
    subUnitStepsAlt = false
    curve = { family = "linear" }

    [main]
    columns = ["index", "shortCode", "name", "minValue", "maxValue", "defaultValue", "unit", "format", "valueKind", "automationKind", "numValues", "normalStep", "fineStep", "coarseStep", "displayRule"]
    rows = [
      [0, "a", "A/1", 0, 1, 0, "", "%1.0f", 2, 1, 2, "1/1", "1/1", "1/1", 0],
      [1, "b", "B", -1, 1, 0, "dB", "%0.1f", 4, 0, 21, "1/10", "1/10", "1/1", 0],
    ]

    [layout]
    columns = ["index", "x", "y", "width", "height", "cornerRadius", "horizontal", "widgetKind", "widgetStyle", "valueTextLayout", "handleSize", "section", "focusOrder", "advancedPage", "spareFlagA"]
    rows = [
      [0, 0, 0, 10, 10, 0, true, 1, 0, 0, 10, 0, 1, -1, false],
      [1, 10, 0, 10, 10, 0, true, 0, 0, 0, 10, 0, 0, -1, false],
    ]

    [[group]]
    rows = "0-1"
    primaryColour = [1, 2, 3]
    secondaryColour = [1, 2, 3]

    [[group]]
    rows = "0"
    textStyles = [{ typeface = 0, size = 10, axes = "none" }]
    contentInsets = [1, 1, 1, 1]

    [[group]]
    rows = "1"
    textStyles = [{ typeface = 4, size = 12, axes = { wght = 700 } }]
    contentInsets = [2, 2, 2, 2]

    [row.0]
    choiceLabels = ["Off", "On"]
    choiceRect = [1, 1, 8, 8]
    disabledByValue = { "0" = "1" }
    """
)


def generate(text):
    data = tomllib.loads(text)
    count, defaults, rows = generator.read(data)
    return generator.resolve(count, defaults, rows)


class Generator(unittest.TestCase):
    def refuses(self, text, message):
        with self.assertRaises(generator.DataError) as caught:
            rows = generate(text)
            for row in rows:  # values are checked while they are written out
                for member, kind in generator.DESCRIPTOR:
                    generator.emit(kind, row[member], f"row {row['index']}, {member}", len(rows))
                generator.short_info(row, "row")
                generator.emit_curve(row["curve"], "row")
        self.assertIn(message, str(caught.exception))

    def test_valid_table_resolves_with_derived_members(self):
        rows = generate(VALID)
        self.assertEqual(rows[0]["helpAnchor"], "A1")
        self.assertEqual(rows[0]["shortCodes"], ["a"])
        self.assertEqual(rows[1]["contentRect"], [2, 2, 6, 6])
        self.assertEqual(rows[0]["choiceRects"], [[1, 1, 8, 8]] * 2)
        self.assertEqual(rows[0]["disableTargets"], [1])
        header, source = generator.generate_text(VALID, "test.toml", "ns", "decl.h")
        self.assertIn("kParameterCount = 2", header)
        self.assertIn("static_assert (aggregateArity<ParameterDescriptor>() == 79)", source)
        self.assertIn('static const ParameterTable table { "test", parameterDescriptors()', source)
        # Kind codes are written by name, and each name's number is checked.
        self.assertIn(".valueKind = ValueKind::onOff,", source)
        self.assertIn(".widgetKind = WidgetKind::indexedButton,", source)
        self.assertIn(".automationKind = AutomationKind::discrete,", source)
        self.assertIn("static_assert (WidgetKind::sketch == WidgetKind (12));", source)

    def test_product_number(self):
        for text in (VALID.replace('product = "test"\n', ""), VALID.replace('product = "test"', "product = 67")):
            with self.assertRaises(generator.DataError) as caught:
                generator.generate_text(text, "test.toml", "ns", "decl.h")
            self.assertIn("product must be the product number", str(caught.exception))

    def test_overlapping_groups(self):
        self.refuses(VALID.replace('rows = "1"\ntextStyles', 'rows = "0-1"\ntextStyles'), 'row 0: "textStyles" is given by')

    def test_group_leaving_a_row_without_a_value(self):
        self.refuses(VALID.replace('rows = "0-1"\nprimaryColour', 'rows = "0"\nprimaryColour'), 'row 1: no value for "primaryColour"')

    def test_member_given_twice(self):
        self.refuses(VALID.replace("[row.0]\n", "[row.0]\nfocusOrder = 3\n"), 'row 0: "focusOrder" is given by')

    def test_unknown_member(self):
        self.refuses(VALID.replace("[row.0]\n", "[row.0]\nfocusOrdr = 3\n"), 'unknown member "focusOrdr"')

    def test_missing_main_line(self):
        self.refuses(VALID.replace('  [1, "b", "B"', '  # [1, "b", "B"'), "[main]: no line for rows [1]")

    def test_row_outside_the_table(self):
        self.refuses(VALID.replace('rows = "0-1"\nprimaryColour', 'rows = "0-2"\nprimaryColour'), "row 2 is outside 0 .. 1")

    def test_bad_values(self):
        self.refuses(VALID.replace('"1/10", "1/10"', '"1/10", "1/0"'), "step parts must be positive")
        self.refuses(VALID.replace("primaryColour = [1, 2, 3]", "primaryColour = [1, 2, 300]"), "colour components")
        self.refuses(VALID.replace('curve = { family = "linear" }', 'curve = { family = "linear", a = 1 }'), "takes no constants")
        self.refuses(VALID.replace("layoutAvailability = []", "layoutAvailability = [{ input = -1, output = -1, state = 2 }]"),
                     "must carry a value")
        # A kind code no control knows stops the build.
        self.refuses(VALID.replace('"%1.0f", 2, 1, 2,', '"%1.0f", 3, 1, 2,'), "3 is not a ValueKind")
        self.refuses(VALID.replace("[0, 0, 0, 10, 10, 0, true, 1, 0,", "[0, 0, 0, 10, 10, 0, true, 4, 0,"),
                     "4 is not a WidgetKind")

    def test_given_and_derived(self):
        self.refuses(VALID.replace("[row.0]\n", "[row.0]\nchoiceRects = [[1, 1, 8, 8], [1, 1, 8, 8]]\n"),
                     '"choiceRects" is given and also derived')

    def test_identity_record(self):
        identity = textwrap.dedent(
            """
            [identity]
            pluginCode = "TST1"
            familyName = "Test"
            alternateDisplayNames = ["Test 3", "T"]
            productPageAddress = "https://example.invalid/test"
            manualAddress = "https://example.invalid/test/manual/{majorMinor}"
            textFontFile = "a"
            textFontFileAlt = "b"
            secondTextFontFile = "c"
            languageFilePath = "/v{version}/test_i18n.gz"
            defaultPresetUuid = "u"
            pasteableProductNames = ["test"]
            """
        )
        text = VALID.replace("[defaults]", identity + "\n[defaults]", 1)
        _, source = generator.generate_text(text, "test.toml", "ns", "decl.h", "identity.h")
        self.assertIn('#include "identity.h"', source)
        self.assertIn('.productNumber = std::string ("test"),', source)
        # The version placeholders become the project's version texts.
        self.assertIn('.manualAddress = std::string ("https://example.invalid/test/manual/") + ostrel::versionMajorMinor,',
                      source)
        self.assertIn('.languageFilePath = std::string ("/v") + ostrel::versionText + "/test_i18n.gz",', source)
        self.assertIn('.alternateDisplayNames = { std::string ("Test 3"), std::string ("T") },', source)

        cases = [
            (text, "need the header that declares productIdentity() and productLayout()", None),
            (text.replace('familyName = "Test"\n', ""), "[identity]: no value for ['familyName']", "identity.h"),
            (text.replace('familyName = "Test"', 'familyName = "Test"\nfamilyNme = "T"'), "unknown members ['familyNme']",
             "identity.h"),
            (text.replace('defaultPresetUuid = "u"', 'defaultPresetUuid = ""'), "defaultPresetUuid: empty text", "identity.h"),
            (text.replace('["Test 3", "T"]', '["Test 3", 3]'), "is not a text", "identity.h"),
        ]
        for broken, message, declarations in cases:
            with self.subTest(message=message):
                with self.assertRaises(generator.DataError) as caught:
                    generator.generate_text(broken, "test.toml", "ns", "decl.h", declarations)
                self.assertIn(message, str(caught.exception))

    def test_editor_layout(self):
        editor = textwrap.dedent(
            """
            [editor]
            width = 100
            height = 50
            mainPanel = [0, 0, 80, 40]
            advancedPane = [80, 0, 20, 50]
            sidebar = [80, 0, 20, 50]
            mainLayer = [0, 0, 80, 40]
            mainToolbar = [0, 40, 80, 10]
            bannerToolbar = [0, 40, 80, 10]
            sizeToolbar = [80, 40, 20, 10]
            advancedToolbar = [80, 40, 20, 10]
            filterControlGroups = [[1], [0, 1]]
            availableLanguages = [0]
            keyboardFocusOrder = [1, 0]
            hostMeters = [["Gain Reduction", 2]]

            [[editor.view]]
            id = 0
            name = "Meter"
            identifier = "Meter"
            bounds = [0, 0, 10, 10]
            metering = true
            colours = [[255, 0, 0], [0, 0, 255]]
            kind = 0
            inAdvancedPane = false
            advancedPage = -1
            namedColours = { fill = [[1, 2, 3], [4, 5, 6]] }

            [[editor.taskButton]]
            id = "undo"
            bounds = [1, 40, 10, 10]
            style = 13
            group = "mainToolbar"
            """
        )
        text = VALID.replace("[defaults]", editor + "\n[defaults]", 1)
        _, source = generator.generate_text(text, "test.toml", "ns", "decl.h", "layout.h")
        self.assertIn('#include "layout.h"', source)
        self.assertIn("const ProductLayout& ns::productLayout()", source)
        self.assertIn("layout.editorWidth = 100.0f;", source)
        self.assertIn("view.parameterIndex = 0;", source)  # a view member left out takes its default
        self.assertIn('view.namedColors["fill"] = { { 1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f }, '
                      "{ 4.0f / 255.0f, 5.0f / 255.0f, 6.0f / 255.0f } };", source)
        self.assertIn("layout.taskButtonTable[QWTaskButtonId::undo] = { (std::int32_t) QWTaskButtonId::undo, "
                      "{ 1.0f, 40.0f, 10.0f, 10.0f }, 13, mainToolbar };", source)
        self.assertIn("layout.filterControlGroups[1] = { 0, 1 };", source)
        self.assertIn('layout.hostMeterParameters = { { "Gain Reduction", 2 } };', source)

        button = '[[editor.taskButton]]\nid = "undo"\nbounds = [1, 40, 10, 10]\nstyle = 13\ngroup = "mainToolbar"\n'
        cases = [
            (text.replace("width = 100\n", ""), "[editor]: no value for ['width']"),
            (text.replace("kind = 0\n", "kind = 0\nknd = 1\n"), "unknown members ['knd']"),
            (text.replace("colours = [[255, 0, 0], [0, 0, 255]]", "colours = [[255, 0, 0]]"), "needs 2 entries"),
            (text.replace("[[editor.taskButton]]", button + "\n[[editor.taskButton]]"), "task button undo appears twice"),
            (text.replace('id = "undo"', 'id = "un do"'), '"un do" is not a name'),
        ]
        for broken, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(generator.DataError) as caught:
                    generator.generate_text(broken, "test.toml", "ns", "decl.h", "layout.h")
                self.assertIn(message, str(caught.exception))

    def test_texts_are_escaped_for_cpp(self):
        self.assertEqual(generator.cpp_string('R\u00f8d "x" ?\\'), '"R\\303\\270d \\"x\\" \\077\\\\"')


if __name__ == "__main__":
    unittest.main()
