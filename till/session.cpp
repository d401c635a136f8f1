/*
 * Converts the settings row's yes/no letters to YesNo and back, and reads the two command-line
 * switches into the session.
 */
#include "till/session.h"

YesNo yesNoFromStored(const QString& stored)
{
    // The match is exact and case-sensitive, so "a" or " A" gives Other.
    if (stored == QLatin1String("A"))
        return YesNo::Yes;
    if (stored == QLatin1String("N"))
        return YesNo::No;
    return YesNo::Other;
}

QString storedYesNo(YesNo value)
{
    switch (value) {
    case YesNo::Yes:
        return QStringLiteral("A");
    case YesNo::No:
        return QStringLiteral("N");
    case YesNo::Other:
        break;
    }
    return QString();
}

void applySwitches(Session& s, const QStringList& arguments)
{
    // Both flags are cleared first, so a switch missing from this call is off even if an earlier
    // call set it.
    s.rezim_navrhu = false;
    s.tichy_rezim = false;
    for (const QString& a : arguments) {
        if (a == QLatin1String("/e"))
            s.rezim_navrhu = true;
        else if (a == QLatin1String("/jo"))
            s.tichy_rezim = true;
    }
}
