#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The first row of "select * from eet_nast", read afresh by each command that needs it.
// The free texts uzivatel and ucel come decoded (zutf).
struct SettingsRow {
    bool exists = false;
    QMap<QString, QVariant> values;

    QString text(const QString& column) const { return values.value(column).toString(); }
    QVariant value(const QString& column) const { return values.value(column); }
    bool isNull(const QString& column) const
    {
        const QVariant v = values.value(column);
        return !v.isValid() || v.isNull();
    }
};

SettingsRow readSettings(QSqlDatabase& db);

// The settings a receipt of interface 3 is sent with once the till speaks interface 4: the
// current settings while the URL still speaks 3, otherwise the v3 columns kept for it. `url`
// is empty when no v3 endpoint is known.
struct V3Settings {
    QString url, dic, idprovoz, certsoubor, certheslo;
};
V3Settings v3Settings(const SettingsRow& s);
