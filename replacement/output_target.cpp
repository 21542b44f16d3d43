#include "output_target.h"

#include "file_names.h"
#include "output_error.h"
#include "platform.h"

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
    // A name that names nothing can be an input only that is gone too: the others are not
    // looked up by their places.
    for (const std::string& input : inputs)
        if (!input.empty() && (kind != Platform::TFileKind::Missing || Platform::KindOf(input) == Platform::TFileKind::Missing) &&
            Platform::SameFile(path, input))
            throw OutputError::OutputIsInput(shownName, input);
}

void CheckDistinctOutputs(const std::string& firstPath, const std::string& firstShown,
                          const std::string& secondPath, const std::string& secondShown)
{
    if (Platform::SameFile(firstPath, secondPath))
        throw OutputError::OutputsNameSameFile(firstShown, secondShown);
}
