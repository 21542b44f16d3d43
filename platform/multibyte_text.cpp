#include "multibyte_text.h"

namespace {

constexpr unsigned char Utf8ContinuationMask = 0xC0;
constexpr unsigned char Utf8Continuation = 0x80;
constexpr unsigned char Utf8ContinuationPayload = 0x3F;
constexpr unsigned char Utf8ContinuationBits = 6;
// Lead bytes of characters of two, three and four bytes start at these values.
constexpr unsigned char Utf8LeadOfTwo = 0xC0;
constexpr unsigned char Utf8LeadOfThree = 0xE0;
constexpr unsigned char Utf8LeadOfFour = 0xF0;

// The smallest code point that takes as many bytes as its index says, and the largest of all:
// a longer form than needed (C1 BF for DEL), a surrogate or more is no character.
constexpr char32_t Utf8SmallestOf[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;
constexpr char32_t LargestCodePoint = 0x10FFFF;

bool IsUtf8Form(char32_t code, std::size_t length)
{
    const bool surrogate = code >= FirstSurrogate && code <= LastSurrogate;
    return code >= Utf8SmallestOf[length] && code <= LargestCodePoint && !surrogate;
}

// The UTF-8 character at the start of rest: its lead byte and the continuation bytes (10xxxxxx)
// that follow it, so that no continuation byte is ever a character of its own unless it stands
// alone.
TCharacter Utf8CharacterAt(std::string_view rest)
{
    const auto lead = static_cast<unsigned char>(rest.front());
    const std::size_t expected =
        lead >= Utf8LeadOfFour ? 4 : lead >= Utf8LeadOfThree ? 3 : lead >= Utf8LeadOfTwo ? 2 : 1;
    if (expected == 1)
        return {1, lead < Utf8Continuation ? std::optional<char32_t>(lead) : std::nullopt};
    // The lead byte's payload: the bits below its length marker.
    char32_t code = lead & (0x7Fu >> expected);
    std::size_t length = 1;
    while (length < expected && length < rest.size() &&
           (static_cast<unsigned char>(rest[length]) & Utf8ContinuationMask) == Utf8Continuation) {
        code = code << Utf8ContinuationBits | (static_cast<unsigned char>(rest[length]) & Utf8ContinuationPayload);
        ++length;
    }
    if (length != expected || !IsUtf8Form(code, length))
        return {1, std::nullopt};
    return {length, code};
}

TCharacter LocaleCharacterAt(std::string_view rest, std::mbstate_t& state)
{
    wchar_t code = 0;
    const std::size_t length = std::mbrtowc(&code, rest.data(), rest.size(), &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        state = std::mbstate_t{};
        return {1, std::nullopt};
    }
    return {length == 0 ? 1 : length, static_cast<char32_t>(code)};
}

} // namespace

TCharacter CharacterAt(std::string_view rest, TTextEncoding encoding, std::mbstate_t& state)
{
    return encoding == TTextEncoding::Utf8 ? Utf8CharacterAt(rest) : LocaleCharacterAt(rest, state);
}

std::string::size_type LastDelimiter(std::string_view delimiters, std::string_view text)
{
    std::string::size_type last = std::string::npos;
    ForEachCharacter(text, NameEncoding, [&](std::size_t position, const TCharacter& character) {
        if (character.Length == 1 && delimiters.find(text[position]) != std::string_view::npos)
            last = position;
    });
    return last;
}

std::string::size_type LastCharacterStart(std::string_view text)
{
    std::string::size_type last = std::string::npos;
    ForEachCharacter(text, NameEncoding, [&](std::size_t position, const TCharacter&) { last = position; });
    return last;
}
