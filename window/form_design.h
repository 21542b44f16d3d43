#pragma once

// The design of the one window, shared by the Qt window and the Win32 window so that the two
// cannot drift apart: its settings, its components in creation order with their geometry, texts
// and tab order, and what its handlers do that needs no toolkit.

#include "pair_checks.h"
#include "quellgard_config.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FormDesign {

struct TRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

enum class TKind { Label, EditBox, Button, Memo, OpenDialog };

// The rows of the window; OpenDialog, the font box and the texture box of a row belong together.
enum class TRow { None, Normal, Kanji, Generate };

inline constexpr int NotInTabOrder = -1;

struct TComponent {
    std::string_view Name;
    TKind Kind;
    TRect Geometry;      // at 96 pixels per inch; dialogs have none
    std::string_view Text; // caption or default text; '&' marks the accelerator
    bool Enabled;
    int TabOrder;
    TRow Row;
};

inline constexpr std::string_view FormName = "FormMain";
inline constexpr std::string_view ApplicationTitle = QuellgardApplicationTitle;
inline constexpr std::string_view InformationCaption = "情報";
inline constexpr std::string_view WarningCaption = "警告";
inline constexpr TRect FormGeometry{207, 107, 680, 376}; // client area
inline constexpr int DesignedDotsPerInch = 96;
inline constexpr std::string_view FontFamily = "MS UI Gothic";
inline constexpr int FontPixelHeight = 12;
inline constexpr std::string_view FontFilterDescription = "Quellgard fnt files (*.fnt)";
inline constexpr std::string_view FontFilterPattern = "*.FNT";

extern const std::array<TComponent, 15> Components;

// The components that take part in the tab order, in that order (the disabled boxes included:
// focus skips them).
std::array<const TComponent*, 10> TabOrder();

const TComponent& Component(std::string_view name);
// nullptr for a name that is no component.
const TComponent* FindComponent(std::string_view name);

// The error box shows a message with a closing "." when its last character sorts above "."
// (compared by its first byte, unsigned): Japanese text, letters and digits get one, ")" does not.
std::string WithClosingPeriod(std::string message);

// What the warning box asks before Generate writes a pair with findings: each on a line of its
// own, then whether to generate anyway.
std::string GenerateAnywayQuestion(const std::vector<TFinding>& findings);

// The accelerator letter of a caption ("&Generate" gives 'G'), upper case; none for no '&'.
std::optional<char> AcceleratorOf(std::string_view caption);

// The button whose caption marks letter (upper case) as its accelerator; nullptr for none.
const TComponent* ButtonWithAccelerator(char letter);

// Where relative output names go: the program's folder, or the user's home folder when the
// program's folder cannot be written (an installed copy); throws the I/O error when neither
// can be found.
std::string OutputFolder();

} // namespace FormDesign
