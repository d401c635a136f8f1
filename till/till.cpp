/*
 * Carries out the till's start-up and receipt-panel commands on the eet and rozpis tables.
 * showSteps() runs after connecting: it prepares the database, copies the settings through
 * applySettings() and opens the working row as the current receipt. novaUctenka() later clears or
 * reuses a working row and blanks its breakdown lines. totalFromBreakdown() sums the lines into
 * the current receipt's total and leaves it pending. listSql() builds the list statement from
 * rangeFrom and rangeTo.
 */
#include "till/till.h"

#include "base/dates.h"
#include "base/error.h"
#include "base/money.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/settingsrow.h"

#include <QSqlQuery>

// m_db is declared before current, so it is already built when current is given it.
Till::Till(QSqlDatabase db, Prompt& prompt, const Clock& clock)
    : m_db(std::move(db)), current(m_db), m_prompt(prompt), m_clock(clock)
{
}

void Till::applySettings(const SettingsRow& row)
{
    // With no settings row, every copy goes back to Session's defaults. The register id is
    // emptied, so novaUctenka() refuses to start a receipt.
    if (!row.exists) {
        panel.registerId.clear();
        session.nast_ucel.clear();
        session.nast_uctenkova = YesNo::No;
        session.nast_platce_dph = YesNo::No;
        session.nast_dphz = QStringLiteral("21");
        session.nast_od_do = YesNo::Yes;
        session.nast_rozpis = YesNo::No;
    } else {
        panel.registerId = row.text(col::idkasa);
        session.nast_ucel = row.text(col::ucel);
        session.nast_uctenkova = yesNoFromStored(row.text(col::uctenkova));
        session.nast_platce_dph = yesNoFromStored(row.text(col::platce_dph));
        session.nast_dphz = row.text(col::dphz);
        session.nast_od_do = yesNoFromStored(row.text(col::od_do));
        session.nast_rozpis = yesNoFromStored(row.text(col::rozpis));
    }

    // Other counts as no here: only a stored "A" enables the period or the breakdown.
    panel.periodEnabled = session.nast_od_do == YesNo::Yes;
    const bool itemised = session.nast_rozpis == YesNo::Yes;
    panel.breakdownVisible = itemised;
    panel.amountEnabled = !itemised;

    panel.vatItems.clear();
    // Empty rates are skipped, so the box holds one to three rates and then "0". For example, dph1
    // "21", dph2 "" and dph3 "12" give {"21", "12", "0"}.
    for (const auto& c : {col::dph1, col::dph2, col::dph3}) {
        const QString rate = row.text(c);
        if (!rate.isEmpty())
            panel.vatItems << rate;
    }
    panel.vatItems << QStringLiteral("0");
    if (row.text(col::platce_dph) != QLatin1String("A")) {
        panel.vatVisible = false;
        panel.vatEnabled = false;
        // Index 3 is "0" only when all three rates are filled. With fewer rates the box shows the
        // text "0" and no entry is selected.
        panel.vatIndex = panel.vatItems.size() > 3 ? 3 : -1;
        panel.vatText = QStringLiteral("0");
    } else {
        panel.vatVisible = true;
        panel.vatEnabled = true;
        panel.vatIndex = 0;
        panel.vatText = panel.vatItems.value(0);
    }
}

void Till::showSteps()
{
    const QDateTime now = m_clock.now();
    // The list runs from the first day of the current month to today. A run on the 17th lists the
    // 1st through the 17th.
    rangeFrom = QDate(now.date().year(), now.date().month(), 1);
    rangeTo = now.date();

    db::prepare(m_db);
    applySettings(readSettings(m_db));

    // A silent invoice run gets a receipt row of its own; it leaves the working row (and a
    // receipt an operator may be entering in another window) untouched.
    if (!session.tichy_rezim) {
        session.aktualni_id = prepareWorkingRowAtStart();
        current.open(session.aktualni_id);
    }
    panel.od = panel.do_ = now.date();

    panel.nahledEnabled = true;
    panel.tiskEnabled = false;
    panel.eetEnabled = false;
    panel.registerEnabled = false;
}

QString Till::prepareWorkingRowAtStart()
{
    const QString today = storedDate(m_clock.today());
    // Takes the newest unnumbered, unsent receipt whose total is set, so a receipt left half
    // entered is reopened at start instead of getting a fresh blank.
    QSqlQuery q =
        db::exec(m_db, QStringLiteral("select * from eet where celk_trzba NOTNULL and uctenka_cislo ISNULL "
                                      "and dat_odesl ISNULL and fik ISNULL order by id desc limit 1"));
    if (!q.next()) {
        q.finish();
        // A new blank carries the register id, the usual purpose written through doutf, and today
        // as both ends of its period. It is then found again through the working-row condition.
        db::exec(m_db,
                 QStringLiteral("insert into eet (idkasa, celk_trzba, ucelplatby, oddata, dodata, jmeno) "
                                "values (?, 0, ?, ?, ?, ?)"),
                 {panel.registerId, QString::fromUtf8(doutf(session.nast_ucel)), today, today,
                  QStringLiteral("")});
        return db::scalar(m_db, QStringLiteral("select id from eet where ") + workingRowCondition())
            .toString();
    }
    const QString id = q.value(col::id).toString();
    q.finish();
    // A reopened row keeps its values, but its period moves to today.
    db::exec(m_db, QStringLiteral("update eet set oddata = ?, dodata = ? where id = ?"),
             {today, today, id.toLongLong()});
    return id;
}

void Till::resetVatBox()
{
    panel.vatText = session.nast_dphz;
    // vatEntry gives -1 when the usual rate is not among the first four entries; then only the
    // text is set.
    panel.vatIndex = panel.vatEntry(session.nast_dphz);
}

void Till::loadPeriod()
{
    panel.od = PrevedDatum(current.text(col::oddata));
    panel.do_ = PrevedDatum(current.text(col::dodata));
}

bool Till::novaUctenka()
{
    const bool vatPayer = session.nast_platce_dph == YesNo::Yes;
    if (current.isOpen()) {
        const bool zeroTotal = current.value(col::celk_trzba).toLongLong() == 0;
        const bool noPayer = current.text(col::jmeno).isEmpty();
        // A receipt with total 0 and no payer counts as blank and is replaced without asking. One
        // with a sale time or a number is left alone.
        if (!(zeroTotal && noPayer) && current.isNull(col::dat_trzby) && current.isNull(col::uctenka_cislo)) {
            const int answer = m_prompt.question(QStringLiteral("Rozpracovaná účtenka! Smazat?"),
                                                 QStringLiteral("smazat"), QStringLiteral("storno"));
            // Any answer but the first button keeps the receipt and ends the command before
            // anything changes.
            if (answer != 1)
                return false;
            current.edit();
            // Clearing the total, payer and purpose brings the row back to a total of 0, as the
            // working-row lookup below requires.
            current.setValue(col::celk_trzba, 0);
            current.setValue(col::jmeno, QVariant());
            current.setValue(col::ucelplatby, QVariant());
            current.post();
            if (vatPayer)
                resetVatBox();
        }
    }

    panel.nahledEnabled = false;
    panel.tiskEnabled = false;
    panel.eetEnabled = false;

    const QString registerId = panel.registerId;
    if (registerId.isEmpty()) {
        m_prompt.message(QStringLiteral("Není identifikace pokladny!"));
        return false;
    }

    // An invalid value means no row met the condition; then a blank is inserted and read back.
    QVariant id = db::scalar(m_db, QStringLiteral("select id from eet where ") + workingRowCondition());
    if (!id.isValid()) {
        const QString today = storedDate(m_clock.today());
        db::exec(m_db,
                 QStringLiteral("insert into eet (idkasa, celk_trzba, ucelplatby, oddata, dodata, jmeno) "
                                "values (?, 0, ?, ?, ?, ?)"),
                 {registerId, QString::fromUtf8(doutf(session.nast_ucel)), today, today, QStringLiteral("")});
        id = db::scalar(m_db, QStringLiteral("select id from eet where ") + workingRowCondition());
    }
    session.aktualni_id = id.toString();

    // Closing first drops any pending edits of the receipt shown before.
    current.close();
    current.open(session.aktualni_id);
    loadPeriod();

    panel.nahledEnabled = true;
    if (vatPayer)
        resetVatBox();
    if (session.nast_rozpis == YesNo::No)
        panel.amountEnabled = true;
    panel.vatEnabled = true;
    panel.numberLabelVisible = false;
    panel.numberLabel.clear();

    if (session.nast_rozpis == YesNo::Yes) {
        const QVariant lines =
            db::scalar(m_db, QStringLiteral("select count(*) from rozpis where uctenka_cislo ISNULL"));
        // Unnumbered lines belong to the receipt being entered. When there are none, fifteen blank
        // lines are inserted in one transaction. Otherwise the existing lines are blanked in place
        // and their count is kept.
        if (lines.toLongLong() == 0) {
            db::Transaction t(m_db);
            for (int i = 0; i < 15; ++i)
                db::exec(m_db,
                         QStringLiteral("insert into rozpis (polozka,cena,ks,suma) values (?, 0, 0, 0)"),
                         {QStringLiteral("")});
            t.commit();
        } else {
            db::exec(
                m_db,
                QStringLiteral(
                    "update rozpis set polozka = ?, cena = 0, ks = 0, suma = 0 where uctenka_cislo ISNULL"),
                {QStringLiteral("")});
        }
    }
    return true;
}

QString Till::workingRowCondition()
{
    return QStringLiteral("celk_trzba = 0 and uctenka_cislo ISNULL and dat_odesl ISNULL and fik ISNULL");
}

QString Till::lineCondition(QVariantList* values) const
{
    // With a number shown, the lines of that receipt are selected. While a receipt is being
    // entered the label is empty and the unnumbered lines are used. Each condition starts with a
    // space because callers append it straight after "where".
    if (!panel.numberLabel.isEmpty()) {
        *values << panel.numberLabel;
        return QStringLiteral(" uctenka_cislo = ?");
    }
    return QStringLiteral(" uctenka_cislo ISNULL");
}

void Till::totalFromBreakdown()
{
    // The lines' sum never replaces the total of a receipt that went to EET.
    if (current.wasSent())
        throw VornixError(sentReceiptMessage());
    QVariantList values;
    const QString condition = lineCondition(&values);
    // Each line's suma is recomputed first, so the total follows the current price and count.
    db::exec(m_db, QStringLiteral("update rozpis set suma = cena * ks where") + condition, values);
    const QVariant sum =
        db::scalar(m_db, QStringLiteral("select sum(suma) as clk from rozpis where") + condition, values);
    // sum() over no rows gives NULL. Lines whose suma is 0 give 0, which is accepted.
    if (!sum.isValid() || sum.isNull())
        throw VornixError(
            QStringLiteral("Rozpis účtenky neobsahuje žádné řádky, celkovou částku nelze spočítat."));
    current.edit();
    current.setValue(col::celk_trzba, roundCrowns(sum.toDouble()));
}

QString Till::listDateCondition(const QDate& from, const QDate& to)
{
    // Compares dat_trzby as text over whole days, from 00:00:00 on the first date to 23:59:59 on
    // the last. The trailing "and " joins the next condition.
    return QStringLiteral("dat_trzby >= \"") + from.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" 00:00:00\" and dat_trzby <= \"") + to.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" 23:59:59\" and ");
}

QString Till::listSql() const
{
    // Each substr rearranges a stored year-month-day text into day.month.year, taking characters
    // 9–10, 6–7 and 1–4, plus the time at 12–19 for sale and receipt. The "select *," start lets
    // ReceiptListModel::open add the raw payer column. A non-zero total keeps working rows out of
    // the list.
    return QStringLiteral(
               "select *, substr(oddata,9,2) || \".\" || substr(oddata,6,2) || \".\" || substr(oddata,1,4) "
               "as prodd, "
               "substr(dodata,9,2) || \".\" || substr(dodata,6,2) || \".\" || substr(dodata,1,4) as prdod, "
               "substr(dat_trzby,9,2) || \".\" || substr(dat_trzby,6,2) || \".\" || substr(dat_trzby,1,4) || "
               "\" \" || "
               "substr(dat_trzby,12,8) as updatt, substr(dat_prijeti ,9,2) || \".\" || "
               "substr(dat_prijeti,6,2) || "
               "\".\" || substr(dat_prijeti,1,4) || \" \" || substr(dat_prijeti,12,8) as updatp from eet "
               "where\n") +
           listDateCondition(rangeFrom, rangeTo) + QStringLiteral("\ncelk_trzba <> 0 order by uctenka_cislo");
}
