/*
 * Inserts line breaks into long unspaced runs so that a message box stays within the screen.
 * FittingTheScreen splits the text at spaces and line ends, and Broken cuts each run wider than
 * the limit at the positions LineEnd picks. All widths come from one TTextMeasure, which holds a
 * screen device context and a font for the call.
 */
#include "message_box_text.h"

#include <algorithm>

namespace MessageBoxText {

namespace {

constexpr wchar_t LineBreak = L'\n';
constexpr int ScreenPartForText = 2; // a line of text takes at most 1/2 of the work area's width

// Measures text as a message box draws it.
class TTextMeasure {
public:
    TTextMeasure() : FContext(GetDC(nullptr))
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            FFont = CreateFontIndirectW(&metrics.lfMessageFont);
        FPrevious = SelectObject(FContext, FFont ? FFont : GetStockObject(DEFAULT_GUI_FONT));
    }
    ~TTextMeasure()
    {
        // The earlier font goes back first, because a font still selected into a context must not
        // be deleted.
        SelectObject(FContext, FPrevious);
        ReleaseDC(nullptr, FContext);
        if (FFont)
            DeleteObject(FFont);
    }
    TTextMeasure(const TTextMeasure&) = delete;
    TTextMeasure& operator=(const TTextMeasure&) = delete;

    int Width(std::wstring_view text) const
    {
        SIZE extent{};
        GetTextExtentPoint32W(FContext, text.data(), static_cast<int>(text.size()), &extent);
        return extent.cx;
    }

private:
    HDC FContext;
    HFONT FFont = nullptr;
    HGDIOBJ FPrevious = nullptr;
};

int WidestLine(HWND window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return (monitor.rcWork.right - monitor.rcWork.left) / ScreenPartForText;
}

// Where a line of run that starts at start must end: the most characters that fit, never between
// the two halves of a surrogate pair, at least one character.
std::size_t LineEnd(std::wstring_view run, std::size_t start, const TTextMeasure& measure, int widest)
{
    std::size_t end = start;
    while (end < run.size()) {
        const std::size_t next = end + (IS_HIGH_SURROGATE(run[end]) && end + 1 < run.size() ? 2 : 1);
        // The first character passes whatever its width, so end moves beyond start and the loop in
        // Broken always advances.
        if (end > start && measure.Width(run.substr(start, next - start)) > widest)
            break;
        end = next;
    }
    // The rest of the run fits, so it is not cut at a delimiter.
    if (end == run.size())
        return end;
    const std::size_t delimiter = run.substr(start, end - start).find_last_of(L"\\/");
    // The delimiter stays at the end of its line. When 40 characters fit, one at index 20 is used
    // (21 > 20), but one at index 19 is not, and the line takes all 40.
    if (delimiter != std::wstring_view::npos && delimiter + 1 > (end - start) / 2)
        return start + delimiter + 1;
    return end;
}

std::wstring Broken(std::wstring_view run, const TTextMeasure& measure, int widest)
{
    if (measure.Width(run) <= widest)
        return std::wstring(run);
    std::wstring broken;
    for (std::size_t start = 0; start < run.size();) {
        const std::size_t end = LineEnd(run, start, measure, widest);
        if (start > 0)
            broken += LineBreak;
        broken += run.substr(start, end - start);
        start = end;
    }
    return broken;
}

} // namespace

std::wstring FittingTheScreen(std::wstring_view text, HWND window)
{
    const TTextMeasure measure;
    const int widest = WidestLine(window);
    std::wstring fitting;
    // start may equal the size: text that is empty or ends in a separator gives a last empty run,
    // which adds nothing.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(L" \r\n", start), text.size());
        fitting += Broken(text.substr(start, end - start), measure, widest);
        if (end < text.size())
            fitting += text[end];
        start = end + 1;
    }
    return fitting;
}

} // namespace MessageBoxText
