/*
 * Reads the focused text control's text and selection for the hot key. This program's own focus
 * object is read through Qt accessibility whenever one of its windows has the focus; otherwise the
 * desktop reader created with the object answers. readOwnFocusedText truncates the text and clamps
 * caret and selection into what was read.
 */
#include "platform/focusedtext.h"

#include <QAccessible>
#include <QGuiApplication>

#include <algorithm>

namespace
{

constexpr int maxChars = 65534;

class ProgramFocusedText : public FocusedTextReader
{
  public:
    FocusedTextResult read(FocusedText* out, QString* detail) override
    {
        // The program's own window cannot be read over the bus while it waits for the answer
        // itself, and does not need to be.
        if (QGuiApplication::focusWindow()) {
            // The diagnostic is set only when the result is not Read, as the reader interface
            // requires.
            const FocusedTextResult r = readOwnFocusedText(out);
            if (r != FocusedTextResult::Read)
                *detail = QStringLiteral("Ve vlastním okně nemá fokus žádné textové pole.");
            return r;
        }
        return m_desktop->read(out, detail);
    }

  private:
    std::unique_ptr<FocusedTextReader> m_desktop = createDesktopFocusedTextReader();
};

} // namespace

FocusedTextResult readOwnFocusedText(FocusedText* out)
{
    QObject* focus = QGuiApplication::focusObject();
    QAccessibleInterface* acc = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    QAccessibleTextInterface* text = acc ? acc->textInterface() : nullptr;
    if (!text)
        return FocusedTextResult::NoTextField;
    out->text = text->text(0, std::min(text->characterCount(), maxChars));
    // The caret may lie beyond a truncated text, so it is clamped to the text's length.
    out->selStart = out->selEnd = std::clamp(text->cursorPosition(), 0, int(out->text.size()));
    if (text->selectionCount() > 0) {
        int a = 0;
        int b = 0;
        // Only the first selection is read. Its ends may come in either order: a selection 10..3
        // gives selStart 3 and selEnd 10.
        text->selection(0, &a, &b);
        a = std::clamp(a, 0, int(out->text.size()));
        b = std::clamp(b, 0, int(out->text.size()));
        out->selStart = std::min(a, b);
        out->selEnd = std::max(a, b);
    }
    return FocusedTextResult::Read;
}

std::unique_ptr<FocusedTextReader> createFocusedTextReader()
{
    return std::make_unique<ProgramFocusedText>();
}
