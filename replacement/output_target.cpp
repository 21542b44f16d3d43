#include "output_target.h"

#include "file_names.h"
#include "output_error.h"
#include "platform.h"

namespace {

// Whether path, of that kind, names input. A name that names nothing can be only an input that
// is gone too: an input that is there is not looked up again by its place.
bool IsInput(const std::string& path, Platform::TFileKind kind, const std::string& input)
{
    if (input.empty())
        return false;
    if (kind == Platform::TFileKind::Missing && Platform::KindOf(input) != Platform::TFileKind::Missing)
        return false;
    return Platform::SameFile(path, input);
}

} // namespace

void CheckOutputTarget(const std::string& path, const std::string& shownName, std::span<const std::string> inputs)
{
    // A device name would open the device, wherever it stands.
    const std::string fileName = FileNamePart(path);
    // So would a link that another user planted in a shared folder, whatever it leads to.
    if (Platform::IsDeviceName(path) || fileName.empty() || !Platform::FileNameFits(FolderPart(path), fileName) ||
        Platform::FollowsForeignLink(path))
        throw OutputError::FileCreate(shownName);
    const Platform::TFileKind kind = Platform::KindOf(path);
    switch (kind) {
    case Platform::TFileKind::Folder:
    case Platform::TFileKind::LinkLoop: throw OutputError::FileCreate(shownName);
    case Platform::TFileKind::Other: throw OutputError::OutputNotRegularFile(shownName);
    case Platform::TFileKind::Regular:
        if (!Platform::MayWrite(path))
            throw OutputError::OutputReadOnly(shownName);
        break;
    case Platform::TFileKind::Missing: break;
    }
    for (const std::string& input : inputs)
        if (IsInput(path, kind, input))
            throw OutputError::OutputIsInput(shownName, input);
}

void CheckDistinctOutputs(const std::string& firstPath, const std::string& firstShown,
                          const std::string& secondPath, const std::string& secondShown)
{
    if (Platform::SameFile(firstPath, secondPath))
        throw OutputError::OutputsNameSameFile(firstShown, secondShown);
}
