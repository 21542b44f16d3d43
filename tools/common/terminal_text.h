#pragma once

// Text that the command-line tools write onto a terminal or a console. Names and bytes taken
// from files may hold control characters: written raw, ESC sequences would clear the screen or
// set its title and CR would rewrite a line. Each control character (U+0000 to U+001F, U+007F
// and U+0080 to U+009F) is shown as \xNN for every byte that it takes, in lower-case hex
// (ESC as \x1b, CR as \x0d, U+009B in UTF-8 as \xc2\x9b), and so is a byte from 0x80 to 0x9F
// that makes no character; everything else passes unchanged, backslashes included, so that
// Windows names read as typed. The text is walked by characters, so that no byte of a
// multi-byte character is ever taken on its own.

#include "multibyte_text.h"

#include <string>
#include <string_view>

// How the text that the tools write makes characters: UTF-8 on Windows (as the programs hold
// names) and in the C locale (whose ASCII cannot hold the tools' own UTF-8 messages), the
// locale's multi-byte encoding otherwise.
TTextEncoding TerminalEncoding();

// text with its control characters shown as \xNN.
std::string TerminalText(std::string_view text, TTextEncoding encoding = TerminalEncoding());

// Writes text as TerminalText, then a line break, on standard output or standard error.
void WriteOutLine(std::string_view text);
void WriteErrorLine(std::string_view text);

// Writes text made of whole lines, each as TerminalText with its line break as it is.
void WriteOutLines(std::string_view text);
