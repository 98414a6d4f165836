/*
 * Walks a JUCE path once and replays each element on a new gfx path, with the coordinates
 * unchanged.
 */
#include "gui/framework/QWKPathConversion.h"

gfx::Path toSkPath (const juce::Path& path)
{
    gfx::Path out;
    out.setFillType (path.isUsingNonZeroWinding() ? gfx::FillType::winding : gfx::FillType::evenOdd);
    juce::Path::Iterator it (path);
    while (it.next())
    {
        // The last pair of an element is its end point and the pairs before it are control points:
        // a quadratic bends towards x1, y1 and ends at x2, y2.
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: out.moveTo (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo: out.lineTo (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo: out.quadTo ({ it.x1, it.y1 }, { it.x2, it.y2 }); break;
            case juce::Path::Iterator::cubicTo:
                out.cubicTo ({ it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 });
                break;
            case juce::Path::Iterator::closePath: out.close(); break;
        }
    }
    return out;
}
