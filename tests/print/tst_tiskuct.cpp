/*
 * Tests tiskuct and tiskButton, which choose a receipt template, fill the eet_tu table and report
 * variables from the current receipt, prepare pages and pass them to an output according to the
 * PrintMode. PrintFixture supplies the database, settings, template folder and a prompt recorder.
 * RecordingOutput records its calls, the pane and window zoom, the printer and the pages printed.
 * So each test inspects the outcome, variables and prepared page text without a printer. After an
 * eet row is changed directly, till->current.refresh() makes the current receipt see the change.
 */
#include "print/printerchoice.h"
#include "print/receiptprint.h"
#include "printfixture.h"
#include "till/testanswer.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtTest>
#include <tuple>

namespace
{
// Every mode, so that a loop can check that a behaviour holds whichever output is asked for.
const PrintMode allModes[] = {PrintMode::PanePreview, PrintMode::WindowPreview, PrintMode::DialogPrint,
                              PrintMode::DirectPrint};
} // namespace

class TestTiskuct : public QObject
{
    Q_OBJECT
  private slots:
    void templateChoice_data();
    void templateChoice();
    void eetTuColumnsAreNamedBySqlite();
    void copies_data();
    void copies();
    void zeroLinesAreLeftOut();
    void memo14_data();
    void memo14();
    void dodat_data();
    void dodat();
    void headerLines_data();
    void headerLines();
    void headerVariables();
    void missingTemplate();
    void hostileTextsPrintVerbatim();
    void modes_data();
    void modes();
    void dialogPrintKeepsPreparedPages();
    void designModeOpensDesignerOnly();
    void printerFromIni_data();
    void printerFromIni();
    void tiskRefusesUnsentReceipt();
    void itemTextsAreDecoded();
    void reprintShowsWhatWasSent_data();
    void reprintShowsWhatWasSent();
    void eet2Receipt_data();
    void eet2Receipt();
    void tiskPrintsEet2ReceiptWithoutPok();
    void testAnswerInAnyTemplate_data();
    void testAnswerInAnyTemplate();
};

void TestTiskuct::templateChoice_data()
{
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<QString>("rozpis");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("zoom");
    // Columns are the uctenkova setting, the stored rozpis value, whether the receipt has item
    // lines, the expected template and the pane zoom. The itemised template needs both "A" for
    // rozpis and at least one line.
    QTest::newRow("roll plain") << "A"
                                << "N" << false << "uctenka.vxr" << 1.0;
    QTest::newRow("roll itemised") << "A"
                                   << "A" << true << "uctenka_rozpis.vxr" << 1.0;
    QTest::newRow("roll, breakdown on, no lines") << "A"
                                                  << "A" << false << "uctenka.vxr" << 1.0;
    QTest::newRow("roll, breakdown off, lines") << "A"
                                                << "N" << true << "uctenka.vxr" << 1.0;
    QTest::newRow("a4 plain") << "N"
                              << "N" << false << "uctenka_a4.vxr" << 0.38;
    QTest::newRow("a4 itemised") << "N"
                                 << "A" << true << "uctenka_a4_rozpis.vxr" << 0.38;
    // Any uctenkova value other than "A" selects A4, as "X" shows.
    QTest::newRow("other value is a4") << "X"
                                       << "A" << true << "uctenka_a4_rozpis.vxr" << 0.38;
}

void TestTiskuct::templateChoice()
{
    QFETCH(QString, uctenkova);
    QFETCH(QString, rozpis);
    QFETCH(bool, lines);
    QFETCH(QString, file);
    QFETCH(double, zoom);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova}});
    f.till->session.nast_rozpis = yesNoFromStored(rozpis);
    f.receipt("240001");
    if (lines)
        f.line("240001", "Nocleh", 500, 3);
    Report r;
    RecordingOutput out;
    const PrintOutcome o = tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QVERIFY(o.done);
    QCOMPARE(o.templateFile, file);
    QCOMPARE(QFileInfo(r.fileName()).fileName(), file);
    QCOMPARE(out.calls, QStringList{"pane"});
    // The pane zoom follows the paper: 1.0 for roll templates and 0.38 for A4 ones.
    QCOMPARE(out.paneZoom, zoom);
    // The stored uctenkova value ends up in the session during printing.
    QCOMPARE(f.till->session.nast_uctenkova, yesNoFromStored(uctenkova));
    QCOMPARE(r.pageCount(), 1);
    if (uctenkova == "A") {
        // Only the width is checked for roll paper, because its length depends on the content.
        QCOMPARE(r.pages().first().sizeMm.width(), 80.0);
    } else {
        QCOMPARE(r.pages().first().sizeMm, QSizeF(210, 297));
    }
    // The "radek" variable exists only when the itemised template is used.
    QCOMPARE(r.hasVariable("radek"), rozpis == "A" && lines);
}

void TestTiskuct::eetTuColumnsAreNamedBySqlite()
{
    PrintFixture f;
    f.till->session.nast_rozpis = YesNo::Yes;
    f.receipt("240001");
    f.line("240001", "Nocleh", 500, 3);
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QStringList names;
    QSqlQuery q = db::exec(f.db, "pragma table_info(eet_tu)");
    while (q.next())
        names << q.value(1).toString();
    // The repeated id and uctenka_cislo columns keep the names SQLite gives repeated result
    // columns, with ":1" appended.
    QVERIFY(names.contains("id:1"));
    QVERIFY(names.contains("uctenka_cislo:1"));
    QCOMPARE(names.first(), QString("id"));
    QCOMPARE(names.last(), QString("suma"));
    // eet_tu is an ordinary table, left in place after the print.
    QCOMPARE(db::scalar(f.db, "select type from sqlite_master where name = 'eet_tu'").toString(),
             QString("table"));
}

void TestTiskuct::copies_data()
{
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<bool>("itemised");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("pocet");
    QTest::addColumn<int>("copies");
    // Copies follow pocet_tisku only on A4 with a sent receipt, "registered" or "failed" with a
    // PKP. A count of 0 still prints one, and an unsent receipt or roll paper prints one.
    QTest::newRow("a4 plain sent 3") << "N" << false << "registered" << 3 << 3;
    QTest::newRow("a4 plain sent 1") << "N" << false << "registered" << 1 << 1;
    QTest::newRow("a4 plain sent 0") << "N" << false << "registered" << 0 << 1;
    QTest::newRow("a4 plain failed 3 (pkp set)") << "N" << false << "failed" << 3 << 3;
    QTest::newRow("a4 plain unsent 3") << "N" << false << "new" << 3 << 1;
    QTest::newRow("roll plain sent 3") << "A" << false << "registered" << 3 << 1;
    QTest::newRow("a4 itemised sent 3") << "N" << true << "registered" << 3 << 3;
    QTest::newRow("a4 itemised sent 1") << "N" << true << "registered" << 1 << 1;
    QTest::newRow("a4 itemised unsent 3") << "N" << true << "new" << 3 << 1;
    QTest::newRow("roll itemised sent 3") << "A" << true << "registered" << 3 << 1;
}

void TestTiskuct::copies()
{
    QFETCH(QString, uctenkova);
    QFETCH(bool, itemised);
    QFETCH(QString, state);
    QFETCH(int, pocet);
    QFETCH(int, copies);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova}, {"pocet_tisku", pocet}});
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    f.receipt("240001", state);
    if (itemised) {
        f.line("240001", "Nocleh", 500, 2);
        f.line("240001", "Snídaně", 250, 2);
    }
    Report r;
    RecordingOutput out;
    const PrintOutcome o = tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QCOMPARE(o.copies, copies);
    const int linesPerCopy = itemised ? 2 : 1;
    // eet_tu holds one set of rows per copy: 3 itemised copies of 2 lines give 6 rows, and 3 plain
    // copies give 3.
    QCOMPARE(db::scalar(f.db, "select count(*) from eet_tu").toInt(), copies * linesPerCopy);
    if (itemised) {
        QCOMPARE(r.variable("radek").toInt(), 2);
        // Column "id:1" numbers the copies from 0, so 3 copies give the values 0, 1 and 2, each on
        // two rows.
        for (int k = 0; k < copies; ++k)
            QCOMPARE(db::scalar(f.db, "select count(*) from eet_tu where \"id:1\" = ?", {k}).toInt(), 2);
        QCOMPARE(db::scalar(f.db, "select max(\"id:1\") from eet_tu").toInt(), copies - 1);
        // Every copy is printed: the receipt number appears once per copy.
        QCOMPARE(pagesText(r).count("Účtenka 240001"), copies);
    } else {
        ReportObject* line = r.findObject("Line1");
        // Line1 must exist on A4 and is checked on a roll template only if it has one. It is
        // visible only when more than one copy prints.
        if (uctenkova == "N" || line) {
            QVERIFY(line);
            QCOMPARE(line->visible, copies > 1);
        }
        QCOMPARE(pagesText(r).count("Účtenka 240001"), copies);
    }
}

void TestTiskuct::zeroLinesAreLeftOut()
{
    PrintFixture f;
    f.till->session.nast_rozpis = YesNo::Yes;
    f.receipt("240001");
    f.line("240001", "Nocleh", 500, 2);
    f.line("240001", "Zdarma", 0, 1);
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    // The line priced 0 is left out, so radek counts only the one paid line.
    QCOMPARE(r.variable("radek").toInt(), 1);
    QVERIFY(!pagesText(r).contains("Zdarma"));
    QVERIFY(pagesText(r).contains("Nocleh"));
}

void TestTiskuct::memo14_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("printed");
    // In the "never sent" row the memo keeps a bare pkp reference, yet neither the "FIK:" nor the
    // "PKP:" label may appear.
    QTest::newRow("never sent") << "new"
                                << "[frxDBDataset1.\"pkp\"]"
                                << "";
    QTest::newRow("failed") << "failed"
                            << "PKP:[frxDBDataset1.\"pkp\"]"
                            << "PKP:PKPBASE64VALUE";
    QTest::newRow("registered") << "registered"
                                << "FIK:[frxDBDataset1.\"fik\"]"
                                << "FIK:b3a09b52-7c87-4014-a496-4c7a53cf9125-ff";
}

void TestTiskuct::memo14()
{
    QFETCH(QString, state);
    QFETCH(QString, memo);
    QFETCH(QString, printed);
    // Both roll ("A") and A4 ("N") templates are checked, each with a fresh fixture.
    for (const char* kind : {"A", "N"}) {
        PrintFixture f;
        f.settings({{"uctenkova", kind}});
        f.receipt("240001", state);
        Report r;
        RecordingOutput out;
        tiskuct(*f.till, r, PrintMode::PanePreview, out);
        QVERIFY(r.findObject("Memo14"));
        QCOMPARE(r.findObject("Memo14")->text, memo);
        const QString text = pagesText(r);
        if (printed.isEmpty()) {
            QVERIFY(!text.contains("FIK:"));
            QVERIFY(!text.contains("PKP:"));
        } else {
            QVERIFY2(text.contains(printed), qPrintable(text));
        }
    }
}

void TestTiskuct::dodat_data()
{
    QTest::addColumn<QVariant>("jedn");
    QTest::addColumn<QString>("expected");
    QTest::newRow("simplified") << QVariant("A") << "11/zjed.rež.";
    QTest::newRow("ordinary") << QVariant("N") << "11/běž.rež.";
    // A null jedn_rezim prints the same as "N".
    QTest::newRow("null") << QVariant() << "11/běž.rež.";
}

void TestTiskuct::dodat()
{
    QFETCH(QVariant, jedn);
    QFETCH(QString, expected);
    PrintFixture f;
    f.settings({{"jedn_rezim", jedn}});
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QCOMPARE(r.variable("dodat").toString(), expected);
    QVERIFY(pagesText(r).contains(expected));
}

void TestTiskuct::headerLines_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("lines");
    // The rows show how printedLines splits the stored header. CR LF or LF ends a line, a final
    // break adds no empty line and empty middle lines stay. A leading "?" or UTF-8 byte order mark
    // is dropped, and empty input gives no lines.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one line, no break") << QByteArray("Penzion") << QStringList{"Penzion"};
    QTest::newRow("two lines") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("four lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n") << QStringList{"1", "2", "3", "4"};
    QTest::newRow("leading ?") << QByteArray("?Penzion\r\nBrno") << QStringList{"Penzion", "Brno"};
    QTest::newRow("leading BOM") << QByteArray("\xef\xbb\xbfPenzion\r\nBrno")
                                 << QStringList{"Penzion", "Brno"};
    QTest::newRow("czech") << QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1\nX") << QStringList{"Příliš", "X"};
    QTest::newRow("empty middle line") << QByteArray("A\r\n\r\nC") << QStringList{"A", "", "C"};
}

void TestTiskuct::headerLines()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, lines);
    QCOMPARE(printedLines(stored), lines);
}

void TestTiskuct::headerVariables()
{
    PrintFixture f;
    // Four header lines, but only three Zahlavi variables, so the fourth line never prints. The
    // leading "?" is dropped as in headerLines.
    f.settings({{"zahlavi", "?Penzion\r\nHlavní 1\r\nBrno\r\nčtvrtý"}, {"zapati", "Děkujeme"}});
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QCOMPARE(r.variable("Zahlavi1").toString(), QString("Penzion"));
    QCOMPARE(r.variable("Zahlavi2").toString(), QString("Hlavní 1"));
    QCOMPARE(r.variable("Zahlavi3").toString(), QString("Brno"));
    QCOMPARE(r.variable("Zapati1").toString(), QString("Děkujeme"));
    // Footer variables exist even when the footer has fewer lines, and the missing ones are empty
    // strings.
    QVERIFY(r.hasVariable("Zapati2"));
    QCOMPARE(r.variable("Zapati2").toString(), QString());
    QCOMPARE(r.variable("Zapati3").toString(), QString());
    const QString text = pagesText(r);
    QVERIFY(!text.contains("čtvrtý"));
    QVERIFY(!text.contains("?Penzion"));
    QVERIFY(text.contains("Penzion"));
}

void TestTiskuct::missingTemplate()
{
    PrintFixture f;
    // Removing the template chosen under the fixture's default settings makes every mode fail.
    QFile::remove(f.folder.file("uctenka.vxr"));
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    for (const PrintMode mode : allModes) {
        const PrintOutcome o = tiskuct(*f.till, r, mode, out);
        QVERIFY(!o.done);
    }
    QVERIFY(out.calls.isEmpty());
    // One prompt per mode, four in all, each naming the missing file with only an OK button.
    // Nothing reaches the output and no page is prepared.
    QCOMPARE(f.prompt.shown.size(), 4);
    QVERIFY(f.prompt.texts().first().contains("uctenka.vxr"));
    QCOMPARE(f.prompt.shown.first().buttons, QStringList{"OK"});
    QCOMPARE(r.pageCount(), 0);
}

void TestTiskuct::hostileTextsPrintVerbatim()
{
    // Markup, quotes, entities and bracketed expressions in settings and receipt data must print
    // literally. For instance, "[Zapati1]" in the header is not replaced by the footer text.
    const QString header = "<b>Bold</b> 'quote' \"dq\" [Zapati1] &amp;";
    const QString payer = "O'Brien <i>x</i> [jm] [frxDBDataset1.\"fik\"]";
    const QString purpose = "Pobyt ]] [[ [up] <table>";
    for (const char* kind : {"A", "N"}) {
        PrintFixture f;
        f.settings({{"uctenkova", kind}, {"zahlavi", header}, {"zapati", "Zápatí"}});
        f.receipt("240001", "registered", 1500, payer, purpose);
        Report r;
        RecordingOutput out;
        tiskuct(*f.till, r, PrintMode::PanePreview, out);
        const QString text = pagesText(r);
        QVERIFY2(text.contains(header), qPrintable(text));
        QVERIFY2(text.contains("Přijato od: " + payer), qPrintable(text));
        QVERIFY2(text.contains(purpose), qPrintable(text));
        QVERIFY(r.warnings().isEmpty());
    }
}

void TestTiskuct::modes_data()
{
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<PrintMode>("mode");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<double>("paneZoom");
    // Expected output calls per mode. Rows whose calls include no "pane" expect -1.0 for the pane
    // zoom.
    QTest::newRow("1 roll") << "A" << PrintMode::PanePreview << QStringList{"pane"} << 1.0;
    QTest::newRow("1 a4") << "N" << PrintMode::PanePreview << QStringList{"pane"} << 0.38;
    QTest::newRow("2 a4") << "N" << PrintMode::WindowPreview << QStringList{"detach", "window", "pane"}
                          << 0.38;
    QTest::newRow("2 roll") << "A" << PrintMode::WindowPreview << QStringList{"detach", "window", "pane"}
                            << 1.0;
    QTest::newRow("3") << "A" << PrintMode::DialogPrint << QStringList{"dialog", "nahled"} << -1.0;
    QTest::newRow("4") << "A" << PrintMode::DirectPrint << QStringList{"direct"} << -1.0;
}

void TestTiskuct::modes()
{
    QFETCH(QString, uctenkova);
    QFETCH(PrintMode, mode);
    QFETCH(QStringList, calls);
    QFETCH(double, paneZoom);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova}});
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, mode, out);
    QCOMPARE(out.calls, calls);
    QCOMPARE(out.paneZoom, paneZoom);
    if (mode == PrintMode::WindowPreview)
        QCOMPARE(out.windowZoom, 1.0);
    QCOMPARE(r.pageCount(), 1);
    QCOMPARE(r.variable("jm").toString(), QString("Jan Novák"));
    QCOMPARE(r.variable("up").toString(), QString("Ubytování"));
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestTiskuct::dialogPrintKeepsPreparedPages()
{
    PrintFixture f;
    f.settings({{"zahlavi", "Stará hlavička"}});
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    f.settings({{"zahlavi", "Nová hlavička"}});
    // DialogPrint prints the pages already prepared in r, so a header changed after the preview
    // does not show. One page is printed.
    tiskuct(*f.till, r, PrintMode::DialogPrint, out);
    QCOMPARE(out.pagesPrinted, 1);
    QVERIFY(pagesText(r).contains("Stará hlavička"));
    QVERIFY(!pagesText(r).contains("Nová hlavička"));
    // Modes that prepare take the new text.
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QVERIFY(pagesText(r).contains("Nová hlavička"));
}

void TestTiskuct::designModeOpensDesignerOnly()
{
    PrintFixture f;
    f.till->session.rezim_navrhu = true;
    f.receipt("240001");
    for (const PrintMode mode : allModes) {
        Report r;
        RecordingOutput out;
        // eet_tu is dropped before each mode, so the count below proves that each call fills it
        // again: one row for one plain copy.
        db::exec(f.db, "drop table if exists eet_tu");
        tiskuct(*f.till, r, mode, out);
        // In design mode every PrintMode only opens the designer: no pages are prepared, but
        // eet_tu is filled and the frxDBDataset1 dataset is set.
        QCOMPARE(out.calls, QStringList{"design"});
        QCOMPARE(r.pageCount(), 0);
        QCOMPARE(db::scalar(f.db, "select count(*) from eet_tu").toInt(), 1);
        QVERIFY(r.dataset("frxDBDataset1"));
    }
}

void TestTiskuct::printerFromIni_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("printer");
    // The stored value is the printer index in the program's ini file. A missing key, -1, or an
    // index past the two listed printers gives an empty printer name.
    QTest::newRow("missing key") << QVariant() << "";
    QTest::newRow("-1") << QVariant("-1") << "";
    QTest::newRow("first") << QVariant("0") << "Epson";
    QTest::newRow("second") << QVariant("1") << "HP A4";
    QTest::newRow("past the end") << QVariant("2") << "";
}

void TestTiskuct::printerFromIni()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, printer);
    PrintFixture f;
    if (stored.isValid())
        writePrinterIndex(receiptPrinterKey, stored.toInt());
    // The program ini must lie in the fixture's folder, so the written index stays inside the
    // test's files.
    QVERIFY(programIniFile().startsWith(f.folder.path()));
    f.receipt("240001");
    Report r;
    RecordingOutput out;
    out.printers = {"Epson", "HP A4"};
    tiskuct(*f.till, r, PrintMode::DirectPrint, out);
    QCOMPARE(out.calls, QStringList{"direct"});
    QCOMPARE(out.printer, printer);
}

void TestTiskuct::tiskRefusesUnsentReceipt()
{
    PrintFixture f;
    f.receipt("240001", "new");
    Report r;
    RecordingOutput out;
    // A receipt never sent is refused with one prompt and no output call.
    QVERIFY(!tiskButton(*f.till, r, out));
    QCOMPARE(f.prompt.texts(), QStringList{"Chybí odeslání na EET!"});
    QVERIFY(out.calls.isEmpty());

    PrintFixture g;
    g.receipt("240002", "failed");
    // A receipt whose send failed is printed through the print dialog. out.calls was still empty,
    // so the comparison is exact.
    QVERIFY(tiskButton(*g.till, r, out));
    QCOMPARE(out.calls, (QStringList{"dialog", "nahled"}));
}

void TestTiskuct::itemTextsAreDecoded()
{
    PrintFixture f;
    f.till->session.nast_rozpis = YesNo::Yes;
    f.receipt("240001");
    f.line("240001", "Přistýlka <b>", 300, 1);
    // The stored bytes end in an incomplete UTF-8 sequence and are kept as text.
    db::exec(f.db,
             "insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('240001', cast(? as text), "
             "1, 1, 1)",
             {QByteArray("bad\xc5")});
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    const QString text = pagesText(r);
    QVERIFY(text.contains("Přistýlka <b>"));
    // The broken byte shows as the replacement character U+FFFD, and "<b>" prints as written.
    QVERIFY(text.contains(QString("bad") + QChar(0xFFFD)));
}

// A sent receipt keeps the premises, mode, register and DIČ it was registered with (the
// `rezim` column); a settings change afterwards must not alter its reprint. Receipts sent
// before these facts were kept, and unsent ones, print the settings as before.
void TestTiskuct::reprintShowsWhatWasSent_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<bool>("itemised");
    QTest::addColumn<QVariant>("rezim");
    QTest::addColumn<QStringList>("expected");
    // asSent is what the rezim value "11|0|K7|CZ1212121218" must print. fromSettings is what a
    // receipt with a null rezim prints after the settings change below.
    const QStringList asSent{"DIČ: CZ1212121218", "Provozovna: 11/běž.rež.", "Pokladna: K7 -"};
    const QStringList fromSettings{"DIČ: CZ9999999999", "Provozovna: 27/zjed.rež.", "Pokladna: K1 -"};
    QTest::newRow("roll") << "uctenka.vxr"
                          << "A" << false << QVariant("11|0|K7|CZ1212121218") << asSent;
    QTest::newRow("A4") << "uctenka_a4.vxr"
                        << "N" << false << QVariant("11|0|K7|CZ1212121218") << asSent;
    QTest::newRow("roll itemised") << "uctenka_rozpis.vxr"
                                   << "A" << true << QVariant("11|0|K7|CZ1212121218") << asSent;
    QTest::newRow("A4 itemised") << "uctenka_a4_rozpis.vxr"
                                 << "N" << true << QVariant("11|0|K7|CZ1212121218") << asSent;
    QTest::newRow("sent before facts were kept") << "uctenka.vxr"
                                                 << "A" << false << QVariant() << fromSettings;
}

void TestTiskuct::reprintShowsWhatWasSent()
{
    QFETCH(QString, templateFile);
    QFETCH(QString, uctenkova);
    QFETCH(bool, itemised);
    QFETCH(QVariant, rezim);
    QFETCH(QStringList, expected);
    PrintFixture f;
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    f.receipt("240001");
    if (itemised)
        f.line("240001", "Nocleh", 1500, 1);
    // rezim is written to the eet row directly. A null QVariant stores NULL, the case of a receipt
    // sent before these facts were kept.
    db::exec(f.db, "update eet set rezim = ? where uctenka_cislo = '240001'", {rezim});
    // The settings changed after the receipt was sent.
    f.settings({{"uctenkova", uctenkova},
                {"idprovoz", "27"},
                {"jedn_rezim", "A"},
                {"idkasa", "K2"},
                {"dic", "CZ9999999999"}});
    Report r;
    RecordingOutput out;
    const PrintOutcome o = tiskuct(*f.till, r, PrintMode::PanePreview, out);
    // Each row's paper and itemised setting choose the template. The fallback row uses the plain
    // roll one.
    QCOMPARE(o.templateFile, templateFile);
    const QString text = pagesText(r);
    for (const QString& e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + " missing in:\n" + text));
}

void TestTiskuct::eet2Receipt_data()
{
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<bool>("itemised");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("fiscal");
    // Each combination of paper and itemising gets three rows: confirmed with a POK, failed, and
    // never sent. The last two expect laterLine().
    for (const auto& [kind, itemised, name] :
         {std::tuple{"A", false, "roll"}, std::tuple{"A", true, "roll itemised"},
          std::tuple{"N", false, "a4"}, std::tuple{"N", true, "a4 itemised"}}) {
        QTest::newRow(qPrintable(QString(name) + ", confirmed"))
            << kind << itemised << "registered"
            << "POK:b3a09b52-7c87-4014-a496-4c7a53cf9125-ff";
        QTest::newRow(qPrintable(QString(name) + ", service down"))
            << kind << itemised << "failed" << laterLine();
        QTest::newRow(qPrintable(QString(name) + ", not sent yet"))
            << kind << itemised << "new" << laterLine();
    }
}

// A receipt of EET 2.0 in every template: its POK or the line that it is registered later,
// never PKP, BKP or a mode; the VAT table stays.
void TestTiskuct::eet2Receipt()
{
    QFETCH(QString, uctenkova);
    QFETCH(bool, itemised);
    QFETCH(QString, state);
    QFETCH(QString, fiscal);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova},
                {"url", "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"},
                {"dic", "CZ1212121218"},
                {"idprovoz", "1101"}});
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    // f.receipt returns the eet row id, which the update below uses.
    const qlonglong id = f.receipt("240001", state);
    // What an EET 2.0 attempt stores: no PKP or BKP, the unit without a mode.
    db::exec(f.db,
             "update eet set pkp = NULL, bkp = NULL, eet_verze = case when dat_odesl NOTNULL then 4 end, "
             "rezim = case when dat_odesl NOTNULL then '1101||K1|CZ1212121218' end where id = ?",
             {id});
    // The direct update cleared PKP and BKP. Only for a row with a send date did it set version 4
    // and a rezim whose mode field is empty. refresh makes the current receipt see these changes.
    f.till->current.refresh();
    if (itemised)
        f.line("240001", "Nocleh", 750, 2);
    Report r;
    RecordingOutput out;
    // Printing through tiskuct succeeds for every state, including a receipt never sent.
    QVERIFY(tiskuct(*f.till, r, PrintMode::PanePreview, out).done);
    // Non-breaking spaces become plain ones, so "1 239,67" matches however its digits were spaced.
    const QString text = pagesText(r).replace(QChar(0xA0), ' ');
    QVERIFY2(text.contains(fiscal), qPrintable(text));
    // None of these labels or codes may appear, including "rež." and "Provozovna".
    for (const char* absent : {"PKP", "BKP", "rež.", "FIK:", "PKPBASE64VALUE", "Provozovna"})
        QVERIFY2(!text.contains(absent), qPrintable(QString("\"%1\" in:\n%2").arg(absent, text)));
    QVERIFY2(text.contains("EIČ: CZ1212121218"), qPrintable(text));
    QVERIFY2(text.contains("Evidenční jednotka: 1101"), qPrintable(text));
    // The VAT table of the receipt (base 1239.67, VAT 260.33).
    QVERIFY2(text.contains("1 239,67") && text.contains("260,33"), qPrintable(text));
}

void TestTiskuct::tiskPrintsEet2ReceiptWithoutPok()
{
    PrintFixture f;
    f.settings({{"url", "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"}});
    const qlonglong id = f.receipt("240001", "failed");
    db::exec(f.db, "update eet set pkp = NULL, bkp = NULL, eet_verze = 4 where id = ?", {id});
    f.till->current.refresh();
    Report r;
    RecordingOutput out;
    QVERIFY(tiskButton(*f.till, r, out));
    // Only the first call is checked. A failed version 4 receipt with no PKP is printed without
    // any prompt.
    QCOMPARE(out.calls.value(0), QString("dialog"));
    QVERIFY(f.prompt.texts().isEmpty());
    // Never sent: refused as before.
    f.receipt("240002", "new");
    // The new receipt, never sent, is refused, and the single prompt text shows that the earlier
    // print raised none.
    QVERIFY(!tiskButton(*f.till, r, out));
    QCOMPARE(f.prompt.texts(), QStringList{"Chybí odeslání na EET!"});
}

namespace
{

// A shipped receipt template as a trader may still have it: `edit` names what differs.
QString editedTemplate(const QString& file, const QString& edit)
{
    // Reads a template from the template folder given at build time. An unreadable file gives an
    // empty string, which the test rejects.
    QFile f(QStringLiteral(VORNIX_TEMPLATES_DIR) + "/" + file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString t = QString::fromUtf8(f.readAll());
    // Every edit other than "shipped" removes each #if eet_test block holding a single line. That
    // includes "older", which has no branch below.
    if (edit == "shipped")
        return t;
    // Kept from before the test line existed: no `eet_test` anywhere.
    t.remove(QRegularExpression("#if eet_test[^\n]*\n[^\n]*\n#endif\n"));
    // Matches the whole Memo14 element with any attributes, which the edits below replace with a
    // "Kód:" paragraph or hide.
    const QRegularExpression memo("<memo name=\"Memo14\"([^>]*)>[^<]*</memo>");
    // Here eet_test appears only in a ## comment line. The test still expects the program to add
    // the line once, as for a template without it.
    if (edit == "comment names eet_test")
        t.prepend("## eet_test is not used here\n");
    else if (edit == "no Memo14")
        t.replace(memo, "<p align=\"center\">Kód: [frxDBDataset1.\"fik\"]</p>");
    else if (edit == "Memo14 hidden")
        t.replace(memo, "<memo name=\"Memo14\" visible=\"false\">[frxDBDataset1.\"pkp\"]</memo>"
                        "<p align=\"center\">Kód: [frxDBDataset1.\"fik\"]</p>");
    else if (edit == "no Memo14, own summary")
        t.replace(memo, "<p align=\"center\">Kód: [frxDBDataset1.\"fik\"]</p>")
            .append("#band summary\n<p align=\"center\">Konec účtenky</p>\n");
    return t;
}

} // namespace

void TestTiskuct::testAnswerInAnyTemplate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("testOdpoved");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("lines"); // how often the receipt says it was not recorded
    // Each row gives the template file, the edit, the version (4 or 3), the stored test_odpoved,
    // the copies and the expected test-answer lines. "A" produces the line; "N" or no value prints
    // none.
    QTest::newRow("shipped, test") << "uctenka.vxr"
                                   << "shipped" << 4 << "A" << 1 << 1;
    QTest::newRow("shipped, production") << "uctenka.vxr"
                                         << "shipped" << 4 << "N" << 1 << 0;
    QTest::newRow("shipped, v3 test") << "uctenka.vxr"
                                      << "shipped" << 3 << "A" << 1 << 1;
    QTest::newRow("shipped, no answer kept") << "uctenka.vxr"
                                             << "shipped" << 4 << "" << 1 << 0;
    QTest::newRow("older, test") << "uctenka.vxr"
                                 << "older" << 4 << "A" << 1 << 1;
    QTest::newRow("older, production") << "uctenka.vxr"
                                       << "older" << 4 << "N" << 1 << 0;
    QTest::newRow("older, v3 test") << "uctenka.vxr"
                                    << "older" << 3 << "A" << 1 << 1;
    QTest::newRow("older itemised, test") << "uctenka_rozpis.vxr"
                                          << "older" << 4 << "A" << 1 << 1;
    // On A4 with two copies the line prints once per copy.
    QTest::newRow("older a4, 2 copies, test") << "uctenka_a4.vxr"
                                              << "older" << 4 << "A" << 2 << 2;
    QTest::newRow("shipped a4, 2 copies, test") << "uctenka_a4.vxr"
                                                << "shipped" << 4 << "A" << 2 << 2;
    QTest::newRow("comment names eet_test") << "uctenka.vxr"
                                            << "comment names eet_test" << 4 << "A" << 1 << 1;
    QTest::newRow("no Memo14, test") << "uctenka.vxr"
                                     << "no Memo14" << 4 << "A" << 1 << 1;
    QTest::newRow("no Memo14, production") << "uctenka.vxr"
                                           << "no Memo14" << 4 << "N" << 1 << 0;
    QTest::newRow("Memo14 hidden, test") << "uctenka.vxr"
                                         << "Memo14 hidden" << 4 << "A" << 1 << 1;
    QTest::newRow("no Memo14, own summary") << "uctenka.vxr"
                                            << "no Memo14, own summary" << 4 << "A" << 1 << 1;
}

// A receipt confirmed by a test answer says so whatever template prints it: the shipped ones
// print the line themselves, one kept from an older version or edited gets it from the program,
// never twice. A production confirmation, or a receipt whose answer kept no test mark, prints
// without it.
void TestTiskuct::testAnswerInAnyTemplate()
{
    QFETCH(QString, file);
    QFETCH(QString, edit);
    QFETCH(int, version);
    QFETCH(QString, testOdpoved);
    QFETCH(int, copies);
    QFETCH(int, lines);
    PrintFixture f;
    const QString source = editedTemplate(file, edit);
    QVERIFY(!source.isEmpty());
    // Edited templates must not contain "eet_test =", so any test line they print is added by the
    // program.
    QVERIFY(edit == "shipped" || !source.contains("eet_test ="));
    {
        // The edited template overwrites the file the fixture installed, so tiskuct loads it.
        QFile out(f.folder.file(file));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(source.toUtf8());
    }
    const bool itemised = file.contains("rozpis");
    // The paper follows the file name, and the service URL differs by version to match the
    // eet_verze stored below.
    f.settings({{"uctenkova", file.startsWith("uctenka_a4") ? "N" : "A"},
                {"pocet_tisku", copies},
                {"url", version == 4 ? "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"
                                     : "https://pg.eet.cz/eet/services/EETServiceSOAP/v3"}});
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    const qlonglong id = f.receipt("240031");
    db::exec(f.db, "update eet set eet_verze = ?, test_odpoved = ? where id = ?",
             {version, testOdpoved.isEmpty() ? QVariant() : QVariant(testOdpoved), id});
    // Version 4 receipts carry no PKP or BKP, as in eet2Receipt.
    if (version == 4)
        db::exec(f.db, "update eet set pkp = NULL, bkp = NULL where id = ?", {id});
    f.till->current.refresh();
    if (itemised)
        f.line("240031", "Nocleh", 750, 2);
    Report r;
    RecordingOutput out;
    const PrintOutcome o = tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QCOMPARE(o.templateFile, file);
    QCOMPARE(o.copies, copies);
    // simplified() turns every run of whitespace, including line breaks, into one space, so counts
    // do not depend on layout.
    const QString text = pagesText(r).simplified();
    const QString code =
        (version == 4 ? "POK:" : "FIK:") + QString("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff");
    // Version 4 prints the code after "POK:", and version 3 after "FIK:". When Memo14 is removed
    // or hidden, the "Kód:" paragraph carries the code instead.
    const QString shown = edit.startsWith("no Memo14") || edit == "Memo14 hidden"
                              ? "Kód: b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"
                              : code;
    // The code appears once per copy, and the test-answer line exactly as often as expected, never
    // doubled by template and program together.
    QVERIFY2(text.count(shown) == copies, qPrintable(text));
    QVERIFY2(text.count(testAnswerLine()) == lines, qPrintable(text));
    // The line must come after the code, even when the template adds its own summary band after
    // it.
    if (lines > 0)
        QVERIFY2(text.indexOf(testAnswerLine()) > text.indexOf(shown), qPrintable(text));
    // The template file itself is left as the trader keeps it.
    QFile kept(f.folder.file(file));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(kept.readAll()), source);
}

QTEST_MAIN(TestTiskuct)
#include "tst_tiskuct.moc"
