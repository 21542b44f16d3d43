#include "terminal_text.h"

#include "platform.h"

#include <algorithm>
#include <clocale>

namespace {

constexpr char32_t LastC0Control = 0x1F;
constexpr char32_t Delete = 0x7F;
constexpr char32_t FirstC1Control = 0x80;
constexpr char32_t LastC1Control = 0x9F;
constexpr std::string_view HexDigits = "0123456789abcdef";

bool IsControl(char32_t code)
{
    return code <= LastC0Control || code == Delete || (code >= FirstC1Control && code <= LastC1Control);
}

void AppendEscaped(std::string& text, unsigned char byte)
{
    text += "\\x";
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 0xF];
}

} // namespace

TTextEncoding TerminalEncoding()
{
    if constexpr (Platform::NamesAreUtf8)
        return TTextEncoding::Utf8;
    const std::string_view locale = std::setlocale(LC_CTYPE, nullptr);
    return locale == "C" || locale == "POSIX" ? TTextEncoding::Utf8 : TTextEncoding::Locale;
}

std::string TerminalText(std::string_view text, TTextEncoding encoding)
{
    std::string shown;
    shown.reserve(text.size());
    ForEachCharacter(text, encoding, [&](std::size_t position, const TCharacter& character) {
        const std::string_view bytes = text.substr(position, character.Length);
        // A byte that makes no character is judged as the byte it is: 0x80 to 0x9F are C1
        // controls to a terminal that reads bytes.
        if (IsControl(character.Code.value_or(static_cast<unsigned char>(bytes.front()))))
            for (const char byte : bytes)
                AppendEscaped(shown, static_cast<unsigned char>(byte));
        else
            shown += bytes;
    });
    return shown;
}

void WriteOutLine(std::string_view text)
{
    Platform::WriteOut(TerminalText(text) + '\n');
}

void WriteErrorLine(std::string_view text)
{
    Platform::WriteError(TerminalText(text) + '\n');
}

void WriteOutLines(std::string_view text)
{
    std::string shown;
    // A line break is a byte of its own in every encoding here, never part of a character.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        shown += TerminalText(text.substr(start, end - start));
        if (end < text.size())
            shown += '\n';
        start = end + 1;
    }
    Platform::WriteOut(shown);
}
