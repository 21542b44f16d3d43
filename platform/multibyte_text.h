#pragma once

#include "platform.h"

#include <cstddef>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

// Texts and file names are the system's multi-byte strings. These walk them character by
// character, so that the trail byte of a double-byte character is never taken for a single-byte
// one. An invalid or cut-off sequence counts as single bytes.

// How the bytes of a text make characters: UTF-8, or the current C locale's (LC_CTYPE)
// multi-byte encoding.
enum class TTextEncoding { Utf8, Locale };

// Names are UTF-8 where the programs hold them so (Windows), in the C locale's encoding elsewhere.
inline constexpr TTextEncoding NameEncoding = Platform::NamesAreUtf8 ? TTextEncoding::Utf8 : TTextEncoding::Locale;

// One character: the bytes it takes, and its code point (Unicode, as wchar_t holds it on the
// systems here) when they make one; a byte that makes no character has none.
struct TCharacter {
    std::size_t Length;
    std::optional<char32_t> Code;
};

// The character at the start of rest, which is not empty; state is the encoding's shift state,
// which starts over after an invalid or cut-off sequence.
TCharacter CharacterAt(std::string_view rest, TTextEncoding encoding, std::mbstate_t& state);

// Calls visit(position, character) for each character of text in order.
template <typename TVisit>
void ForEachCharacter(std::string_view text, TTextEncoding encoding, TVisit visit)
{
    std::mbstate_t state{};
    for (std::size_t position = 0; position < text.size();) {
        const TCharacter character = CharacterAt(text.substr(position), encoding, state);
        visit(position, character);
        position += character.Length;
    }
}

// Position of the last character of text that is one of the single-byte delimiters, or npos.
std::string::size_type LastDelimiter(std::string_view delimiters, std::string_view text);

// Position of the first byte of text's last character, or npos for an empty text.
std::string::size_type LastCharacterStart(std::string_view text);
