/*
 * Turns window events into calls on the converter and its results into calls on the view. Clicks
 * and keys end in the same button handlers, which run inside ReportingFailures so that a standard
 * exception becomes an error box. The converter in turn calls back through the TSurroundings
 * overrides at the end, which pass on to the view or to FormDesign. FormCreate must run before any
 * button handler, as those use FConverter unchecked.
 */
#include "form_main.h"

#include <cctype>
#include <exception>

void TFormMainController::FormCreate()
{
    // The cast is written here because TSurroundings is a private base, which make_unique could
    // not convert to. The folder is looked up only so that a failure shows at the start.
    ReportingFailures([this] {
        FConverter = std::make_unique<TFontConverter>(static_cast<TSurroundings&>(*this));
        static_cast<void>(OutputFolder());
    });
}

void TFormMainController::FormDestroy()
{
    FConverter.reset();
}

void TFormMainController::ButtonOpenNormalClick()
{
    ReportingFailures([this] { OpenFontPair(FRowNormal); });
}

void TFormMainController::ButtonOpenKanjiClick()
{
    ReportingFailures([this] { OpenFontPair(FRowKanji); });
}

// Findings of the checks before a merge are asked about first; No leaves everything as it was.
void TFormMainController::ButtonGenerateClick()
{
    ReportingFailures([this] {
        const std::vector<TFinding> findings = FConverter->Findings();
        if (!findings.empty() && !FView.AskYesNo(FormDesign::GenerateAnywayQuestion(findings)))
            return;
        FConverter->Generate();
    });
}

// A name other than these three does nothing.
void TFormMainController::Click(std::string_view button)
{
    if (button == "ButtonOpenNormal")
        ButtonOpenNormalClick();
    else if (button == "ButtonOpenKanji")
        ButtonOpenKanjiClick();
    else if (button == "ButtonGenerate")
        ButtonGenerateClick();
}

template <typename THandler>
void TFormMainController::ReportingFailures(THandler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        // The exception has already ended the handler, so its remaining steps are skipped.
        FView.ShowError(FormDesign::WithClosingPeriod(error.what()));
    }
}

// A cancelled dialog changes nothing, not even the log; a failed load leaves the row's boxes
// showing the previous load.
void TFormMainController::OpenFontPair(TOpenRow& row)
{
    const auto chosen = FView.ChooseFont(row.Dialog, row.LastPath);
    if (!chosen)
        return;
    // Stored before the load, so the next dialog offers this path even if loading fails.
    row.LastPath = *chosen;
    (*FConverter.*row.Open)(row.LastPath);
    const TFontPair& loaded = (*FConverter.*row.Pair)();
    FView.SetText(row.FontBox, loaded.FileFnt);
    FView.SetText(row.TextureBox, loaded.FileTex);
}

bool TFormMainController::PressAccelerator(char letter)
{
    const auto* button = FormDesign::ButtonWithAccelerator(
        static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (button)
        Click(button->Name);
    return button != nullptr;
}

// The order of the tests matters: Esc is used up even with modifiers, and Alt works before the
// focus is looked at. A plain 'g' generates on a focused button, but in an edit box it is left to
// the toolkit as typing.
bool TFormMainController::KeyPressed(std::string_view component, const TKeyPress& press)
{
    if (press.Key == TKey::Escape)
        return true;
    if (press.OtherModifiers)
        return false;
    if (press.Alt)
        return press.Key == TKey::Letter && PressAccelerator(press.Letter);
    const auto* focused = FormDesign::FindComponent(component);
    if (!focused || focused->Kind != FormDesign::TKind::Button)
        return false;
    switch (press.Key) {
    case TKey::Letter: return PressAccelerator(press.Letter);
    case TKey::Enter: Click(component); return true;
    case TKey::Right:
    case TKey::Down: FView.MoveFocus(true); return true;
    case TKey::Left:
    case TKey::Up: FView.MoveFocus(false); return true;
    default: return false;
    }
}

void TFormMainController::AppendLog(const std::string& line)
{
    FView.AppendLog(line);
}

std::string TFormMainController::OutputTextureName()
{
    return FView.Text("EditFileTexGenerate");
}

std::string TFormMainController::OutputFontName()
{
    return FView.Text("EditFileFntGenerate");
}

std::string TFormMainController::OutputFolder()
{
    // The qualifier is needed: a bare OutputFolder() would call this method again without end.
    return FormDesign::OutputFolder();
}

void TFormMainController::ShowInformation(const std::string& text)
{
    FView.ShowInformation(text);
}
