/*
 * Renders prepared report pages to PDF files and images, and checks the results from outside the
 * program. The PDFs are read back with pdftotext and pdfinfo through run(), so page sizes, text
 * and document metadata are compared as another reader sees them. Page images are scanned pixel by
 * pixel. initTestCase fails the suite when either tool is missing, because every PDF check depends
 * on them.
 */
#include "print/report.h"
#include "print/reportrender.h"

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Prepared pages onto paper: PDF files read back by independent tools (pdftotext, pdfinfo),
// and page images.
namespace
{

// Returns the program's standard output, or an empty string if it runs past 30 seconds or exits
// non-zero, so a broken tool shows up as a failed comparison.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page sizes in millimetres as pdfinfo reports them.
QList<QSizeF> pdfPageSizes(const QString& file, int pages)
{
    const QString info = run("pdfinfo", {"-f", "1", "-l", QString::number(pages), file});
    // Each "Page N size: W x H pts" line gives points at 72 per inch, so 841.89 pts becomes 841.89
    // / 72 * 25.4 = 297.0 mm.
    static const QRegularExpression re("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts");
    QList<QSizeF> out;
    for (auto it = re.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        out << QSizeF(m.captured(1).toDouble() / 72 * 25.4, m.captured(2).toDouble() / 72 * 25.4);
    }
    return out;
}

bool near(const QSizeF& a, const QSizeF& b)
{
    return qAbs(a.width() - b.width()) < 0.5 && qAbs(a.height() - b.height()) < 0.5;
}

} // namespace

class TestReportRender : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void pdfPagesKeepTheirSizeAndText();
    void nothingToRender();
    void pageImage();

  private:
    QTemporaryDir m_dir;
};

void TestReportRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* tool : {"pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QFAIL(
                "pdftotext and pdfinfo (poppler-utils) are required; scripts/install-deps.sh installs them");
}

void TestReportRender::pdfPagesKeepTheirSizeAndText()
{
    // Two A4 landscape pages, then a receipt on roll paper: one PDF, each page its own size.
    Report a4;
    // The test expects exactly two landscape A4 pages for twelve rows at 40 pt, with each footer
    // showing its page number and the total.
    a4.loadFromText("#page A4 landscape\n#band data ds\n<p style=\"font-size:40pt\">Řádek [ds.\"n\"]</p>\n"
                    "#band pagefooter\n<p>strana [PAGE#] z [TOTALPAGES#]</p>\n");
    Dataset d;
    d.columns = {"n"};
    for (int i = 1; i <= 12; ++i)
        d.rows << QVariantList{i};
    a4.setDataset("ds", d);
    a4.prepare();
    QCOMPARE(a4.pageCount(), 2);
    Report roll;
    roll.loadFromText("#page roll 80\n#band title\n<p>Účtenka 240017 žluťoučký kůň</p>\n");
    roll.prepare();
    QVector<PreparedPage> pages = a4.pages();
    pages << roll.pages();

    const QString file = m_dir.filePath("mix.pdf");
    QVERIFY(Report::exportPdf(pages, file, "Přehled tržeb"));

    const QList<QSizeF> sizes = pdfPageSizes(file, 3);
    QCOMPARE(sizes.size(), 3);
    QVERIFY(near(sizes[0], QSizeF(297, 210)));
    QVERIFY(near(sizes[1], QSizeF(297, 210)));
    // The roll page is compared with the size its prepared page reports, because its length
    // depends on its content.
    QVERIFY2(near(sizes[2], roll.pages().first().sizeMm),
             qPrintable(QString("%1 x %2").arg(sizes[2].width()).arg(sizes[2].height())));

    for (int page = 1; page <= 2; ++page) {
        const QString text = run("pdftotext", {"-enc", "UTF-8", "-f", QString::number(page), "-l",
                                               QString::number(page), file, "-"});
        QVERIFY2(text.contains(QString("strana %1 z 2").arg(page)), qPrintable(text));
        QVERIFY(text.contains(page == 1 ? "Řádek 1" : "Řádek 12"));
    }
    const QString receipt = run("pdftotext", {"-enc", "UTF-8", "-f", "3", "-l", "3", file, "-"});
    QVERIFY2(receipt.contains("Účtenka 240017 žluťoučký kůň"), qPrintable(receipt));

    const QString info = run("pdfinfo", {file});
    QVERIFY2(info.contains(QRegularExpression("Title:\\s+Přehled tržeb")), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Creator:\\s+Vornix")));
}

void TestReportRender::nothingToRender()
{
    const QString file = m_dir.filePath("empty.pdf");
    // An empty page list makes both exportPdf and renderPages return false.
    QVERIFY(!Report::exportPdf({}, file));
    QPdfWriter writer(m_dir.filePath("empty2.pdf"));
    QVERIFY(!report::renderPages({}, writer));
    // A folder that does not exist: the writer cannot open the file, and says so.
    Report r;
    r.loadFromText("#band title\nA\n");
    r.prepare();
    QVERIFY(!Report::exportPdf(r.pages(), m_dir.filePath("no/such/folder/a.pdf")));
}

void TestReportRender::pageImage()
{
    Report r;
    r.loadFromText(
        "#page 100 50 margins 20 10 20 10\n#band title\n<p style=\"font-size:20pt\">MMMMMMMM</p>\n");
    r.prepare();
    const PreparedPage& page = r.pages().first();
    // Pixel size is millimetres at 96 dpi: 100 mm is about 377.95 px and 50 mm about 188.98 px.
    QCOMPARE(Report::pageSizePx(page), QSizeF(100 / 25.4 * 96, 50 / 25.4 * 96));
    const double zoom = 1.5;
    const QImage image = Report::pageImage(page, zoom);
    // At zoom 1.5 the image size is rounded up: 566.93 becomes 567 and 283.46 becomes 284.
    QCOMPARE(image.size(), QSize(qCeil(100 / 25.4 * 96 * zoom), qCeil(50 / 25.4 * 96 * zoom)));
    // Ink only inside the margins, and some of it there.
    const int left = qFloor(20 / 25.4 * 96 * zoom), top = qFloor(10 / 25.4 * 96 * zoom);
    // The margin edges are floor(20 / 25.4 * 96 * 1.5) = 113 px and floor(10 / 25.4 * 96 * 1.5) =
    // 56 px. Any pixel darker than gray 200 is ink, and it counts as outside if it lies left of or
    // above these edges.
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 200)
                continue;
            if (x >= left && y >= top)
                ++inside;
            else
                ++outside;
        }
    QVERIFY(inside > 100);
    QCOMPARE(outside, 0);
}

QTEST_MAIN(TestReportRender)
#include "tst_reportrender.moc"
