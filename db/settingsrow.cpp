/*
 * Reads the eet_nast settings row and picks the settings for interface-3 receipts. readSettings
 * keeps the first row's columns and replaces uzivatel and ucel with their zutf-decoded raw bytes;
 * v3Settings reads that result.
 */
#include "db/settingsrow.h"

#include "base/eetinterface.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"

#include <QSqlQuery>
#include <QSqlRecord>

SettingsRow readSettings(QSqlDatabase& db)
{
    SettingsRow s;
    // The blob casts fetch the stored bytes of uzivatel and ucel, which zutf then decodes.
    QSqlQuery q = db::exec(db, QStringLiteral("select *, cast(uzivatel as blob) as vx_uzivatel, "
                                              "cast(ucel as blob) as vx_ucel from eet_nast"));
    // With no row, exists stays false and values stays empty.
    if (!q.next())
        return s;
    s.exists = true;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i);
        // Helper vx_ columns are skipped; their decoded text overwrites the plain columns below.
        if (!name.startsWith(QLatin1String("vx_")))
            s.values.insert(name, q.value(i));
    }
    for (const QString& c : {col::uzivatel, col::ucel}) {
        const QVariant raw = q.value(QStringLiteral("vx_") + c);
        s.values.insert(c, raw.isNull() ? QVariant() : QVariant(zutf(raw.toByteArray())));
    }
    return s;
}

V3Settings v3Settings(const SettingsRow& s)
{
    const QString url = s.text(QStringLiteral("url"));
    // A blank current URL falls through to the _v3 columns.
    if (!url.trimmed().isEmpty() && eetif::interfaceForUrl(url) == 3)
        return {url, s.text(QStringLiteral("dic")), s.text(QStringLiteral("idprovoz")),
                s.text(QStringLiteral("certsoubor")), s.text(QStringLiteral("certheslo"))};
    return {s.text(QStringLiteral("url_v3")).trimmed(), s.text(QStringLiteral("dic_v3")),
            s.text(QStringLiteral("idprovoz_v3")), s.text(QStringLiteral("certsoubor_v3")),
            s.text(QStringLiteral("certheslo_v3"))};
}
