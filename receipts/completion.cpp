#include "receipts/completion.h"

#include "base/dates.h"
#include "base/money.h"
#include "db/columns.h"
#include "db/database.h"
#include "receipts/numbering.h"
#include "till/till.h"

#include <QSqlQuery>

VatSplit splitVat(qint64 total, int rate)
{
    const double t = static_cast<double>(total);
    const double vat = roundCents(t - t / ((rate + 100) / 100.0));
    // Both values are stored as the numbers their "###0.00" texts denote.
    VatSplit s;
    s.vat = formatAmount(vat).toDouble();
    s.base = formatAmount(t - vat).toDouble();
    return s;
}

namespace
{

int rateOf(const QString& text)
{
    bool ok = false;
    const int r = text.trimmed().toInt(&ok);
    return ok ? r : 0;
}

// FIK of the copy that printing just made, or of the receipt itself when no fresh copy exists.
bool registeredCopy(Till& till, bool freshCopy)
{
    QSqlDatabase& db = till.db();
    if (freshCopy &&
        db::scalar(
            db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'eet_tu'"))
                .toInt() == 1) {
        const QVariant fik = db::scalar(db, QStringLiteral("select fik from eet_tu"));
        return !fik.toString().isEmpty();
    }
    const QVariant fik = db::scalar(db, QStringLiteral("select fik from eet where id = ?"),
                                    {till.session.aktualni_id.toLongLong()});
    return !fik.toString().isEmpty();
}

// Whether the total edit's text means no amount: empty, or any spelling of zero ("00", "-0",
// " 0", "0,0", "0.00"). Decimals are read with either separator and independently of the locale.
bool isZeroTotalText(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble always reads "." (C locale)
    return ok && v == 0.0;
}

} // namespace

bool nahled(Till& till, const QString& totalText, const QString& purposeText)
{
    Prompt& prompt = till.prompt();
    CurrentReceipt& cur = till.current;
    // An emptied total edit means no amount, like "0", and so does every other spelling of 0.
    if (isZeroTotalText(totalText)) {
        prompt.message(QStringLiteral("Nulová částka účtenky!"));
        return false;
    }
    if (purposeText.isEmpty()) {
        prompt.message(QStringLiteral("Prázdný účel platby!"));
        return false;
    }
    // The receipt itself must hold a total other than 0 too, whatever the edit showed: a
    // numbered row with total 0 would be taken for the working row by "nová účtenka".
    if (cur.isOpen()) {
        const QVariant held = cur.value(col::celk_trzba);
        if (!held.isValid() || held.isNull() || held.toLongLong() == 0) {
            prompt.message(QStringLiteral("Nulová částka účtenky!"));
            return false;
        }
    }
    // A receipt that went to EET keeps what was sent, whatever the panel holds now.
    if (cur.changesSentValues()) {
        cur.refresh();
        prompt.message(sentReceiptMessage());
        return false;
    }
    if (cur.isEditing())
        cur.post();

    QString assigned;
    if (cur.isNull(col::uctenka_cislo) && !cur.wasSent())
        try {
            QSqlDatabase& db = till.db();
            db::Transaction t(db);
            const QString yy = till.clock().now().toString(QStringLiteral("yy"));
            assigned = nextReceiptNumber(db, yy);
            cur.edit();
            cur.setValue(col::uctenka_cislo, assigned);
            if (till.session.nast_rozpis == YesNo::Yes)
                db::exec(db, QStringLiteral("update rozpis set uctenka_cislo = ? where uctenka_cislo ISNULL"),
                         {assigned});

            const int rate = rateOf(till.panel.vatText);
            // A rate of -100 or less has no meaningful split (the divisor would be zero or negative).
            if (till.session.nast_platce_dph == YesNo::Yes && rate != 0 && rate > -100) {
                const VatSplit s = splitVat(cur.value(col::celk_trzba).toLongLong(), rate);
                cur.setValue(col::dph, rate);
                cur.setValue(col::zaklad_dph, s.base);
                cur.setValue(col::suma_dph, s.vat);
                const int entry = till.panel.vatIndex;
                if (entry >= 0 && entry < 3) {
                    cur.setValue(col::vatByRate[static_cast<size_t>(entry)].base, s.base);
                    cur.setValue(col::vatByRate[static_cast<size_t>(entry)].vat, s.vat);
                }
            }
            cur.post();
            t.commit();
        } catch (...) {
            // The transaction rolled back: the receipt stays unnumbered, in memory too.
            cur.refresh();
            throw;
        }

    if (!cur.wasSent())
        cur.setValue(col::dat_trzby, storedDateTime(till.clock().now()));
    cur.setValue(col::oddata, storedDate(till.panel.od));
    cur.setValue(col::dodata, storedDate(till.panel.do_));
    cur.post();

    const bool preview = !till.session.tichy_rezim && till.tiskuct;
    if (preview)
        till.tiskuct(PrintMode::PanePreview);
    till.panel.tiskEnabled = true;
    till.panel.eetEnabled = !registeredCopy(till, preview);

    till.panel.numberLabelVisible = true;
    till.panel.numberLabel = assigned;
    return true;
}
