// Renders both panes of a product's drawing description to PNG files, at
// scale 1 and 2, in the light and the dark style:
//
//   drawing_preview <QWDrawing.json> <layout.json> <output folder> [language file] [language index]
//
// Files: <product>_<normal|advanced>_<light|dark>@<scale>x.png. With a
// language file (gzipped JSON, as installed) and a language index, the
// labels of that language are shown.

#include "gui/framework/QWKColourScheme.h"
#include "tools/drawing/preview/DrawingPreview.h"

#include <juce_events/juce_events.h>

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: drawing_preview <QWDrawing.json> <layout.json> <output folder> [language file] "
                     "[language index]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    std::ifstream docFile (argv[1]), layoutFile (argv[2]);
    const auto document = nlohmann::json::parse (docFile, nullptr, false);
    const auto layoutJson = nlohmann::json::parse (layoutFile, nullptr, false);
    if (document.is_discarded() || layoutJson.is_discarded())
    {
        std::cerr << "drawing_preview: cannot read " << argv[1] << " or " << argv[2] << "\n";
        return 1;
    }
    const auto layout = drawingpreview::readLayout (layoutJson);
    const juce::File languageFile = argc > 4 ? juce::File (juce::String (argv[4])) : juce::File();
    const int language = argc > 5 ? std::atoi (argv[5]) : 0;
    const std::string product = layoutJson.value ("product", std::string ("product"));

    // The hidden controls of a freshly opened stereo editor.
    const std::set<int> hidden = product == "0066" ? std::set<int> { 14, 44, 45 } : std::set<int> { 2 };

    int failures = 0;
    for (auto pane : { drawingpreview::Pane::normal, drawingpreview::Pane::advanced })
        for (int scheme : { QWKColourScheme::light, QWKColourScheme::dark })
            for (float scale : { 1.0f, 2.0f })
            {
                auto drawing = std::make_shared<juce::QWDrawingJSON> (document, languageFile);
                auto surface = drawingpreview::render (drawing, layout, pane, scheme, scale, hidden, language);
                const std::string name = std::string (argv[3]) + "/" + product + "_"
                                         + (pane == drawingpreview::Pane::normal ? "normal" : "advanced") + "_"
                                         + (scheme == QWKColourScheme::dark ? "dark" : "light") + "@"
                                         + std::to_string (int (scale)) + "x.png";
                if (surface == nullptr || ! drawingpreview::writePng (*surface, name))
                {
                    std::cerr << "drawing_preview: could not write " << name << "\n";
                    ++failures;
                }
                else
                    std::cout << name << "\n";
            }
    return failures == 0 ? 0 : 1;
}
