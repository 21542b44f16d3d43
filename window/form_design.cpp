/*
 * Holds the window's component table and the toolkit-free helpers that work on it. The lookups by
 * name, tab position and accelerator search that table and return pointers or references into it,
 * so these stay valid as long as the program runs. The remaining functions word the error and
 * warning texts and choose the folder for relative output names.
 */
#include "form_design.h"

#include "convert_error.h"
#include "multibyte_text.h"
#include "platform.h"
#include "quellgard_config.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace FormDesign {

namespace {

constexpr TRect NoGeometry{0, 0, 0, 0};
constexpr bool Enabled = true;
constexpr bool Disabled = false;

} // namespace

// The tab numbers run from 0 to 9, each used once, and TabOrder depends on that. A component added
// to the tab order needs the next free number and larger array sizes here and in TabOrder.
const std::array<TComponent, 15> Components = {{
    {"LabelFileNormal", TKind::Label, {8, 8, 59, 12}, "FontNormal", Enabled, NotInTabOrder, TRow::Normal},
    {"LabelFileKanji", TKind::Label, {8, 40, 48, 12}, "FontKanji", Enabled, NotInTabOrder, TRow::Kanji},
    {"LabelFileGenerate", TKind::Label, {8, 72, 69, 12}, "FontGenerate", Enabled, NotInTabOrder, TRow::Generate},
    {"EditFileFntNormal", TKind::EditBox, {88, 8, 249, 20}, "", Disabled, 5, TRow::Normal},
    {"EditFileFntKanji", TKind::EditBox, {88, 40, 249, 20}, "", Disabled, 7, TRow::Kanji},
    {"EditFileFntGenerate", TKind::EditBox, {88, 72, 249, 20}, DefaultOutputFontName, Enabled, 2, TRow::Generate},
    {"ButtonGenerate", TKind::Button, {600, 96, 75, 25}, "&Generate", Enabled, 4, TRow::Generate},
    {"EditFileTexNormal", TKind::EditBox, {344, 8, 249, 20}, "", Disabled, 6, TRow::Normal},
    {"EditFileTexKanji", TKind::EditBox, {344, 40, 249, 20}, "", Disabled, 8, TRow::Kanji},
    {"EditFileTexGenerate", TKind::EditBox, {344, 72, 249, 20}, DefaultOutputTextureName, Enabled, 3, TRow::Generate},
    {"ButtonOpenNormal", TKind::Button, {600, 8, 75, 25}, "&OpenNormal", Enabled, 0, TRow::Normal},
    {"ButtonOpenKanji", TKind::Button, {600, 40, 75, 25}, "Open&Kanji", Enabled, 1, TRow::Kanji},
    {"Memo1", TKind::Memo, {16, 136, 641, 233}, "", Enabled, 9, TRow::None},
    {"OpenDialogFileFntNormal", TKind::OpenDialog, NoGeometry, "", Enabled, NotInTabOrder, TRow::Normal},
    {"OpenDialogFileFntKanji", TKind::OpenDialog, NoGeometry, "", Enabled, NotInTabOrder, TRow::Kanji},
}};

// Each component goes into the slot of its own number, whatever its place in the table. A number
// past the end makes at() throw; a duplicate would overwrite one entry and leave a null pointer in
// the unused slot.
std::array<const TComponent*, 10> TabOrder()
{
    std::array<const TComponent*, 10> order{};
    for (const TComponent& component : Components)
        if (component.TabOrder != NotInTabOrder)
            order.at(static_cast<std::size_t>(component.TabOrder)) = &component;
    return order;
}

const TComponent* FindComponent(std::string_view name)
{
    const auto found = std::find_if(Components.begin(), Components.end(),
                                    [name](const TComponent& component) { return component.Name == name; });
    return found == Components.end() ? nullptr : &*found;
}

// For names that must exist: an unknown one throws, where FindComponent returns nullptr.
const TComponent& Component(std::string_view name)
{
    const TComponent* found = FindComponent(name);
    if (!found)
        throw std::invalid_argument("no component " + std::string(name));
    return *found;
}

std::string WithClosingPeriod(std::string message)
{
    // The start of the last character is needed because a later byte of a multibyte character says
    // nothing about its order. The casts matter where char is signed: bytes from 0x80 up would be
    // negative and sort below the period. A message already ending in "." stays as it is, since
    // the comparison is strict.
    const auto last = LastCharacterStart(message);
    if (last != std::string::npos && static_cast<unsigned char>(message[last]) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

std::string GenerateAnywayQuestion(const std::vector<TFinding>& findings)
{
    std::string question = "The merged font would be wrong in the game:\n\n";
    for (const TFinding& finding : findings)
        question += "- " + finding.Text + "\n";
    return question + "\nGenerate anyway?";
}

// Only the first '&' counts, and one at the very end marks nothing. In "Open&Kanji" it is at index
// 4, so the result is 'K'.
std::optional<char> AcceleratorOf(std::string_view caption)
{
    const auto mark = caption.find('&');
    if (mark == std::string_view::npos || mark + 1 >= caption.size())
        return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[mark + 1])));
}

// A caption without an accelerator gives nullopt, which equals no letter. If two buttons shared a
// letter, the earlier one in the table would win.
const TComponent* ButtonWithAccelerator(char letter)
{
    for (const TComponent& component : Components)
        if (component.Kind == TKind::Button && AcceleratorOf(component.Text) == letter)
            return &component;
    return nullptr;
}

std::string OutputFolder()
{
    try {
        const std::string folder = Platform::ProgramFolder();
        if (Platform::CanCreateIn(folder))
            return folder;
        // With no home folder known, the program's folder is returned although nothing can be
        // created in it.
        if (const auto home = Platform::HomeFolder())
            return *home;
        return folder;
    } catch (const Platform::TSystemError& error) {
        throw ConvertError::InOut(error.InOutCode);
    }
}

} // namespace FormDesign
