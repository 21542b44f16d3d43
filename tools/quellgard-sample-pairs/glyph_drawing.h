#pragma once

// Characters drawn as antialiased glyphs by what the system offers: FreeType elsewhere, GDI
// (the system's own text drawing) on Windows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A glyph in a cell as wide as its advance and as high as the line, the baseline where the
// line puts it; one coverage value (0 none, 255 whole) per pixel, rows following each other.
struct TGlyphBitmap {
    std::size_t Width = 0;
    std::size_t Height = 0;
    std::vector<std::uint8_t> Coverage;
};

class TGlyphDrawing {
public:
    virtual ~TGlyphDrawing() = default;
    // The character drawn on a line lineHeight pixels high; nullopt when the font has no glyph
    // for it.
    virtual std::optional<TGlyphBitmap> Draw(char32_t character, std::size_t lineHeight) = 0;
};

// The drawing of the font file fontFile (on Windows: of the installed font of that name), or of
// a Japanese font the system has when none is given; nullptr, with why saying in a few words
// why not, when there is no usable one (it must have glyphs for Latin letters and kana).
std::unique_ptr<TGlyphDrawing> OpenGlyphDrawing(const std::optional<std::string>& fontFile, std::string& why);

// What each system's drawing gives OpenGlyphDrawing: the font of that name (a file, or on
// Windows an installed font), nullptr with why when it is not usable; the fonts tried when none
// is given, in order; and why none of those would do.
std::unique_ptr<TGlyphDrawing> OpenFont(const std::string& font, std::string& why);
std::vector<std::string> JapaneseFonts();
std::string NoJapaneseFont();
