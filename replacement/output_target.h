#pragma once

// The targets that writing outputs must never replace by accident.

#include <span>
#include <string>

// Refuses (TOutputError, naming shownName) an output at path that would replace something of
// the user's by accident: one of the loaded inputs, anything that is not a regular file, or a
// file the user may not write. Names that cannot become a file (a device's name among them) and
// links that another user planted in a folder shared with the sticky bit get the create error.
void CheckOutputTarget(const std::string& path, const std::string& shownName, std::span<const std::string> inputs);

// Refuses two outputs that name one file.
void CheckDistinctOutputs(const std::string& firstPath, const std::string& firstShown,
                          const std::string& secondPath, const std::string& secondShown);
