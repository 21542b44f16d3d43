#include "output_names.h"

#include "convert_error.h"
#include "file_names.h"
#include "font_layout.h"
#include "platform.h"
#include "texture_file_name.h"
#include "texture_name_field.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

// The parts of a full folder name between its delimiters: "/a/b/" gives "", "a", "b".
std::vector<std::string> FolderParts(std::string folder)
{
    std::vector<std::string> parts;
    while (!folder.empty()) {
        folder.pop_back();
        parts.insert(parts.begin(), FileNamePart(folder));
        folder = FolderPart(folder);
    }
    return parts;
}

// How many leading parts name the root: a drive ("C:"), a share ("\\server\share"), or "/".
std::size_t RootParts(const std::vector<std::string>& parts)
{
    constexpr std::size_t ShareRootParts = 4;
    const bool share = parts.size() >= 2 && parts[0].empty() && parts[1].empty();
    return share ? ShareRootParts : 1;
}

using TPartsEqual = bool (*)(std::string_view, std::string_view);

bool SameBytes(std::string_view first, std::string_view second)
{
    return first == second;
}

// How the parts of two folder names may be taken for one folder: as the system compares names,
// and byte for byte. In a case-sensitive folder (every folder under Wine) two names that differ
// only in letter case are two folders, and only the way that spells each part as it stands
// reaches the texture; the proof (FieldReopens) tells which way does.
constexpr TPartsEqual PartComparisons[] = {Platform::SameName, SameBytes};

// The way from folder from to folder to, full names of one kind, the parts that equal takes for
// one shared: "" when they are one, nullopt when no relative way exists (other drives).
std::optional<std::string> RelativeWay(const std::string& from, const std::string& to, TPartsEqual equal)
{
    const auto fromParts = FolderParts(from);
    const auto toParts = FolderParts(to);
    std::size_t common = 0;
    while (common < fromParts.size() && common < toParts.size() && equal(fromParts[common], toParts[common]))
        ++common;
    if (common < RootParts(fromParts) || common < RootParts(toParts))
        return std::nullopt;
    return WayPastCommonParts(fromParts, toParts, common);
}

// The names of the folder of path that relative names in it may be resolved from.
std::vector<std::string> FolderNamesOf(const std::string& path, const std::string& shownName)
{
    auto names = Platform::FolderNamesForRelativeNames(FolderPart(path));
    if (names.empty())
        throw ConvertError::FileCreate(shownName);
    return names;
}

// The field that way and stem make, or the refusal of it.
std::string FieldFrom(const std::string& way, const std::string& stem, const std::string& shownTexture)
{
    const auto field = Platform::FieldBytesFromName(way + stem);
    if (!field)
        throw ConvertError::OutputTextureNotInCodePage(shownTexture);
    if (static_cast<unsigned char>(field->back()) <= FontLayout::HighestFillerByte)
        throw ConvertError::OutputTextureNotFound(shownTexture);
    if (field->size() > FontLayout::TextureNameMaxLength)
        throw ConvertError::OutputTextureNameTooLong(shownTexture, field->size());
    return *field;
}

} // namespace

bool FieldReopens(const std::string& fontPath, std::string_view field, const std::string& texturePath)
{
    const std::string name = TextureNameFromField(field);
    return !Platform::IsRemoteOrDevicePath(name) &&
           Platform::SameFile(ResolveAgainst(FolderPart(fontPath), name), texturePath);
}

// Of the ways from each name of the font's folder to the same kind of name of the texture's, the
// parts shared as the system compares names or byte for byte, the shortest that the font's
// loading resolves to the texture (the bare name when both folders are one), the system's own
// kind and comparison first among equals.
std::string TextureFieldFor(const std::string& fontPath, const std::string& shownFont,
                            const std::string& texturePath, const std::string& shownTexture)
{
    const std::string fileName = FileNamePart(texturePath);
    const std::string_view extension = std::string_view(fileName).substr(
        fileName.size() - std::min(fileName.size(), TextureExtension.size()));
    if (fileName.size() <= TextureExtension.size() || !Platform::SameName(extension, TextureExtension))
        throw ConvertError::OutputTextureNotFound(shownTexture);
    const std::string stem = fileName.substr(0, fileName.size() - TextureExtension.size());

    const auto textureFolders = FolderNamesOf(texturePath, shownTexture);
    const auto fontFolders = FolderNamesOf(fontPath, shownFont);
    std::optional<std::string> best;
    std::exception_ptr refusal;
    bool anyWay = false;
    for (std::size_t name = 0; name < std::min(fontFolders.size(), textureFolders.size()); ++name) {
        for (const TPartsEqual equal : PartComparisons) {
            const auto way = RelativeWay(fontFolders[name], textureFolders[name], equal);
            if (!way)
                continue;
            anyWay = true;
            try {
                std::string field = FieldFrom(*way, stem, shownTexture);
                if ((!best || field.size() < best->size()) && FieldReopens(fontPath, field, texturePath))
                    best = std::move(field);
            } catch (const TConvertError&) {
                if (!refusal)
                    refusal = std::current_exception();
            }
        }
    }
    if (best)
        return *best;
    if (refusal)
        std::rethrow_exception(refusal);
    if (!anyWay)
        throw ConvertError::OutputTextureOnOtherDrive(shownTexture);
    throw ConvertError::OutputTextureNotReopened(shownTexture);
}
