#include "receipts/loading.h"

#include "base/dates.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "receipts/completion.h"
#include "till/till.h"

#include <QSqlQuery>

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
