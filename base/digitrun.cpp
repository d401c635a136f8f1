/*
 * Picks the digits the hot key copies from a text: the first digit run of a selection, or the run
 * around the caret.
 */
#include "base/digitrun.h"

#include <algorithm>

namespace
{

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString firstRun(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (isDigit(c))
            out.append(c);
        else if (!out.isEmpty())
            break;
    }
    return out;
}

} // namespace

QString collectDigits(const QString& text, int selStart, int selEnd)
{
    const int size = static_cast<int>(text.size());
    // Positions out of range are clamped, so −3 counts as 0.
    selStart = std::clamp(selStart, 0, size);
    selEnd = std::clamp(selEnd, 0, size);
    if (selStart < selEnd)
        return firstRun(text.mid(selStart, selEnd - selStart)).trimmed();
    if (text.isEmpty())
        return QString();
    const int caret = selStart;
    QString out;
    // In "ab 12345 c" with the caret between 3 and 4, the two loops give "12345"; a caret next to
    // a non-digit takes digits from the other side only.
    for (int i = caret - 1; i >= 0 && isDigit(text.at(i)); --i)
        out.prepend(text.at(i));
    for (int i = caret; i < size && isDigit(text.at(i)); ++i)
        out.append(text.at(i));
    return out.trimmed();
}
