/*
 * Builds the shared setting for the print tests: a temporary program folder holding copies of the
 * report templates, a database opened under its own connection name and prepared, and a Till
 * driven by a scripted prompt and a frozen clock. Tests then change the settings row with
 * settings, add receipts with receipt and their item lines with line, and hand a RecordingOutput
 * to the print code so they can check afterwards which calls and zooms it received. pagesText
 * turns prepared pages back into plain text for checks on their content.
 */
#pragma once

#include "db/database.h"
#include "print/report.h"
#include "print/reportoutput.h"
#include "tests/support/testsupport.h"
#include "till/till.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTextDocument>
#include <QUuid>

// A program folder with the default templates, a prepared database and a till on it.
struct PrintFixture {
    TempProgramFolder folder;
    // A fresh UUID for each fixture gives every fixture its own named Qt connection, so fixtures
    // made one after another in a process never share one.
    QString connection = QUuid::createUuid().toString();
    QSqlDatabase db;
    ScriptedPrompt prompt;
    // Every printed date and time comes from this fixed moment, 5 March 2024 10:11:12; the receipt
    // timestamps below and the expected strings in the tests match it.
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12))};
    // Held by pointer so that it is built only after the database is opened and prepared, and
    // destroyed before the connection is closed.
    std::unique_ptr<Till> till;

    PrintFixture()
    {
        // Every .vxr file in the build's templates directory is copied into the temporary folder,
        // so a test can delete or change a template without touching the source tree.
        const QDir templates(QStringLiteral(VORNIX_TEMPLATES_DIR));
        for (const QString& f : templates.entryList({QStringLiteral("*.vxr")}))
            QFile::copy(templates.filePath(f), folder.file(f));
        // The steps run in this order: open, prepare, then build the till on the ready connection.
        db = db::open(folder.dbFile(), connection);
        db::prepare(db);
        till = std::make_unique<Till>(db, prompt, clock);
        // Header and footer use CRLF line ends, as the stored texts do elsewhere in the tests.
        settings({{"zahlavi", "Penzion U Lípy\r\nHlavní 1, Brno\r\nIČ 12345678"},
                  {"zapati", "Děkujeme za návštěvu\r\nwww.example.cz"},
                  {"idprovoz", "11"},
                  {"idkasa", "K1"},
                  {"uctenkova", "A"},
                  {"pocet_tisku", 1},
                  {"jedn_rezim", "N"},
                  // The receipts of these tests are of interface 3 (PKP, BKP, FIK); a new
                  // database points at EET 2.0, so the address says so. Tests of EET 2.0 set it.
                  {"url", QStringLiteral("https://pg.eet.cz/eet/services/EETServiceSOAP/v3")}});
    }
    ~PrintFixture()
    {
        // The till uses db, so it goes first. The handle is then closed and replaced by an empty
        // one, so no QSqlDatabase still refers to the connection when removeDatabase runs; Qt
        // warns about a connection still in use otherwise.
        till.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    // Each pair names a column of eet_nast. The name is pasted into the SQL text, so it must be a
    // real column, while the value is bound. The update has no where clause and sets the column on
    // every row.
    void settings(const QList<std::pair<QString, QVariant>>& values)
    {
        for (const auto& [column, value] : values)
            db::exec(db, QStringLiteral("update eet_nast set %1 = ?").arg(column), {value});
    }

    // A completed receipt; state "new" (never sent), "failed" (sent, no FIK) or "registered".
    qlonglong receipt(const QString& number, const QString& state = QStringLiteral("registered"),
                      qlonglong amount = 1500, const QString& payer = QStringLiteral("Jan Novák"),
                      const QString& purpose = QStringLiteral("Ubytování"))
    {
        // "new" leaves PKP, BKP, FIK, both times and the error null; "failed" fills PKP, BKP and
        // the send time and stores the error "timeout". Any state other than "new" or "registered"
        // is handled like "failed".
        const bool sent = state != QStringLiteral("new");
        const bool ok = state == QStringLiteral("registered");
        // The tax base 1239.67 and tax 260.33 are fixed and sum to 1500 whatever amount is given.
        db::exec(
            db,
            QStringLiteral(
                "insert into eet (idkasa, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, dat_trzby, "
                "celk_trzba, zakl_dan1, dan1, pkp, bkp, fik, dat_odesl, dat_prijeti, chyba) "
                "values ('K1', ?, ?, ?, '2024-03-01', '2024-03-05', '2024-03-05 10:11:12', ?, ?, ?, "
                "?, ?, ?, ?, ?, ?)"),
            {number, payer, purpose, amount, 1239.67, 260.33,
             sent ? QVariant(QStringLiteral("PKPBASE64VALUE")) : QVariant(),
             sent ? QVariant(QStringLiteral("0A1B2C3D-4E5F6071-8293A4B5-C6D7E8F9-0A1B2C3D")) : QVariant(),
             ok ? QVariant(QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff")) : QVariant(),
             sent ? QVariant(QStringLiteral("2024-03-05 10:11:13")) : QVariant(),
             ok ? QVariant(QStringLiteral("2024-03-05 10:11:14")) : QVariant(),
             sent && !ok ? QVariant(QStringLiteral("timeout")) : QVariant()});
        // The new row is found as the largest id, then made the till's current receipt so that the
        // print code reads it.
        const qlonglong id = db::scalar(db, QStringLiteral("select max(id) from eet")).toLongLong();
        till->session.aktualni_id = QString::number(id);
        till->current.open(till->session.aktualni_id);
        return id;
    }

    void line(const QString& number, const QString& item, double price, double count)
    {
        // suma is stored as price times count, e.g. 600 and 3 give 1800. The line joins its
        // receipt by number, not by id.
        db::exec(db,
                 QStringLiteral(
                     "insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values (?, ?, ?, ?, ?)"),
                 {number, item, price, count, price * count});
    }
};

// Records what tiskuct hands to its output.
struct RecordingOutput : ReportOutput {
    QStringList printers;
    QStringList calls;
    // -1 shows that no zoom has been passed yet.
    double paneZoom = -1;
    double windowZoom = -1;
    int pagesPrinted = 0;
    QString printer;
    QStringList printerNames() override { return printers; }
    void showInPane(Report&, double zoom) override
    {
        calls << QStringLiteral("pane");
        paneZoom = zoom;
    }
    void detachPane() override { calls << QStringLiteral("detach"); }
    void showWindow(Report&, double zoom) override
    {
        calls << QStringLiteral("window");
        windowZoom = zoom;
    }
    void printWithDialog(Report& r) override
    {
        calls << QStringLiteral("dialog");
        // The page count and printer name are read from the report at the moment of printing.
        pagesPrinted = r.pageCount();
        printer = r.printerName();
    }
    void printDirect(Report& r) override
    {
        calls << QStringLiteral("direct");
        pagesPrinted = r.pageCount();
        printer = r.printerName();
    }
    void design(Report&) override { calls << QStringLiteral("design"); }
    void nahled() override { calls << QStringLiteral("nahled"); }
};

// The text of prepared pages as a reader sees it.
inline QString pagesText(const Report& r)
{
    // Each item's HTML is laid out by QTextDocument and taken as plain text, one item per line,
    // pages in order, so tags and entities no longer get in the way of the checks.
    QString out;
    for (const PreparedPage& p : r.pages())
        for (const PreparedItem& i : p.items) {
            QTextDocument d;
            d.setHtml(i.html);
            out += d.toPlainText() + QLatin1Char('\n');
        }
    return out;
}
