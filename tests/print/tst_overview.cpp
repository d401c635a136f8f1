/*
 * Tests the receipt overview that seznamUctenek builds from the sent receipts of a date range
 * through a temporary table tt. OverviewOutput copies the pages, the report variables and the row
 * count at the moment the preview window or the designer opens. The tests check the shape of the
 * SQL statement, which rows are chosen and in what order, the title dates, the template used for
 * VAT payers, and that tt is gone after success, design mode, a missing template and a failing
 * statement. With pdftotext they also read back a list of 20000 receipts and a list mixing FIK and
 * POK codes.
 */
#include "base/error.h"
#include "print/overview.h"
#include "tests/print/printfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace
{

// Keeps the prepared pages of the preview window, for reading them back.
struct OverviewOutput : RecordingOutput {
    QVector<PreparedPage> shown;
    QString firma, oddt, dodt;
    // -1 until showWindow or design runs, and also when the report has no frxDBDataset2.
    int rows = -1;
    void showWindow(Report& r, double zoom) override
    {
        RecordingOutput::showWindow(r, zoom);
        // The pages and variables are copied at this moment so the test can read them after the
        // call.
        shown = r.pages();
        firma = r.variable("firma").toString();
        oddt = r.variable("oddt").toString();
        dodt = r.variable("dodt").toString();
        rows = r.dataset("frxDBDataset2") ? int(r.dataset("frxDBDataset2")->rows.size()) : -1;
    }
    void design(Report& r) override
    {
        RecordingOutput::design(r);
        rows = r.dataset("frxDBDataset2") ? int(r.dataset("frxDBDataset2")->rows.size()) : -1;
    }
};

// -layout keeps the columns of a row together on one line. The 120 s wait covers the PDF of 20000
// receipts; whatever was written to stdout is returned, even on failure.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", "-layout", file, "-"});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool hasTt(QSqlDatabase& db)
{
    // Temporary tables are listed in sqlite_temp_master of the connection, so a count above 0
    // means tt still exists.
    return db::scalar(db, "select count(*) from sqlite_temp_master where name = 'tt'").toInt() > 0;
}

// The condition for all of March 2024, built once and used by most tests.
const QString marchCondition = Till::listDateCondition(QDate(2024, 3, 1), QDate(2024, 3, 31));

} // namespace

class TestOverview : public QObject
{
    Q_OBJECT
  private slots:
    void statementLines();
    void rowsAreSentReceiptsOfTheRange();
    void oneDayRangeTitle();
    void vatPayerTemplate();
    void designModeDropsTt();
    void missingTemplateDropsTt();
    void failureDropsTt();
    void twentyThousandReceiptsToPdf();
    void mixedInterfacesShowTheirCodes_data();
    void mixedInterfacesShowTheirCodes();
};

void TestOverview::statementLines()
{
    const QStringList lines = overviewSql(marchCondition).split('\n');
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines[0].startsWith("create temporary table tt as select *, substr(oddata,9,2)"));
    QCOMPARE(lines[5], QString("from eet where"));
    QCOMPARE(lines[6], marchCondition);
    QCOMPARE(lines[7], QString("dat_odesl NOTNULL order by uctenka_cislo"));
}

void TestOverview::rowsAreSentReceiptsOfTheRange()
{
    PrintFixture f;
    // Of the four receipts only 240003 and 240002 count: 240001 was never sent, so dat_odesl is
    // null, and 240009 was sent in April.
    f.receipt("240003", "registered", 1500);
    f.receipt("240001", "new", 700);
    f.receipt("240002", "failed", -1500);
    db::exec(f.db, "insert into eet (uctenka_cislo, celk_trzba, dat_trzby, dat_odesl) values "
                   "('240009', 100, '2024-04-01 00:00:00', '2024-04-01 00:00:01')");
    // Quotes and angle brackets in the company name must reach the firma variable unchanged.
    f.settings({{"uzivatel", "Penzion \"U Lípy\" <b>"}});
    Report report;
    OverviewOutput out;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QCOMPARE(out.calls, QStringList{"window"});
    QCOMPARE(out.rows, 2);
    const Dataset* d = report.dataset("frxDBDataset2");
    // Rows are ordered by receipt number, so 240002 comes first, with its negative amount kept,
    // and updato of the second row is its send time as dd.MM.yyyy hh:mm:ss.
    QCOMPARE(d->value(0, "uctenka_cislo").toString(), QString("240002"));
    QCOMPARE(d->value(0, "celk_trzba").toInt(), -1500);
    QCOMPARE(d->value(1, "updato").toString(), QString("05.03.2024 10:11:13"));
    QCOMPARE(out.firma, QString("Penzion \"U Lípy\" <b>"));
    // Title dates are written day, month and year without leading zeros.
    QCOMPARE(out.oddt, QString("1. 3. 2024"));
    QCOMPARE(out.dodt, QString("31. 3. 2024"));
    QVERIFY(!hasTt(f.db));
    // Joins the raw HTML of every shown item, so the checks look for plain numbers and words in
    // it.
    const QString text = [&] {
        QString all;
        for (const auto& p : out.shown)
            for (const auto& item : p.items)
                all += item.html;
        return all;
    }();
    QVERIFY(text.contains("240003"));
    QVERIFY(!text.contains("240001"));
    QVERIFY2(text.contains("Celkem účtenek: 2"), qPrintable(text.right(800)));
}

void TestOverview::oneDayRangeTitle()
{
    PrintFixture f;
    Report report;
    OverviewOutput out;
    // A one-day range gives the same date twice in the title; with no receipts the dataset is
    // empty, yet at least one page is prepared.
    QVERIFY(seznamUctenek(*f.till, report, out,
                          Till::listDateCondition(QDate(2016, 11, 1), QDate(2016, 11, 1)), QDate(2016, 11, 1),
                          QDate(2016, 11, 1)));
    QCOMPARE(out.oddt, QString("1. 11. 2016"));
    QCOMPARE(out.dodt, QString("1. 11. 2016"));
    QCOMPARE(out.rows, 0);
    QVERIFY(!out.shown.isEmpty());
}

void TestOverview::vatPayerTemplate()
{
    PrintFixture f;
    f.receipt("240003");
    // A VAT payer gets seznam_dph.vxr. The same Report is used again, and the second call loads
    // seznam.vxr.
    f.till->session.nast_platce_dph = YesNo::Yes;
    Report report;
    OverviewOutput out;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QVERIFY(report.fileName().endsWith("seznam_dph.vxr"));
    f.till->session.nast_platce_dph = YesNo::No;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QVERIFY(report.fileName().endsWith("seznam.vxr"));
}

void TestOverview::designModeDropsTt()
{
    PrintFixture f;
    f.receipt("240003");
    // Design mode opens the designer in place of the preview, with the dataset already filled, and
    // still drops tt.
    f.till->session.rezim_navrhu = true;
    Report report;
    OverviewOutput out;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QCOMPARE(out.calls, QStringList{"design"});
    QCOMPARE(out.rows, 1);
    QVERIFY(!hasTt(f.db));
}

void TestOverview::missingTemplateDropsTt()
{
    PrintFixture f;
    // Without the template the call returns false and shows one message naming the file, with no
    // call to the output and no tt left behind.
    QFile::remove(f.folder.file("seznam.vxr"));
    Report report;
    OverviewOutput out;
    QVERIFY(!seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.shown[0].text.contains("seznam.vxr"));
    QVERIFY(out.calls.isEmpty());
    QVERIFY(!hasTt(f.db));
}

void TestOverview::failureDropsTt()
{
    PrintFixture f;
    Report report;
    OverviewOutput out;
    // An unknown column makes the statement fail with VornixError. Because tt does not survive the
    // failure, the next "create temporary table tt" succeeds.
    QVERIFY_THROWS_EXCEPTION(VornixError, seznamUctenek(*f.till, report, out, "no_such_column = 1 and ",
                                                        QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QVERIFY(!hasTt(f.db));
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
}

void TestOverview::twentyThousandReceiptsToPdf()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext (poppler-utils) is required; scripts/install-deps.sh installs it");
    PrintFixture f;
    qlonglong total = 0;
    {
        // One transaction, so the 20000 inserts are committed once.
        db::Transaction t(f.db);
        for (int i = 1; i <= 20000; ++i) {
            // Amounts range from 100 to 999, and total sums them for the check of the closing
            // line.
            const int amount = 100 + i % 900;
            total += amount;
            db::exec(
                f.db,
                "insert into eet (uctenka_cislo, jmeno, oddata, dodata, celk_trzba, dat_trzby, dat_odesl, "
                "dat_prijeti, fik) values (?, 'Host', '2024-03-01', '2024-03-01', ?, '2024-03-05 10:00:00', "
                "'2024-03-05 10:00:01', '2024-03-05 10:00:02', 'fik')",
                {QString("24%1").arg(i, 5, 10, QLatin1Char('0')), amount});
        }
        t.commit();
    }
    Report report;
    OverviewOutput out;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    const QString pdf = f.folder.file("prehled.pdf");
    QVERIFY(Report::exportPdf(out.shown, pdf));
    const QString text = pdfText(pdf);
    // pdftotext ends each page with a form feed.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY(pages.size() > 100);
    const QString last = pages.last().simplified();
    const QString expected = QString("Celkem účtenek: 20000, Celkem Kč:");
    QVERIFY2(last.contains(expected), qPrintable(last.right(300)));
    QString totalText = QString::number(total);
    // "## ### ##0": groups of three digits separated by blanks.
    QString grouped;
    // Puts a blank before each group of three digits counted from the right, e.g. 12345678 becomes
    // "12 345 678".
    for (int i = 0; i < totalText.size(); ++i) {
        if (i > 0 && (totalText.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += totalText[i];
    }
    QVERIFY2(last.contains(grouped + ",-"), qPrintable(grouped + " | " + last.right(300)));
    // The title with the page numbers is on the first page.
    QVERIFY2(pages.first().contains(QString("1 z %1").arg(pages.size())),
             qPrintable(pages.first().left(300)));
}

void TestOverview::mixedInterfacesShowTheirCodes_data()
{
    // Each row picks one of the two templates: N gives seznam and A gives seznam_dph.
    QTest::addColumn<QString>("platce");
    QTest::newRow("seznam") << "N";
    QTest::newRow("seznam_dph") << "A";
}

void TestOverview::mixedInterfacesShowTheirCodes()
{
    QFETCH(QString, platce);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext (poppler-utils) is required; scripts/install-deps.sh installs it");
    PrintFixture f;
    f.till->session.nast_platce_dph = yesNoFromStored(platce);
    const auto add = [&](const QString& number, const QVariant& fik, const QVariant& version) {
        db::exec(
            f.db,
            "insert into eet (uctenka_cislo, jmeno, oddata, dodata, celk_trzba, dat_trzby, dat_odesl, fik, "
            "eet_verze) values (?, 'Host', '2024-03-01', '2024-03-01', 100, '2024-03-05 10:00:00', "
            "'2024-03-05 10:00:01', ?, ?)",
            {number, fik, version});
    };
    // The code is labelled by eet_verze: version 4 shows POK, version 3 or no version shows FIK,
    // and a receipt without a code is still listed by its number.
    add("240001", "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff", 3);
    add("240002", "6b2f9c4e-1d3a-4e5f-9a8b-7c6d5e4f3a2b-ff", 4);
    add("240003", QVariant(), 4); // sent while the service was down: no code yet
    add("240004", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0-ff", QVariant()); // sent before versions were kept
    Report report;
    OverviewOutput out;
    QVERIFY(seznamUctenek(*f.till, report, out, marchCondition, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    // All four were sent in March, so all four are rows.
    QCOMPARE(out.rows, 4);
    const QString pdf = f.folder.file("prehled.pdf");
    QVERIFY(Report::exportPdf(out.shown, pdf));
    // Each code stands whole on its row, with its kind.
    const QString text = pdfText(pdf);
    for (const QString& e : {QString("FIK / POK"), QString("FIK:b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"),
                             QString("POK:6b2f9c4e-1d3a-4e5f-9a8b-7c6d5e4f3a2b-ff"),
                             QString("FIK:0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0-ff"), QString("240003")})
        QVERIFY2(text.contains(e), qPrintable(QString("missing \"%1\" in:\n%2").arg(e, text)));
    // Only the version 4 receipt that has a code is labelled POK.
    QCOMPARE(text.count("POK:"), 1);
}

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
