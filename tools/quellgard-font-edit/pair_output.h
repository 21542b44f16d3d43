#pragma once

// Where the edited pair goes: its files written whole and put in place together, with the
// merge's guarantees for its outputs.

#include "byte_image.h"

#include <string>
#include <vector>

struct TPairOutputFile {
    const TMemoryStream& Image;
    std::string Path;
    // The name as the user knows it, for messages.
    std::string ShownName;
};

// Finishes or undoes what a replacement that was interrupted left in the folders of paths, so
// that files being edited in place are read whole. Throws TConvertError; returns the warnings
// to show, a line each.
[[nodiscard]] std::vector<std::string> SettleFolders(const std::vector<std::string>& paths);

class TOutputFolders;

// Writes one or two files into held folders, replacing their targets all together or not at all.
void WritePairFiles(TOutputFolders& held, const std::vector<TPairOutputFile>& files);

// The same, holding their folders for the while. Returns the warnings to show, a line each.
[[nodiscard]] std::vector<std::string> WritePairFiles(const std::vector<TPairOutputFile>& files);
