/*
 * Holds the single row of the eet_nast table as loaded text plus a map of pending changes, and
 * writes those changes back in one UPDATE. load reads the rowid and every column, taking uzivatel
 * and ucel as raw bytes passed through zutf. set keeps a value pending only while it differs from
 * the loaded one. check tests pending values against the fixed column list. store checks again,
 * converts the values, updates inside a transaction and loads the row again. The column list also
 * supplies the field labels used in messages.
 */
#include "settings/settingsedit.h"

#include "base/error.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace
{

// Integer values are bound as numbers or NULL, Utf8Text values go through doutf before binding,
// and Text values are bound as typed.
enum class Kind { Text, Utf8Text, Integer };

struct Column {
    QString name;
    Kind kind;
    // The length is compared with the QString size of the value. Integer columns skip the length
    // check.
    int length; // most characters the program's fields take; 0: not limited here
    const char* label;
};

// The columns the two dialogs edit. certsoubor is declared as 50 characters, but a full
// path is often longer and SQLite keeps it whole; cutting it would break registration.
const Column columns[] = {
    {col::uzivatel, Kind::Utf8Text, 80, "Označení uživatele"},
    {col::ucel, Kind::Utf8Text, 80, "Obvyklý účel platby"},
    {col::dic, Kind::Text, 12, "DIČ"},
    {col::idprovoz, Kind::Text, 10, "ID provozovny"},
    {col::idkasa, Kind::Text, 10, "ID kasy"},
    {col::url, Kind::Text, 255, "Režim testování"},
    {col::timeout, Kind::Integer, 0, "Timeout"},
    {col::certheslo, Kind::Text, 50, "Cert.heslo"},
    {col::certsoubor, Kind::Text, 0, "Cert.soubor"},
    {col::overeni, Kind::Text, 1, "Režim ověření"},
    {col::uctenkova, Kind::Text, 1, "Účtenková tiskárna"},
    {col::pocet_tisku, Kind::Integer, 0, "Počet výtisků účtenky"},
    {col::jedn_rezim, Kind::Text, 1, "Zjednodušený režim"},
    {col::platce_dph, Kind::Text, 1, "Plátce DPH"},
    {col::dph1, Kind::Integer, 0, "Sazby DPH"},
    {col::dph2, Kind::Integer, 0, "Sazby DPH"},
    {col::dph3, Kind::Integer, 0, "Sazby DPH"},
    {col::dphz, Kind::Integer, 0, "Obvyklá"},
    {col::od_do, Kind::Text, 1, "Ubytování od do"},
    {col::rozpis, Kind::Text, 1, "Položkový rozpis"},
    // The original interface's settings, kept for resending its receipts after the switch to
    // EET 2.0 (present once the database has them).
    {QStringLiteral("url_v3"), Kind::Text, 255, "Režim testování"},
    {QStringLiteral("dic_v3"), Kind::Text, 12, "DIČ"},
    {QStringLiteral("idprovoz_v3"), Kind::Text, 10, "ID provozovny"},
    {QStringLiteral("certsoubor_v3"), Kind::Text, 0, "Cert.soubor"},
    {QStringLiteral("certheslo_v3"), Kind::Text, 50, "Cert.heslo"},
};

// A linear search over the fixed list. Names not in it give nullptr, which check turns into a
// refusal.
const Column* findColumn(const QString& name)
{
    for (const Column& c : columns)
        if (name == c.name)
            return &c;
    return nullptr;
}

QString shownText(const QVariant& v)
{
    // A NULL column reads as empty text.
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

} // namespace

namespace settings
{

bool parseWhole(const QString& text, qint64* value)
{
    // Only an optional sign and digits, with spaces around them, pass. "1.5", "1e3" and "" fail.
    // toLongLong then rejects values too large for 64 bits. value may be null when only validity
    // matters.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

QString columnLabel(const QString& column)
{
    const Column* c = findColumn(column);
    // A column missing from the list is shown by its own name.
    return c ? QString::fromUtf8(c->label) : column;
}

} // namespace settings

void SettingsEdit::load()
{
    // State is cleared before the query, so an empty table leaves exists false, rowid 0 and
    // nothing loaded.
    m_pending.clear();
    m_loaded.clear();
    m_exists = false;
    m_rowid = 0;
    QSqlQuery q =
        db::exec(m_db, QStringLiteral("select rowid as vx_rowid, *, cast(uzivatel as blob) as vx_uzivatel, "
                                      "cast(ucel as blob) as vx_ucel from eet_nast"));
    if (!q.next())
        return;
    m_exists = true;
    m_rowid = q.value(QStringLiteral("vx_rowid")).toLongLong();
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) {
        const QString name = r.fieldName(i);
        // The vx_ helper columns stay out of m_loaded, so they never appear as editable columns.
        if (!name.startsWith(QLatin1String("vx_")))
            m_loaded.insert(name, shownText(q.value(i)));
    }
    // These overwrite the plainly read uzivatel and ucel with the text decoded from their raw
    // bytes.
    for (const QString& c : {col::uzivatel, col::ucel}) {
        const QVariant raw = q.value(QStringLiteral("vx_") + c);
        m_loaded.insert(c, raw.isNull() ? QString() : zutf(raw.toByteArray()));
    }
}

QString SettingsEdit::text(const QString& column) const
{
    const auto p = m_pending.constFind(column);
    return p != m_pending.constEnd() ? *p : m_loaded.value(column);
}

void SettingsEdit::set(const QString& column, const QString& shown)
{
    Q_ASSERT(findColumn(column));
    // Setting a column back to its loaded value drops the pending entry, so store writes nothing
    // for it. A column missing from the loaded row always stays pending.
    if (m_loaded.contains(column) && m_loaded.value(column) == shown)
        m_pending.remove(column);
    else
        m_pending.insert(column, shown);
}

QString SettingsEdit::check() const
{
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        const Column* c = findColumn(it.key());
        if (!c)
            return QStringLiteral("Sloupec „%1“ nelze uložit.").arg(it.key());
        const QString label = QString::fromUtf8(c->label);
        if (c->kind == Kind::Integer) {
            // An empty integer is allowed and is stored as NULL.
            if (!it.value().trimmed().isEmpty() && !settings::parseWhole(it.value(), nullptr))
                return QStringLiteral("Hodnota „%1“ v poli „%2“ není celé číslo. Nastavení nebylo uloženo.")
                    .arg(it.value(), label);
        } else if (c->length > 0 && it.value().size() > c->length) {
            // Example: a DIČ of 13 characters exceeds its 12 and is refused with all three numbers
            // in the message. A length of 0 is never checked.
            return QStringLiteral(
                       "Pole „%1“ může mít nejvýše %2 znaků (zadáno %3). Nastavení nebylo uloženo.")
                .arg(label)
                .arg(c->length)
                .arg(it.value().size());
        }
    }
    return QString();
}

void SettingsEdit::store()
{
    // With nothing pending there is no query and no reload.
    if (m_pending.isEmpty())
        return;
    if (!m_exists)
        throw VornixError(QStringLiteral("Tabulka eet_nast nemá řádek nastavení, nastavení nelze uložit."));
    // store checks again on its own, so a caller that skipped check still cannot write a refused
    // value.
    const QString refusal = check();
    if (!refusal.isEmpty())
        throw VornixError(refusal);

    QStringList assignments;
    QVariantList values;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        // c cannot be null here, because check has already refused every column outside the list.
        const Column* c = findColumn(it.key());
        // Column names come only from the fixed list above; values are bound.
        assignments << c->name + QStringLiteral(" = ?");
        if (c->kind == Kind::Integer) {
            qint64 v = 0;
            // Empty text becomes NULL. Otherwise the number parsed by parseWhole is bound.
            values << (it.value().trimmed().isEmpty() || !settings::parseWhole(it.value(), &v) ? QVariant()
                                                                                               : QVariant(v));
        } else if (c->kind == Kind::Utf8Text) {
            values << QString::fromUtf8(doutf(it.value()));
        } else {
            values << it.value();
        }
    }
    // The rowid fills the final placeholder, after the values in assignment order.
    values << m_rowid;
    db::Transaction t(m_db);
    db::exec(
        m_db,
        QStringLiteral("update eet_nast set %1 where rowid = ?").arg(assignments.join(QStringLiteral(", "))),
        values);
    t.commit();
    // Loading again clears the pending map, so text now returns what the database holds.
    load();
}
