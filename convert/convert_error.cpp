#include "convert_error.h"

#include "font_layout.h"

namespace ConvertError {

TConvertError FileOpen(const std::string& name)
{
    return TConvertError("ファイル " + name + " は開けません");
}

TConvertError FileCreate(const std::string& name)
{
    return TConvertError("ファイル " + name + " を作成できません");
}

TConvertError StreamRead()
{
    return TConvertError("ストリームからの読み込みエラー");
}

TConvertError StreamWrite()
{
    return TConvertError("ストリームへの書き込みエラー");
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
    default: return TConvertError("I/O エラー (" + std::to_string(code) + ")");
    }
}

TConvertError FontTooShortToOpen(const std::string& name, std::size_t size)
{
    return TConvertError("Font file " + name + " is too short: " + std::to_string(size) +
                         " bytes, a font needs at least " + std::to_string(FontLayout::MinimumSizeToOpen));
}

TConvertError PairNotLoaded(const std::string& pair)
{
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
    return TConvertError("The " + pair + " texture " + name + " is too short for Generate: " +
                         std::to_string(size) + " bytes, it needs at least " + std::to_string(minimum));
}

TConvertError OutputsNameSameFile(const std::string& fontName, const std::string& textureName)
{
    return TConvertError("The output font " + fontName + " and the output texture " + textureName +
                         " name the same file");
}

TConvertError OutputTextureNameTooLong(const std::string& name, std::size_t length)
{
    return TConvertError("The output texture name " + name + " is too long for the font: " +
                         std::to_string(length) + " bytes without its extension, at most " +
                         std::to_string(FontLayout::TextureNameMaxLength));
}

} // namespace ConvertError
