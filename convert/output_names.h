#pragma once

// The texture-name field that lets a written pair open again, in one place for the window and
// the command-line tool (the targets that must never be replaced: output_target.h).

#include <string>
#include <string_view>

// The texture-name field, in the field's code page, that names the texture at texturePath from
// the folder of the font at fontPath: the texture's name without ".tex", behind the relative way
// from the font's folder to the texture's when they differ. Refuses (TConvertError, naming
// shownTexture) a texture name that loading would not find again: one not ending in ".tex", with
// nothing before it, ending in a byte that loading strips, too long for the field, that the
// code page cannot hold, or on another drive than the font; and a field that would not reach the
// texture from the font's folder (FieldReopens). A folder that does not exist gets the create
// error of its output.
std::string TextureFieldFor(const std::string& fontPath, const std::string& shownFont,
                            const std::string& texturePath, const std::string& shownTexture);

// Whether loading a font at fontPath whose texture-name field holds field (in the field's code
// page) reads the texture at texturePath: the name that the field gives, resolved from the font's
// folder as loading resolves it, names that file (or its place while it does not exist).
bool FieldReopens(const std::string& fontPath, std::string_view field, const std::string& texturePath);
