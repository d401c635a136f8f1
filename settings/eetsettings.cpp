/*
 * Builds the interface-dependent captions and descriptions for the EET settings, checks the
 * taxpayer identity before saving, and copies interface 3 values into their _v3 columns. The
 * labels and identityRefusal treat every result of eetif::interfaceForUrl other than 4 as
 * interface 3, while keepInterface3Copy acts only on exactly 3.
 */
#include "settings/eetsettings.h"

#include "settings/settingsedit.h"

namespace settings
{

QString taxIdLabel(int iface)
{
    return iface == 4 ? QStringLiteral("EIČ") : QStringLiteral("DIČ");
}

QString unitLabel(int iface)
{
    return iface == 4 ? QStringLiteral("Číslo evidenční jednotky") : QStringLiteral("ID provozovny");
}

QString interfaceDescription(const QString& url)
{
    const int iface = eetif::interfaceForUrl(url);
    const QString name =
        iface == 4 ? QStringLiteral("EET 2.0 (rozhraní 4)") : QStringLiteral("původní EET (rozhraní 3)");
    // An empty address returns here, so the interface name computed above is not used.
    if (url.trimmed().isEmpty())
        return QStringLiteral("Adresa služby EET není vyplněna.");
    // The original service is abolished: its address serves only for resending old receipts.
    const QString abolished =
        iface == 4 ? QString() : QStringLiteral(" – zrušeno, jen pro opětovné odeslání starých účtenek");
    if (eetif::isTestUrl(url))
        return name + QStringLiteral(", testovací prostředí – tržby se neevidují") + abolished;
    return name + QStringLiteral(", produkční prostředí") + abolished;
}

QString identityRefusal(const SettingsEdit& edit)
{
    const QString url = QStringLiteral("url");
    const QString dic = QStringLiteral("dic");
    const QString unit = QStringLiteral("idprovoz");
    // When none of the three identity fields is pending, the stored values are not checked again.
    if (!edit.isPending(url) && !edit.isPending(dic) && !edit.isPending(unit))
        return QString();
    // text returns the pending value when there is one and the loaded value otherwise, so the
    // address checked is the one that will be stored.
    if (eetif::interfaceForUrl(edit.text(url)) != 4)
        return QString();
    if (!eetif::isValidEic(edit.text(dic)))
        return QStringLiteral(
                   "EIČ musí mít tvar CZ a 8 až 10 číslic (zadáno „%1“). Nastavení nebylo uloženo.")
            .arg(edit.text(dic));
    if (!eetif::isValidUnit(edit.text(unit)))
        return QStringLiteral("Číslo evidenční jednotky musí být číslo od 1 do 999999999 bez úvodních nul "
                              "(zadáno „%1“). Nastavení nebylo uloženo.")
            .arg(edit.text(unit));
    return QString();
}

void keepInterface3Copy(SettingsEdit& edit)
{
    const QString url = edit.text(QStringLiteral("url"));
    if (url.trimmed().isEmpty() || eetif::interfaceForUrl(url) != 3)
        return;
    // Each copy goes only to a _v3 column that exists in this database. It takes the pending or
    // loaded value of its source column, so unchanged fields are copied too.
    for (const char* c : {"url", "dic", "idprovoz", "certsoubor", "certheslo"}) {
        const QString column = QString::fromLatin1(c);
        const QString copy = column + QStringLiteral("_v3");
        if (edit.hasColumn(copy))
            edit.set(copy, edit.text(column));
    }
}

} // namespace settings
