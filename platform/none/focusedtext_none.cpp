/*
 * Desktop reader for platforms with no way to read other programs: each read fills only the
 * diagnostic and returns NoAccess, and enabling accessibility does nothing.
 */
#include "platform/focusedtext.h"

namespace
{

class NoFocusedText : public FocusedTextReader
{
  public:
    FocusedTextResult read(FocusedText*, QString* detail) override
    {
        *detail = QStringLiteral("Čtení textu jiné aplikace není na této platformě k dispozici.");
        return FocusedTextResult::NoAccess;
    }
};

} // namespace

std::unique_ptr<FocusedTextReader> createDesktopFocusedTextReader()
{
    return std::make_unique<NoFocusedText>();
}

void enableDesktopAccessibility() {}
