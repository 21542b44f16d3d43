#pragma once

// The rules for the names that Generate and the pictures write to, in one place for the window
// and the command-line tool: the texture-name field that lets the written pair open again, and
// the targets that must never be replaced.

#include <span>
#include <string>

// The texture-name field, in the field's code page, that names the texture at texturePath from
// the folder of the font at fontPath: the texture's name without ".tex", behind the relative way
// from the font's folder to the texture's when they differ. Refuses (TConvertError, naming
// shownTexture) a texture name that loading would not find again: one not ending in ".tex", with
// nothing before it, ending in a byte that loading strips, too long for the field, that the
// code page cannot hold, or on another drive than the font. A folder that does not exist gets
// the create error of its output.
std::string TextureFieldFor(const std::string& fontPath, const std::string& shownFont,
                            const std::string& texturePath, const std::string& shownTexture);

// Refuses (TConvertError, naming shownName) an output at path that would replace something of
// the user's by accident: one of the loaded inputs, anything that is not a regular file, or a
// file the user may not write. Names that cannot become a file (a device's name among them) get
// the create error.
void CheckOutputTarget(const std::string& path, const std::string& shownName, std::span<const std::string> inputs);

// Refuses two outputs that name one file.
void CheckDistinctOutputs(const std::string& firstPath, const std::string& firstShown,
                          const std::string& secondPath, const std::string& secondShown);
