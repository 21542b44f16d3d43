/*
 * Opens the requested font file with no fallback, or else the first Japanese font that opens,
 * clearing earlier failures from why.
 */
#include "glyph_drawing.h"

std::unique_ptr<TGlyphDrawing> OpenGlyphDrawing(const std::optional<std::string>& fontFile, std::string& why)
{
    if (fontFile)
        return OpenFont(*fontFile, why);
    for (const std::string& font : JapaneseFonts())
        if (auto drawing = OpenFont(font, why)) {
            why.clear();
            return drawing;
        }
    why = NoJapaneseFont();
    return nullptr;
}
