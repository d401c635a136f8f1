#pragma once

#include <QString>

#include <memory>

// The text control that has the focus in the foreground application, as read for the
// Ctrl+Alt+E hot key: its text (at most 65534 characters) and its selection; without a
// selection selStart == selEnd is the caret.
struct FocusedText {
    QString text;
    int selStart = 0;
    int selEnd = 0;
};

enum class FocusedTextResult {
    Read,        // the focused text was read
    NoTextField, // the foreground program is readable, but no text field in it has the focus
    Unreadable,  // the foreground program does not show itself to the accessibility bus
    NoAccess,    // there is no way to read other programs (no accessibility bus, no platform support)
};

class FocusedTextReader
{
  public:
    virtual ~FocusedTextReader() = default;
    // Fills *out only on Read; otherwise *detail says what failed (a diagnostic for stderr).
    virtual FocusedTextResult read(FocusedText* out, QString* detail) = 0;
};

// The program's own focused widget while one of its windows is active; otherwise the desktop's
// accessibility bus (AT-SPI) where available, skipping this program's own entry there. A program
// that has just got the focus back (after a key grab) may need a moment before it shows its
// focused field on the bus, so a failed walk is retried for up to about 300 ms.
std::unique_ptr<FocusedTextReader> createFocusedTextReader();

// Only the desktop part of the reader above (tests and the reader itself).
std::unique_ptr<FocusedTextReader> createDesktopFocusedTextReader();

// The focused text of this program's own focus object, read through its accessibility
// interface (line edits, text edits, spin boxes...). NoTextField when it has none.
FocusedTextResult readOwnFocusedText(FocusedText* out);

// Asks the desktop to turn accessibility on (org.a11y.Status.IsEnabled on the session bus), so
// that programs started from now on show their text fields on the accessibility bus. Does
// nothing without a session bus.
void enableDesktopAccessibility();
