/*
 * Builds and shows the overview of issued receipts. seznamUctenek drops any leftover temporary
 * table tt and refills it from overviewSql. It then copies the rows into a Dataset, adds the code
 * column, and loads the template chosen by the VAT-payer setting. It sets the variables and
 * printer, and then opens either the designer or the prepared preview. A guard object drops tt on
 * every way out of the function, including errors thrown by db::exec.
 */
#include "print/overview.h"

#include "base/error.h"
#include "base/paths.h"
#include "base/textconv.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/settingsrow.h"
#include "print/printerchoice.h"
#include "print/report.h"
#include "print/reportoutput.h"
#include "till/till.h"

#include <QSqlQuery>

QString overviewSql(const QString& listDateCondition)
{
    // Characters 9-10, 6-7 and 1-4 of each stored date become day.month.year, and characters 12-19
    // append the time. The condition is joined in by newlines alone, so it must leave the where
    // clause open for the final dat_odesl NOTNULL test, for example by ending in "and".
    return QStringList{
        QStringLiteral(
            "create temporary table tt as select *, substr(oddata,9,2) || \".\" || substr(oddata,6,2) || "
            "\".\" || substr(oddata,1,4) as prodd, substr(dodata,9,2) || \".\""),
        QStringLiteral(
            "|| substr(dodata,6,2) || \".\" || substr(dodata,1,4) as prdod, substr(dat_trzby,9,2) || \".\" "
            "|| substr(dat_trzby,6,2) || \".\""),
        QStringLiteral("|| substr(dat_trzby,1,4) || \" \" || substr(dat_trzby,12,8) as updatt,"),
        QStringLiteral("substr(dat_prijeti ,9,2) || \".\" || substr(dat_prijeti,6,2) || \".\" || "
                       "substr(dat_prijeti,1,4) || \" \" || substr(dat_prijeti,12,8) as updatp,"),
        QStringLiteral(
            "substr(dat_odesl ,9,2) || \".\" || substr(dat_odesl,6,2) || \".\" || substr(dat_odesl,1,4) "
            "|| \" \" || substr(dat_odesl,12,8) as updato"),
        QStringLiteral("from eet where"),
        listDateCondition,
        QStringLiteral("dat_odesl NOTNULL order by uctenka_cislo")}
        .join(QLatin1Char('\n'));
}

void addCodeColumn(Dataset& data)
{
    // A period may hold receipts of both interfaces: each code says what it is.
    const int fik = data.column(QStringLiteral("fik"));
    // Either column may be absent; a negative index is then treated as missing, and every row gets
    // the plain FIK prefix.
    const int version = data.column(QStringLiteral("eet_verze"));
    data.columns << QStringLiteral("kod");
    for (QVariantList& row : data.rows) {
        const QVariant code = fik >= 0 ? row.value(fik) : QVariant();
        // Each row still gets a value, so rows keep as many cells as there are columns. With
        // eet_verze 4 and fik "abc" the code is "POK:abc"; any other version gives "FIK:abc".
        if (code.isNull() || code.toString().isEmpty())
            row << QString();
        else
            row << (version >= 0 && row.value(version).toInt() == 4 ? QStringLiteral("POK:")
                                                                    : QStringLiteral("FIK:")) +
                       code.toString();
    }
}

QString overviewDate(const QDate& d)
{
    return QStringLiteral("%1. %2. %3").arg(d.day()).arg(d.month()).arg(d.year());
}

bool seznamUctenek(Till& till, Report& report, ReportOutput& output, const QString& listDateCondition,
                   const QDate& from, const QDate& to)
{
    QSqlDatabase& db = till.db();
    // tt lives on the connection; a failed overview must not keep it, or the next one fails.
    struct DropTt {
        QSqlDatabase& db;
        ~DropTt()
        {
            // The result is not checked, so the cleanup itself never fails the caller.
            QSqlQuery q(db);
            q.exec(QStringLiteral("drop table if exists tt"));
        }
    } dropTt{db};
    // A tt left on the connection would make the following create statement fail.
    db::exec(db, QStringLiteral("drop table if exists tt"));
    db::exec(db, overviewSql(listDateCondition));
    QSqlQuery rows = db::exec(db, QStringLiteral("select * from tt"));
    Dataset data = Dataset::fromQuery(rows);
    rows.finish();
    addCodeColumn(data);

    const bool vatPayer = till.session.nast_platce_dph == YesNo::Yes;
    const QString name = vatPayer ? QStringLiteral("seznam_dph.vxr") : QStringLiteral("seznam.vxr");
    report.clear();
    if (!report.loadFromFile(programFile(name))) {
        till.prompt().message(
            QStringLiteral("Šablona přehledu „%1“ ve složce programu chybí.").arg(programFile(name)));
        return false;
    }
    // Only the non-payer template gets the Zutf function, which decodes its argument with zutf.
    if (!vatPayer)
        report.registerFunction(QStringLiteral("Zutf"),
                                [](const QVariantList& args) { return QVariant(zutf(args.value(0))); });
    report.setDataset(QStringLiteral("frxDBDataset2"), data);
    report.setVariable(QStringLiteral("firma"), readSettings(db).text(col::uzivatel));
    report.setVariable(QStringLiteral("oddt"), overviewDate(from));
    report.setVariable(QStringLiteral("dodt"), overviewDate(to));
    // A negative index keeps the report's own printer; an index past the list gives an empty name,
    // which is not set.
    const int index = readPrinterIndex(overviewPrinterKey);
    if (index >= 0) {
        const QString printer = printerForIndex(index, output.printerNames());
        if (!printer.isEmpty())
            report.setPrinterName(printer);
    }
    // The designer gets the report unprepared; the preview gets it prepared at zoom 1.0. Both
    // paths return true.
    if (till.session.rezim_navrhu) {
        output.design(report);
    } else {
        report.prepare();
        output.showWindow(report, 1.0);
    }
    return true;
}
