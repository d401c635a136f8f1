/*
 * Keeps one row of the eet table as a loaded copy, plus a map of staged edits that shadow it.
 * open() sets the id and refresh() loads the row. setValue() stages changes in memory, and value()
 * reads them back before the loaded data. post() blocks edits to a sent receipt's fixed columns,
 * drops edits that change nothing, writes the rest with one parameterized UPDATE, and merges them
 * into the loaded row.
 */
#include "till/currentreceipt.h"

#include "base/error.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Marks the two free-text columns, which refresh reads through zutf and post writes through doutf.
bool isFreeTextColumn(const QString& column)
{
    return column == QLatin1String("jmeno") || column == QLatin1String("ucelplatby");
}

QString sentReceiptMessage()
{
    return QStringLiteral("Účtenka již byla odeslána na EET. Její částka, DPH, položky, číslo ani datum "
                          "tržby se nemění!");
}

namespace
{

// Columns whose values reached EET (or the receipt's identity there) and never change after.
const QString sentColumns[] = {
    col::celk_trzba,       col::dph,       col::zaklad_dph,      col::suma_dph,     col::zakl_nepodl_dph,
    col::zakl_dan1,        col::dan1,      col::zakl_dan2_sniz1, col::dan2_sniz1,   col::zakl_dan3_sniz2,
    col::dan3_sniz2,       col::cest_sluz, col::pouzit_zboz1,    col::pouzit_zboz2, col::pouzit_zboz3,
    col::urceno_cerp_zuct, col::cerp_zuct, col::uctenka_cislo,   col::dat_trzby,    col::idkasa};

// An invalid QVariant counts as NULL, so a column absent from the row also reads as NULL.
bool isNullVariant(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Only integer and double storage types count, so a string such as "5" is not a number and is
// compared as text.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The same stored value: NULL only equals NULL, numbers compare by value, the rest as text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // For example, Int 5 and Double 5.0 are equal as numbers, and the string "5" equals Int 5 as
    // text.
    if (isNullVariant(a) || isNullVariant(b))
        return isNullVariant(a) && isNullVariant(b);
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

} // namespace

// Looks only at the loaded row, so staged values for dat_odesl, fik or pkp do not affect the
// result.
bool CurrentReceipt::wasSent() const
{
    for (const char* c : {"dat_odesl", "fik", "pkp"})
        if (!m_row.value(QString::fromLatin1(c)).toString().isEmpty())
            return true;
    return false;
}

bool CurrentReceipt::changesSentValues() const
{
    if (!wasSent())
        return false;
    for (const QString& column : sentColumns) {
        auto p = m_pending.constFind(column);
        // Only values that actually differ count, so restaging the same total on a sent receipt
        // still passes.
        if (p != m_pending.constEnd() && !sameValue(*p, m_row.value(column)))
            return true;
    }
    return false;
}

QString CurrentReceipt::sql() const
{
    return QStringLiteral("select * from eet where id = ") + m_id;
}

void CurrentReceipt::open(const QString& id)
{
    // Closing first keeps the previous receipt's row and staged edits out of the new one.
    close();
    m_id = id;
    refresh();
}

void CurrentReceipt::close()
{
    m_open = false;
    m_editing = false;
    m_row.clear();
    m_pending.clear();
}

void CurrentReceipt::refresh()
{
    // Reloading throws away every staged edit, which post relies on before it raises its error.
    m_pending.clear();
    m_editing = false;
    m_row.clear();
    // The raw bytes of the free texts are read as blobs so that malformed UTF-8 decodes to
    // U+FFFD by our rules rather than by the driver's.
    QSqlQuery q = db::exec(
        m_db,
        QStringLiteral("select *, cast(jmeno as blob) as vx_jmeno, cast(ucelplatby as blob) as vx_ucelplatby "
                       "from eet where id = ?"),
        {m_id.toLongLong()});
    // If no row matches, m_row stays empty but the receipt is still marked open, and every value()
    // then reads as NULL.
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            const QString name = r.fieldName(i);
            // Skips the helper columns so the row's keys match real table columns.
            if (name.startsWith(QLatin1String("vx_")))
                continue;
            m_row.insert(name, q.value(i));
        }
        for (const QString& c : {col::jmeno, col::ucelplatby}) {
            const QVariant raw = q.value(QStringLiteral("vx_") + c);
            // A NULL blob stays NULL rather than turning into an empty string.
            m_row.insert(c, raw.isNull() ? QVariant() : QVariant(zutf(raw.toByteArray())));
        }
    }
    m_open = true;
}

QVariant CurrentReceipt::value(const QString& column) const
{
    auto p = m_pending.constFind(column);
    if (p != m_pending.constEnd())
        return *p;
    return m_row.value(column);
}

bool CurrentReceipt::isNull(const QString& column) const
{
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

void CurrentReceipt::setValue(const QString& column, const QVariant& v)
{
    // Staged values stay in memory until post writes them.
    m_editing = true;
    m_pending.insert(column, v);
}

void CurrentReceipt::post()
{
    // Runs before any write, and refresh discards all staged edits, not only the offending ones.
    if (changesSentValues()) {
        refresh();
        throw VornixError(sentReceiptMessage());
    }
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // An edit is dropped only if its value and type both match, so Int 5 over a stored Double
        // 5.0 is still written.
        if (sameValue(it.value(), m_row.value(it.key())) &&
            it.value().typeId() == m_row.value(it.key()).typeId())
            it = m_pending.erase(it);
        else
            ++it;
    }
    // With nothing left to write, the database is not touched.
    if (m_pending.isEmpty()) {
        m_editing = false;
        return;
    }
    QStringList sets;
    QVariantList values;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        QVariant v = it.value();
        // Only the bound value is converted, and m_row later receives the unconverted text.
        if (isFreeTextColumn(it.key()) && !v.isNull())
            v = QString::fromUtf8(doutf(v.toString()));
        values << v;
    }
    // The id is bound last to fill the trailing where-id placeholder.
    values << m_id.toLongLong();
    db::exec(m_db,
             QStringLiteral("update eet set ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(" where id = ?"),
             values);
    // Merging the written values into the row lets later reads and sent checks see them without a
    // reload.
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        m_row.insert(it.key(), it.value());
    m_pending.clear();
    m_editing = false;
}
