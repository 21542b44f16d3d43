#pragma once

#include <string>
#include <string_view>

// Texts and file names are the system's multi-byte strings. These walk them character by
// character in the current C locale (LC_CTYPE), so that the trail byte of a double-byte
// character is never taken for a single-byte one. An invalid or cut-off sequence counts as
// single bytes.

// Position of the last character of text that is one of the single-byte delimiters, or npos.
std::string::size_type LastDelimiter(std::string_view delimiters, std::string_view text);

// Position of the first byte of text's last character, or npos for an empty text.
std::string::size_type LastCharacterStart(std::string_view text);
