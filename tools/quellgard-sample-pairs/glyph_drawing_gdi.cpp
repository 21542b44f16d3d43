/*
 * Draws characters through GDI for the TGlyphDrawing interface. TGdiDrawing keeps one memory
 * device context with a 32-bit bitmap selected into it, whose pixels the program can read
 * directly. Open sets this up and checks the face; Draw then has UseLine select a font for the
 * line height, writes the character in white on black and reads the coverage back from the bitmap.
 * Since all draws share the context, canvas and font, each one clears the canvas first.
 */
#include "glyph_drawing.h"

#include "utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>

namespace {

// Japanese faces that Windows has, by their names; IPAPGothic is what Wine finds on Debian.
constexpr std::array<const char*, 5> JapaneseFaces = {"MS PGothic", "Yu Gothic", "Meiryo", "MS UI Gothic", "IPAPGothic"};
// The characters a face must have to draw the sample pairs.
constexpr std::array<wchar_t, 2> RequiredCharacters = {L'A', L'\u3042'};
// The largest line a glyph is drawn on, and the bitmap it is drawn into.
constexpr int CanvasSide = 256;
// The index that GetGlyphIndicesW stores for a character without a glyph when
// GGI_MARK_NONEXISTING_GLYPHS is given.
constexpr WORD MissingGlyph = 0xFFFF;

class TGdiDrawing : public TGlyphDrawing {
public:
    ~TGdiDrawing() override
    {
        // GDI does not delete a bitmap or font properly while it is selected into a context, so
        // the original objects go back in first, then the context goes, then what was made here.
        if (FDc) {
            if (FOldBitmap)
                SelectObject(FDc, FOldBitmap);
            if (FOldFont)
                SelectObject(FDc, FOldFont);
            DeleteDC(FDc);
        }
        if (FBitmap)
            DeleteObject(FBitmap);
        if (FFont)
            DeleteObject(FFont);
    }

    // Empty when the face is usable, else why not.
    std::string Open(const std::wstring& face)
    {
        FFace = face;
        FDc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = CanvasSide;
        // A negative height puts the top row first in memory, as Draw's indexing expects.
        info.bmiHeader.biHeight = -CanvasSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (FDc)
            FBitmap = CreateDIBSection(FDc, &info, DIB_RGB_COLORS, &FBits, nullptr, 0);
        // Also covers a context that could not be made, since FBitmap then stays null.
        if (!FBitmap || !FBits)
            return "the system draws no text here";
        FOldBitmap = SelectObject(FDc, FBitmap);
        // Any height would do for checking the face; Draw selects its own.
        if (!UseLine(CanvasSide / 4))
            return "the system has no font " + Platform::Utf8(face);
        for (const wchar_t character : RequiredCharacters)
            if (!HasGlyph(character))
                return "the font " + Platform::Utf8(face) + " does not have both Latin letters and kana";
        return "";
    }

    std::optional<TGlyphBitmap> Draw(char32_t character, std::size_t lineHeight) override
    {
        const auto text = static_cast<wchar_t>(character);
        // One wchar_t holds no character above 0xFFFF, and a higher line would run past the
        // canvas. Both tests come before text and the narrowed height are used.
        if (character > 0xFFFF || lineHeight > static_cast<std::size_t>(CanvasSide) ||
            !UseLine(static_cast<int>(lineHeight)) || !HasGlyph(text))
            return std::nullopt;
        SIZE extent{};
        TEXTMETRICW metrics{};
        if (!GetTextExtentPoint32W(FDc, &text, 1, &extent) || !GetTextMetricsW(FDc, &metrics))
            return std::nullopt;
        const RECT canvas{0, 0, CanvasSide, CanvasSide};
        FillRect(FDc, &canvas, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(FDc, TRANSPARENT);
        SetTextColor(FDc, RGB(0xFF, 0xFF, 0xFF));
        // Centres the font's height in the line: 32 and a tmHeight of 28 give 2.
        const int top = (static_cast<int>(lineHeight) - metrics.tmHeight) / 2;
        if (!TextOutW(FDc, 0, top, &text, 1))
            return std::nullopt;
        // GDI may batch its drawing calls; the pixels are complete in memory only after the flush.
        GdiFlush();
        TGlyphBitmap glyph;
        // At least one pixel, and no more than a canvas row holds, so that the copy stays inside
        // the row.
        glyph.Width = static_cast<std::size_t>(std::clamp<LONG>(extent.cx, 1, CanvasSide));
        glyph.Height = lineHeight;
        glyph.Coverage.resize(glyph.Width * glyph.Height);
        // Grey antialiasing: white text on black leaves the coverage in every channel.
        const auto* pixels = static_cast<const std::uint8_t*>(FBits);
        // Each pixel takes four bytes, of which the second is read: x 2, y 1 lies at (256 + 2) * 4
        // + 1 = 1033.
        for (std::size_t y = 0; y < glyph.Height; ++y)
            for (std::size_t x = 0; x < glyph.Width; ++x)
                glyph.Coverage[y * glyph.Width + x] = pixels[(y * CanvasSide + x) * 4 + 1];
        return glyph;
    }

private:
    // The face at an em a little smaller than the line, which leaves room for what reaches above
    // and below it; false when the system gives another face instead.
    bool UseLine(int lineHeight)
    {
        // Characters drawn one after another at the same height share one font.
        if (FFont && FLineHeight == lineHeight)
            return true;
        // A negative height asks for the em size instead of the cell height: a line of 64 gives
        // -56.
        HFONT font = CreateFontW(-(lineHeight * 7 / 8), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, FFace.c_str());
        if (!font)
            return false;
        // The new font is selected before the old one is deleted, as a selected font must not be.
        // The first font replaced is the context's own, kept for the destructor.
        const HGDIOBJ previous = SelectObject(FDc, font);
        if (!FOldFont)
            FOldFont = previous;
        if (FFont)
            DeleteObject(FFont);
        FFont = font;
        FLineHeight = lineHeight;
        std::array<wchar_t, LF_FACESIZE> selected{};
        // CreateFontW succeeds for unknown names too, and selecting the font picks a substitute;
        // only the name of the selected face shows this. Case does not matter.
        return GetTextFaceW(FDc, static_cast<int>(selected.size()), selected.data()) > 0 &&
               CompareStringOrdinal(selected.data(), -1, FFace.c_str(), -1, TRUE) == CSTR_EQUAL;
    }

    bool HasGlyph(wchar_t character)
    {
        WORD index = MissingGlyph;
        return GetGlyphIndicesW(FDc, &character, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != MissingGlyph;
    }

    std::wstring FFace;
    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    // Points into FBitmap's memory and ends with it, so it is not freed separately.
    void* FBits = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    HGDIOBJ FOldFont = nullptr;
    HFONT FFont = nullptr;
    int FLineHeight = 0;
};

} // namespace

std::unique_ptr<TGlyphDrawing> OpenFont(const std::string& font, std::string& why)
{
    auto drawing = std::make_unique<TGdiDrawing>();
    why = drawing->Open(Platform::Utf16(font));
    return why.empty() ? std::move(drawing) : nullptr;
}

std::vector<std::string> JapaneseFonts()
{
    return {JapaneseFaces.begin(), JapaneseFaces.end()};
}

std::string NoJapaneseFont()
{
    return "the system has no Japanese font (MS PGothic, Yu Gothic, Meiryo)";
}
