#include "file_chooser.h"

#include "convert_error.h"
#include "utf16.h"
#include "wide_text.h"

#include <commdlg.h>

#include <vector>

namespace {

// Room for the longest name the wide file functions take.
constexpr DWORD NameCharacters = 32768;
// The I/O error that a name too long for the dialog is reported with.
constexpr int BadFileNameCode = 3;

// Pairs of description and pattern, each ended by a null character, and a null after the last.
std::wstring FontFilter()
{
    std::wstring filter = Platform::Utf16(FormDesign::FontFilterDescription);
    filter += L'\0';
    filter += Platform::Utf16(FormDesign::FontFilterPattern);
    filter += L'\0';
    return filter;
}

} // namespace

// No OFN_FILEMUSTEXIST or OFN_PATHMUSTEXIST: a typed name that does not exist is accepted, and
// loading it then reports the open error, as for any other font that cannot be opened.
std::optional<std::string> TOpenFileDialogs::Choose(HWND owner, const FormDesign::TComponent&,
                                                    const std::string& lastPath)
{
    const std::wstring filter = FontFilter();
    std::vector<wchar_t> name(NameCharacters, L'\0');
    const std::wstring offered = Platform::Utf16(lastPath);
    if (offered.size() < name.size())
        offered.copy(name.data(), offered.size());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = NameCharacters;
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (GetOpenFileNameW(&dialog))
        return Platform::Utf8(name.data());
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
        throw ConvertError::InOut(BadFileNameCode);
    return std::nullopt;
}
