/*
 * Prints receipts with tiskuct in pane preview into a RecordingOutput, exports the prepared pages
 * with Report::exportPdf, and checks the text that pdftotext reads from the PDF. The cases cover
 * the roll template ("A") and A4 ("N"), with and without item lines, several copies over several
 * pages, and the added line on EET 2.0 receipts whose answer was a test one. initTestCase fails
 * the run at once when pdftotext is not installed, because every test here needs it.
 */
#include "print/receiptprint.h"
#include "printfixture.h"
#include "till/testanswer.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Receipts rendered to PDF and read back by an independent tool (pdftotext).
class TestPrintPdf : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void receiptPdf_data();
    void receiptPdf();
    void multiPageCopiesPdf();
    void testAnswerPdf_data();
    void testAnswerPdf();

  private:
    QString pdfText(const QString& file);
};

void TestPrintPdf::initTestCase()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext (poppler-utils) is required; scripts/install-deps.sh installs it");
}

QString TestPrintPdf::pdfText(const QString& file)
{
    // Returns an empty string when pdftotext does not finish within 30 s or exits with an error;
    // the tests catch that with their non-empty check.
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", file, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    // No-break spaces of grouped amounts read as ordinary spaces.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), ' ');
}

void TestPrintPdf::receiptPdf_data()
{
    // "A" uses the roll template and "N" the A4 one, as the page size check below confirms.
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<bool>("itemised");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("roll plain") << "A" << false << "uctenka";
    QTest::newRow("roll itemised") << "A" << true << "uctenka_rozpis";
    QTest::newRow("a4 plain") << "N" << false << "uctenka_a4";
    QTest::newRow("a4 itemised") << "N" << true << "uctenka_a4_rozpis";
}

void TestPrintPdf::receiptPdf()
{
    QFETCH(QString, uctenkova);
    QFETCH(bool, itemised);
    QFETCH(QString, screenshot);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova},
                {"zahlavi", "Penzion U Lípy\r\nHlavní 1, 602 00 Brno\r\nDIČ CZ1212121218"},
                {"zapati", "Děkujeme za návštěvu\r\nwww.example.cz"}});
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    // The itemised amount matches its lines: 3 × 600 + 2 × 150 = 1800 + 300 = 2100.
    f.receipt("240017", "registered", itemised ? 2100 : 1500, "Jan Novák", "Ubytování");
    if (itemised) {
        f.line("240017", "Nocleh", 600, 3);
        f.line("240017", "Snídaně", 150, 2);
    }
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    // Both layouts fit the receipt on a single page.
    QCOMPARE(r.pageCount(), 1);
    const QString pdf = f.folder.file("uctenka.pdf");
    QVERIFY(Report::exportPdf(r.pages(), pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
    // The date and time come from dat_trzby of the fixture receipt, and the tax base and tax use
    // Czech decimals with grouped thousands.
    QStringList expected{"Penzion U Lípy",
                         "Hlavní 1, 602 00 Brno",
                         "Účtenka 240017",
                         "11/běž.rež.",
                         "K1",
                         "05.03.2024 10:11:12",
                         "Přijato od: Jan Novák",
                         "Ubytování od: 01.03.2024, do: 05.03.2024",
                         "FIK:b3a09b52-7c87-4014-a496-4c7a53cf9125-ff",
                         "BKP 0A1B2C3D-4E5F6071-8293A4B5-C6D7E8F9-0A1B2C3D",
                         "Děkujeme za návštěvu",
                         "1 239,67",
                         "260,33"};
    if (itemised)
        expected << "Nocleh"
                 << "1 800,00"
                 << "Snídaně"
                 << "300,00"
                 << "Celkem: 2100,- Kč";
    else
        expected << "Celkem: 1500,- Kč";
    for (const QString& e : expected)
        QVERIFY2(text.contains(e), qPrintable(QString("missing \"%1\" in:\n%2").arg(e, text)));

    const QSizeF size = r.pages().first().sizeMm;
    // The roll is 80 mm wide; A4 is 210 × 297 mm.
    if (uctenkova == "A")
        QCOMPARE(size.width(), 80.0);
    else
        QCOMPARE(size, QSizeF(210, 297));

    // Screenshots of the default templates for the documentation.
    const QString dir = qEnvironmentVariable("VORNIX_SCREENSHOT_DIR");
    // Runs only when VORNIX_SCREENSHOT_DIR is set; the narrow roll is drawn at scale 2, A4 at
    // scale 1.
    if (!dir.isEmpty()) {
        QImage image = Report::pageImage(r.pages().first(), uctenkova == "A" ? 2.0 : 1.0);
        QVERIFY(image.save(dir + "/" + screenshot + ".png"));
    }
}

void TestPrintPdf::multiPageCopiesPdf()
{
    PrintFixture f;
    // Three copies of an A4 receipt with twelve lines; each copy repeats the receipt number and
    // the last line, and each page ends in one form feed.
    f.settings({{"uctenkova", "N"}, {"pocet_tisku", 3}});
    f.till->session.nast_rozpis = YesNo::Yes;
    f.receipt("240018");
    for (int i = 1; i <= 12; ++i)
        f.line("240018", QString("Položka %1").arg(i), 10 * i, 1);
    Report r;
    RecordingOutput out;
    tiskuct(*f.till, r, PrintMode::PanePreview, out);
    QVERIFY(r.pageCount() >= 2);
    const QString pdf = f.folder.file("kopie.pdf");
    QVERIFY(Report::exportPdf(r.pages(), pdf));
    const QString text = pdfText(pdf);
    QCOMPARE(text.count("Účtenka 240018"), 3);
    QCOMPARE(text.count("Položka 12"), 3);
    QCOMPARE(text.count(QChar('\f')), r.pageCount());
}

void TestPrintPdf::testAnswerPdf_data()
{
    QTest::addColumn<QString>("uctenkova");
    QTest::addColumn<bool>("itemised");
    QTest::addColumn<QString>("testOdpoved");
    QTest::addColumn<bool>("testLine");
    // Eight rows: each of the four layouts once with a test answer ("A", line expected) and once
    // with a production answer ("N", no line).
    for (const auto& [kind, itemised, name] :
         {std::tuple{"A", false, "uctenka"}, std::tuple{"A", true, "uctenka_rozpis"},
          std::tuple{"N", false, "uctenka_a4"}, std::tuple{"N", true, "uctenka_a4_rozpis"}}) {
        QTest::newRow(qPrintable(QString(name) + ", test answer")) << kind << itemised << "A" << true;
        QTest::newRow(qPrintable(QString(name) + ", production")) << kind << itemised << "N" << false;
    }
}

// A POK from a test answer (the playground, the local test service) is printed with the line
// that the sale was not recorded; a production POK prints as before, without it.
void TestPrintPdf::testAnswerPdf()
{
    QFETCH(QString, uctenkova);
    QFETCH(bool, itemised);
    QFETCH(QString, testOdpoved);
    QFETCH(bool, testLine);
    PrintFixture f;
    f.settings({{"uctenkova", uctenkova},
                {"url", "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"},
                {"dic", "CZ1212121218"},
                {"idprovoz", "1101"}});
    f.till->session.nast_rozpis = itemised ? YesNo::Yes : YesNo::No;
    const qlonglong id = f.receipt("240021");
    // What a confirmed EET 2.0 attempt stores: the POK, no PKP or BKP, whether the answer was a test.
    db::exec(f.db,
             "update eet set pkp = NULL, bkp = NULL, eet_verze = 4, rezim = '1101||K1|CZ1212121218', "
             "test_odpoved = ? where id = ?",
             {testOdpoved, id});
    // current was opened by receipt before this update, so it is reloaded to see the new columns.
    f.till->current.refresh();
    if (itemised)
        f.line("240021", "Nocleh", 750, 2);
    Report r;
    RecordingOutput out;
    // done must be set for the print to count as complete.
    QVERIFY(tiskuct(*f.till, r, PrintMode::PanePreview, out).done);
    const QString pdf = f.folder.file("test.pdf");
    QVERIFY(Report::exportPdf(r.pages(), pdf));
    // A narrow roll wraps the sentence; the reader sees it as one.
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
    QVERIFY2(text.contains("POK:b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"), qPrintable(text));
    // The line appears once for a test answer, after the POK, and never for a production one.
    QVERIFY2(text.count(testAnswerLine()) == (testLine ? 1 : 0), qPrintable(text));
    if (testLine)
        QVERIFY2(text.indexOf(testAnswerLine()) > text.indexOf("POK:"), qPrintable(text));
    else
        QVERIFY2(!text.contains("Testovací") && !text.contains("nebyla zaevidována"), qPrintable(text));
}

QTEST_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
