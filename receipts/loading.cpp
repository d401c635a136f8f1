#include "receipts/loading.h"

#include "base/dates.h"
#include "base/error.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "receipts/completion.h"
#include "till/till.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

void openAndLoadPeriod(Till& till, const QString& id)
{
    till.current.close();
    till.session.aktualni_id = id;
    till.current.open(id);
    till.panel.od = PrevedDatum(till.current.text(col::oddata));
    till.panel.do_ = PrevedDatum(till.current.text(col::dodata));
}

} // namespace

namespace
{

// After "náhled" on a loaded receipt: the VAT rate box, the amount edit and the number label
// follow the receipt now in the panel, so that "?" and every command act on that receipt.
void showLoadedReceipt(Till& till)
{
    if (till.session.nast_platce_dph == YesNo::Yes) {
        const QString rate = till.current.text(col::dph);
        till.panel.vatText = rate;
        // No matching entry: the text shows the rate and the selection stays.
        if (const int entry = till.panel.vatEntry(rate); entry >= 0)
            till.panel.vatIndex = entry;
    }
    till.panel.numberLabelVisible = false;
    till.panel.numberLabel.clear();
    // A receipt that went to EET keeps what was sent: its total and rate cannot be edited.
    if (!till.current.wasSent()) {
        till.panel.vatEnabled = true;
        if (till.session.nast_rozpis == YesNo::No)
            till.panel.amountEnabled = true;
    } else {
        till.panel.vatEnabled = false;
        till.panel.amountEnabled = false;
    }
    const QString number = till.current.text(col::uctenka_cislo);
    if (!number.isEmpty()) {
        till.panel.numberLabel = number;
        till.panel.numberLabelVisible = true;
    }
}

} // namespace

void loadFromList(Till& till, const QString& id)
{
    openAndLoadPeriod(till, id);
    nahled(till, till.current.text(col::celk_trzba), till.current.text(col::ucelplatby));
    showLoadedReceipt(till);
}

void loadFromSearch(Till& till, const QString& id)
{
    openAndLoadPeriod(till, id);
    nahled(till, till.current.text(col::celk_trzba), till.current.text(col::ucelplatby));
    // Unlike before, the panel no longer keeps the number label, rate and amount edit of the
    // receipt shown before the search: they belonged to another receipt.
    showLoadedReceipt(till);
}

bool hasErrorText(QSqlDatabase& db, const QString& uctenkaCislo)
{
    return db::scalar(db, QStringLiteral("select chyba from eet where uctenka_cislo = ? and chyba NOTNULL"),
                      {uctenkaCislo})
        .isValid();
}

QString searchSql()
{
    return QStringLiteral(
        "select id, uctenka_cislo || \",\" || jmeno || \",\" || celk_trzba || \" Kč,\" || dat_trzby "
        "as hledam from eet\nwhere (dat_odesl NOTNULL)");
}

QVector<SearchEntry> loadSearchEntries(QSqlDatabase& db)
{
    QVector<SearchEntry> out;
    // The joined text is read as bytes so that a malformed payer shows U+FFFD by our rules.
    QSqlQuery q = db::exec(db, QStringLiteral("select id, cast(hledam as blob) from (") + searchSql() +
                                   QLatin1Char(')'));
    while (q.next()) {
        SearchEntry e;
        e.id = q.value(0).toLongLong();
        e.text = zutf(q.value(1).toByteArray());
        out.push_back(std::move(e));
    }
    return out;
}

SearchPages searchPages(QSqlDatabase& db)
{
    // Prepared once for all pages; the id is the row order of the search statement.
    struct Statements {
        QSqlQuery all;
        QSqlQuery narrowed;
        bool prepared = false;
        explicit Statements(QSqlDatabase& db) : all(db), narrowed(db) {}
    };
    auto st = std::make_shared<Statements>(db);
    st->all.setForwardOnly(true);
    st->narrowed.setForwardOnly(true);
    const QString rows =
        QStringLiteral("select id, cast(hledam as blob) from (") + searchSql() + QLatin1Char(')');
    // A row passes the narrowed statement when its text has the needle by LIKE's ASCII rules
    // or has any character outside printable ASCII (those are left to the caller's rules).
    st->prepared =
        st->all.prepare(rows + QStringLiteral(" where id > ? order by id limit ?")) &&
        st->narrowed.prepare(rows + QStringLiteral(" where id > ? and (hledam like ? escape '\\' or "
                                                   "hledam glob '*[^ -~]*') order by id limit ?"));
    return [st](qint64 after, int limit, const QString& needle, bool parts) {
        const auto fail = [](const QSqlQuery& q) {
            std::fprintf(stderr, "vornix: search: %s\n", qPrintable(q.lastError().text()));
            throw VornixError(QStringLiteral("Účtenky pro hledání nelze načíst."));
        };
        if (!st->prepared)
            fail(st->all.lastError().isValid() ? st->all : st->narrowed);
        bool ascii = !needle.isEmpty();
        for (const QChar c : needle)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        QSqlQuery& q = ascii ? st->narrowed : st->all;
        q.bindValue(0, after);
        if (ascii) {
            QString pattern = needle;
            pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            q.bindValue(1, (parts ? QStringLiteral("%") : QString()) + pattern + QStringLiteral("%"));
            q.bindValue(2, limit);
        } else {
            q.bindValue(1, limit);
        }
        if (!q.exec())
            fail(q);
        SearchPage page;
        page.last = after;
        page.entries.reserve(limit);
        while (q.next()) {
            SearchEntry e;
            e.id = q.value(0).toLongLong();
            e.text = zutf(q.value(1).toByteArray());
            page.last = e.id;
            page.entries.push_back(std::move(e));
        }
        q.finish();
        page.end = page.entries.size() < limit;
        return page;
    };
}

SearchPages searchPages(QVector<SearchEntry> entries)
{
    auto rows = std::make_shared<const QVector<SearchEntry>>(std::move(entries));
    return [rows](qint64 after, int limit, const QString&, bool) {
        SearchPage page;
        const qint64 from = std::clamp<qint64>(after, 0, rows->size());
        const qint64 to = std::min<qint64>(rows->size(), from + limit);
        page.entries = rows->mid(from, to - from);
        page.last = to;
        page.end = to >= rows->size();
        return page;
    };
}
