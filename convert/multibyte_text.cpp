#include "multibyte_text.h"

#include "platform.h"

#include <cwchar>

namespace {

constexpr unsigned char Utf8ContinuationMask = 0xC0;
constexpr unsigned char Utf8Continuation = 0x80;
// Lead bytes of characters of two, three and four bytes start at these values.
constexpr unsigned char Utf8LeadOfTwo = 0xC0;
constexpr unsigned char Utf8LeadOfThree = 0xE0;
constexpr unsigned char Utf8LeadOfFour = 0xF0;

// Bytes taken by the UTF-8 character at the start of rest: its lead byte and the continuation
// bytes (10xxxxxx) that follow it, so that no continuation byte is ever a character of its own
// unless it stands alone.
[[maybe_unused]] std::size_t Utf8CharacterLength(std::string_view rest)
{
    const auto lead = static_cast<unsigned char>(rest.front());
    const std::size_t expected = lead >= Utf8LeadOfFour ? 4 : lead >= Utf8LeadOfThree ? 3 : lead >= Utf8LeadOfTwo ? 2 : 1;
    std::size_t length = 1;
    while (length < expected && length < rest.size() &&
           (static_cast<unsigned char>(rest[length]) & Utf8ContinuationMask) == Utf8Continuation)
        ++length;
    return length == expected ? length : 1;
}

// Bytes taken by the character at the start of rest; the shift state starts over after an
// invalid or cut-off sequence.
std::size_t CharacterLength(std::string_view rest, std::mbstate_t& state)
{
    if constexpr (Platform::NamesAreUtf8)
        return Utf8CharacterLength(rest);
    const std::size_t length = std::mbrlen(rest.data(), rest.size(), &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        state = std::mbstate_t{};
        return 1;
    }
    return length == 0 ? 1 : length;
}

// Calls visit(position, length) for each character of text in order.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit)
{
    std::mbstate_t state{};
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t length = CharacterLength(text.substr(position), state);
        visit(position, length);
        position += length;
    }
}

} // namespace

std::string::size_type LastDelimiter(std::string_view delimiters, std::string_view text)
{
    std::string::size_type last = std::string::npos;
    ForEachCharacter(text, [&](std::size_t position, std::size_t length) {
        if (length == 1 && delimiters.find(text[position]) != std::string_view::npos)
            last = position;
    });
    return last;
}

std::string::size_type LastCharacterStart(std::string_view text)
{
    std::string::size_type last = std::string::npos;
    ForEachCharacter(text, [&](std::size_t position, std::size_t) { last = position; });
    return last;
}
