/*
 * Builds the conversion's error values from Japanese or English wording and the names, sizes and
 * reasons passed in. The functions return the error instead of throwing it, so a caller can throw
 * it at once, as the loaders do, or hand it back first, as WhyPairCannotGenerate does. They do not
 * test the condition they describe; that is left to the caller. Minimum and maximum byte counts
 * come from FontLayout or from an argument, so the text follows a changed limit.
 */
#include "convert_error.h"

#include "font_layout.h"

namespace ConvertError {

TFileOpenError FileOpen(const std::string& name)
{
    // LoadFontPair catches this type only around the opening of the texture, so the same error for
    // the font itself passes through unchanged.
    return TFileOpenError("ファイル " + name + " は開けません");
}

TConvertError OutOfMemory()
{
    return TConvertError("メモリストリームの拡大中にメモリが足りなくなりました");
}

TConvertError InvalidFloatOperation()
{
    return TConvertError("不正な浮動小数点数演算命令");
}

TConvertError InOut(int code)
{
    switch (code) {
    case 2: return TConvertError("ファイルが見つかりません");
    case 3: return TConvertError("不正なファイル名です");
    case 4: return TConvertError("オープンしたファイルが多すぎます");
    case 5: return TConvertError("ファイルへのアクセスが拒否されました");
    case 100: return TConvertError("ファイルの末尾以降を読み込みました");
    case 101: return TConvertError("ディスクがいっぱいです");
    case 106: return TConvertError("入力値が数値ではありません");
    // A code without a text of its own keeps its number: 103 gives "I/O エラー (103)".
    default: return TConvertError("I/O エラー (" + std::to_string(code) + ")");
    }
}

TConvertError FontTooShortToOpen(const std::string& name, std::size_t size)
{
    // This limit is applied on loading and the one in FontTooShortToGenerate only on Generate, so
    // a font that opened can still be refused later.
    return TConvertError("Font file " + name + " is too short: " + std::to_string(size) +
                         " bytes, a font needs at least " + std::to_string(FontLayout::MinimumSizeToOpen));
}

TConvertError PairNotLoaded(const std::string& pair)
{
    // WhyPairCannotGenerate passes the bare word, so "kanji" gives "No kanji font is loaded: open
    // one before Generate".
    return TConvertError("No " + pair + " font is loaded: open one before Generate");
}

TConvertError FontTooShortToGenerate(const std::string& pair, const std::string& name, std::size_t size)
{
    return TConvertError("The " + pair + " font " + name + " is too short for Generate: " +
                         std::to_string(size) + " bytes, it needs at least " +
                         std::to_string(FontLayout::MinimumSizeToGenerate));
}

TConvertError TextureTooShort(const std::string& pair, const std::string& name, std::size_t size,
                              std::size_t minimum)
{
    // The minimum is an argument because the normal and kanji textures have different ones.
    return TConvertError("The " + pair + " texture " + name + " is too short for Generate: " +
                         std::to_string(size) + " bytes, it needs at least " + std::to_string(minimum));
}

TConvertError KanjiTextureOfNormalSize(const std::string& name, std::size_t size, std::size_t minimum)
{
    // The temporary error lives until the end of the full expression, so the text that what()
    // points to still exists while the new error is built from it.
    return TConvertError(TextureTooShort("kanji", name, size, minimum).what(),
                         "It has the size of a normal texture (256 x 256 pixels): the two fonts may be in the wrong "
                         "order, the normal font comes first, then the kanji font");
}

TConvertError TextureNotOpened(const TFileOpenError& openError, const std::string& fontPath,
                               const std::string& folder)
{
    // Only the text of openError is carried over: the result is a plain TConvertError, which a
    // handler for TFileOpenError no longer catches.
    return TConvertError(openError.what(), "The texture-name field of the font " + fontPath +
                                               " names it; it was looked for in the folder " + folder);
}

TConvertError OutputTextureNotFound(const std::string& name)
{
    return TConvertError("The output texture name " + name +
                         " would not be found by the font: it must be a name ending in .tex, with no space or "
                         "control character before the .tex");
}

TConvertError OutputTextureOnOtherDrive(const std::string& name)
{
    return TConvertError("The output texture " + name +
                         " must be on the same drive as the output font, which names it relative to its own folder");
}

TConvertError OutputTextureNotInCodePage(const std::string& name)
{
    return TConvertError("The output texture name " + name +
                         " holds characters that the system's code page cannot store in the font");
}

TConvertError OutputTextureNotReopened(const std::string& name)
{
    return TConvertError("The output texture " + name +
                         " would not be found again by the font: no texture-name field leads to it from the font's "
                         "folder as the font is opened");
}

TConvertError OutputTextureNameTooLong(const std::string& name, std::size_t length)
{
    // The length is passed in because it leaves out the extension, which name may still show, so
    // name.size() could differ from it.
    return TConvertError("The output texture name " + name + " is too long for the font: " +
                         std::to_string(length) + " bytes without its extension, at most " +
                         std::to_string(FontLayout::TextureNameMaxLength));
}

TConvertError FontWithoutGlyphTable(const std::string& name, std::size_t size)
{
    return TConvertError("The font " + name + " holds no whole glyph table: " + std::to_string(size) +
                         " bytes, the table ends at " + std::to_string(FontLayout::GlyphTableEnd));
}

TConvertError StoppedOnFindings(std::size_t count)
{
    // The parentheses are needed because + binds tighter than == and ?:. Only a count of 1 takes
    // the singular, so 0 would read "0 findings".
    return TConvertError("Nothing was written: the pairs have " + std::to_string(count) +
                         (count == 1 ? " finding" : " findings"));
}

TConvertError TextureHoldsNoWholeRow(const std::string& name, std::size_t size, std::size_t width)
{
    // The two numbers have different units, bytes and pixels.
    return TConvertError("The texture " + name + " (" + std::to_string(size) + " bytes) holds no whole row of " +
                         std::to_string(width) + " pixels");
}

TConvertError PictureNotMade(const std::string& path, const std::string& reason)
{
    return TConvertError("Cannot make the picture " + path + ": " + reason);
}

TConvertError PictureNamedAsPairFile(const std::string& name, const std::string& kind, const std::string& extension)
{
    // The kind stands between "a" and "'s", so it has to be a bare noun: "font" gives "has a
    // font's extension".
    return TConvertError("The picture " + name + " has a " + kind + "'s extension, " + extension +
                         ": it is not written; give it a name ending in .png");
}

TConvertError FolderNotMade(const std::string& folder)
{
    // No reason is passed in, so the text lists what must hold for the folder to be made.
    return TConvertError("Cannot make the folder " + folder +
                         ": its parent folder must exist and let you write in it, and no file may have its name");
}

} // namespace ConvertError
