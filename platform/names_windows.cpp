#include "windows_calls.h"

#include <algorithm>
#include <cctype>

namespace Platform {

bool IsAbsolute(std::string_view name)
{
    const bool driveRoot = name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
                           IsDelimiter(name[2]);
    // "\x" is the root of the current drive; "\\server\share" and "//server/share" too start so.
    return driveRoot || (!name.empty() && IsDelimiter(name[0]));
}

bool IsRemoteOrDevicePath(std::string_view name)
{
    // "\\server\share", "\\.\device", "\\?\..." all start with two delimiters; "\??\" is the
    // native object namespace.
    const bool twoDelimiters = name.size() >= 2 && IsDelimiter(name[0]) && IsDelimiter(name[1]);
    const bool objectNamespace = name.size() >= 4 && IsDelimiter(name[0]) && name[1] == '?' && name[2] == '?' &&
                                 IsDelimiter(name[3]);
    return twoDelimiters || objectNamespace || IsDeviceName(name);
}

namespace {

bool EqualIgnoringAsciiCase(std::string_view text, std::string_view upper)
{
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char c, char u) {
        return (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == u;
    });
}

// A part of a name (between delimiters and colons) that the system takes for a device: it drops
// trailing dots and spaces, then looks at what stands before the first dot, less trailing spaces.
bool IsDeviceStem(std::string_view part)
{
    constexpr std::string_view Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    constexpr std::string_view NumberedDevices[] = {"COM", "LPT"};
    constexpr std::string_view DeviceNumbers[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                  "\u00B9", "\u00B2", "\u00B3"};
    const auto kept = part.find_last_not_of(". ");
    if (kept == std::string_view::npos)
        return false;
    std::string_view stem = part.substr(0, kept + 1);
    stem = stem.substr(0, stem.find('.'));
    stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
    for (const std::string_view device : Devices)
        if (EqualIgnoringAsciiCase(stem, device))
            return true;
    for (const std::string_view device : NumberedDevices) {
        if (stem.size() <= device.size() || !EqualIgnoringAsciiCase(stem.substr(0, device.size()), device))
            continue;
        for (const std::string_view number : DeviceNumbers)
            if (stem.substr(device.size()) == number)
                return true;
    }
    return false;
}

} // namespace

bool IsDeviceName(std::string_view name)
{
    // Delimiters and the colon are ASCII, never part of a UTF-8 character.
    const auto delimiter = name.find_last_of("\\/");
    std::string_view last = delimiter == std::string_view::npos ? name : name.substr(delimiter + 1);
    for (;;) {
        const auto colon = last.find(':');
        if (IsDeviceStem(last.substr(0, colon)))
            return true;
        if (colon == std::string_view::npos)
            return false;
        last = last.substr(colon + 1);
    }
}

bool SameName(std::string_view first, std::string_view second)
{
    const auto a = Wide(first);
    const auto b = Wide(second);
    if (!a || !b)
        return first == second;
    return CompareStringOrdinal(a->data(), static_cast<int>(a->size()), b->data(), static_cast<int>(b->size()), TRUE) ==
           CSTR_EQUAL;
}

std::string PlaceName(const std::string& path)
{
    const auto wide = Wide(path);
    if (!wide)
        return path;
    const std::wstring opened = OpenedFullName(*wide);
    const auto folderEnd = opened.find_last_of(L'\\');
    if (IsLongOrDeviceForm(opened) || folderEnd == std::wstring::npos)
        return Utf8(Folded(opened));
    const std::string folder = Utf8(std::wstring_view(opened).substr(0, folderEnd + 1));
    const std::string canonical = CanonicalFolder(folder).value_or(folder);
    return Utf8(Folded(Wide(canonical).value_or(std::wstring()) + opened.substr(folderEnd + 1)));
}

std::string NameFromFieldBytes(std::string_view bytes)
{
    if (bytes.empty())
        return std::string();
    const int length = static_cast<int>(bytes.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideLength, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), wideLength);
    return Utf8(wide);
}

std::optional<std::string> FieldBytesFromName(std::string_view name)
{
    const auto wide = Wide(name);
    if (!wide)
        return std::nullopt;
    if (wide->empty())
        return std::string();
    const int length = static_cast<int>(wide->size());
    // The code page UTF-8 takes neither the flag nor the question (Windows 10 1903 and later
    // with an activeCodePage manifest); the round trip below answers it there.
    const bool utf8CodePage = GetACP() == CP_UTF8;
    const DWORD flags = utf8CodePage ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* askUsedDefault = utf8CodePage ? nullptr : &usedDefault;
    const int fieldLength = WideCharToMultiByte(CP_ACP, flags, wide->data(), length, nullptr, 0, nullptr, askUsedDefault);
    if (fieldLength <= 0 || usedDefault)
        return std::nullopt;
    std::string field(static_cast<std::size_t>(fieldLength), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide->data(), length, field.data(), fieldLength, nullptr, askUsedDefault);
    if (usedDefault || Wide(NameFromFieldBytes(field)) != wide)
        return std::nullopt;
    return field;
}

} // namespace Platform
