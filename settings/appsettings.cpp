/*
 * Saves the application settings and then updates the main window, and keeps two values of this
 * machine in the program INI file instead of the database. saveAppSettings runs every check on the
 * pending SettingsEdit values and stores only when all of them passed. applySettingsAfterDialog
 * pushes a settings row into the Till and its panel. The editor and resend functions open the INI
 * file anew on each call.
 */
#include "settings/appsettings.h"

#include "base/paths.h"
#include "db/columns.h"
#include "db/settingsrow.h"
#include "settings/eetsettings.h"
#include "settings/settingsedit.h"
#include "till/till.h"

#include <QSettings>

namespace settings
{

QString saveAppSettings(SettingsEdit& edit, int copies)
{
    if (!edit.exists())
        return QStringLiteral("Tabulka eet_nast nemá řádek nastavení, nastavení nelze uložit.");

    // The rates start at 0, so an empty field compares as 0. Example: 21, empty, 10 becomes 21, 0,
    // 10, and 0 < 10 fails the order check.
    qint64 rates[3] = {0, 0, 0};
    const QString names[3] = {col::dph1, col::dph2, col::dph3};
    for (int i = 0; i < 3; ++i) {
        const QString t = edit.text(names[i]);
        if (!t.trimmed().isEmpty() && !parseWhole(t, &rates[i]))
            return rateErrorMessage;
    }
    // The identity checks run before the column checks, and the first refusal found is the one
    // returned.
    QString refusal = identityRefusal(edit);
    if (refusal.isEmpty())
        refusal = edit.check();
    if (!refusal.isEmpty())
        return refusal;
    if (rates[0] < rates[1] || rates[1] < rates[2])
        return rateOrderMessage;

    // The copy count and the interface 3 copies join the pending values, so store writes them in
    // the same single update.
    edit.set(QStringLiteral("pocet_tisku"), QString::number(copies));
    keepInterface3Copy(edit);
    edit.store();
    return QString();
}

void applySettingsAfterDialog(Till& till, const SettingsRow& row)
{
    till.applySettings(row);
    PanelState& p = till.panel;
    p.vatItems = {row.text(col::dph1), row.text(col::dph2), row.text(col::dph3), QStringLiteral("0")};
    // A non-payer gets index 3, which is the "0" entry appended after the three rates.
    if (row.text(col::platce_dph) != QLatin1String("A")) {
        p.vatIndex = 3;
        p.vatText = QStringLiteral("0");
    } else {
        till.resetVatBox();
    }
}

QString externalEditor()
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Editor/Program")).toString().trimmed();
}

void setExternalEditor(const QString& command)
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    if (command.trimmed().isEmpty())
        ini.remove(QStringLiteral("Editor/Program"));
    else
        ini.setValue(QStringLiteral("Editor/Program"), command.trimmed());
}

namespace
{
const QString resendKey = QStringLiteral("EET/OpakovatOdeslani");
}

int resendMinutes()
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    bool ok = false;
    const int minutes = ini.value(resendKey).toString().trimmed().toInt(&ok);
    // Text that is not a number, or a value outside 0 to maxResendMinutes such as 300, falls back
    // to defaultResendMinutes.
    return ok && minutes >= 0 && minutes <= maxResendMinutes ? minutes : defaultResendMinutes;
}

void setResendMinutes(int minutes)
{
    QSettings ini(programIniFile(), QSettings::IniFormat);
    // The value is clamped to 0 to maxResendMinutes, and sync writes the file at once.
    ini.setValue(resendKey, QString::number(qBound(0, minutes, maxResendMinutes)));
    ini.sync();
}

} // namespace settings
