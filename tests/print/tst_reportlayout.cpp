/*
 * Tests how bands become PreparedPage items, each with a y and a height in layout pixels from the
 * top of the content area. Heights are checked exactly against report::setupDocument, laid out at
 * the page's font and content width, so the layout and these checks must measure the same way.
 * Positions are checked to within 0.01 px. report::substituteObjects is also tested alone, with a
 * hand-made map of named objects.
 */
#include "print/report.h"
#include "print/reportlayout.h"

#include <QTextDocument>
#include <QtTest>

// Bands into pages: heights, where pages break, what repeats on every page, and roll paper.
namespace
{

Dataset rows(int n)
{
    Dataset d;
    d.columns = {"cislo", "skupina"};
    for (int i = 1; i <= n; ++i)
        d.rows << QVariantList{i, (i - 1) / 10};
    return d;
}

QString plain(const QString& html)
{
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText().trimmed();
}

double bandHeight(const QString& html, const PreparedPage& page)
{
    QTextDocument d;
    report::setupDocument(d, page.font, page.contentWidthPx, html);
    return d.size().height();
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT
  private slots:
    void pagesBreakWhereTheNextBandDoesNotFit();
    void bandHeightFollowsContent();
    void bandTallerThanAPageGetsAPageOfItsOwn();
    void groupsAcrossPages();
    void landscapePageGeometry();
    void rollPageHeight();
    void objectsToRichText_data();
    void objectsToRichText();
};

void TestReportLayout::pagesBreakWhereTheNextBandDoesNotFit()
{
    Report r;
    // Margins are read as left, top, right and bottom. Here the top is 15 and the bottom 20,
    // leaving 297 - 15 - 20 = 262 mm of content height. Row 7 gets a taller, two-paragraph band.
    r.loadFromText("#page A4 margins 10 15 10 20\n"
                   "#band title\n<p style=\"font-size:30pt\">NADPIS</p>\n"
                   "#band pageheader\n<p>hlava [PAGE#]</p>\n"
                   "#band data ds\n<p style=\"font-size:14pt\">radek [ds.\"cislo\"]</p>\n"
                   "#if ds.\"cislo\" == 7\n<p>dva</p><p>radky</p>\n#endif\n"
                   "#band summary\n<p>konec</p>\n"
                   "#band pagefooter\n<p>pata [PAGE#]/[TOTALPAGES#]</p>\n");
    r.setDataset("ds", rows(150));
    r.prepare();
    QVERIFY2(r.warnings().isEmpty(), qPrintable(r.warnings().join("; ")));
    const int n = r.pageCount();
    QVERIFY(n >= 3);
    const double contentHeight = (297 - 15 - 20) / 25.4 * Report::layoutDpi;
    int next = 1;
    for (int i = 0; i < n; ++i) {
        const PreparedPage& p = r.pages()[i];
        QCOMPARE(p.sizeMm, QSizeF(210, 297));
        QCOMPARE(p.marginTopMm, 15.0);
        const QVector<PreparedItem>& items = p.items;
        QCOMPARE(plain(items.first().html), QString("hlava %1").arg(i + 1));
        // The page header opens each page at y = 0.
        QCOMPARE(items.first().y, 0.0);
        // The footer stands at the bottom of the content area.
        const PreparedItem& footer = items.last();
        QCOMPARE(plain(footer.html), QString("pata %1/%2").arg(i + 1).arg(n));
        // The footer is pinned so that its bottom meets the bottom of the content area.
        QVERIFY(qAbs(footer.y + footer.height - contentHeight) < 0.01);
        // Everything else stacks without gaps or overlaps, and ends above the footer.
        for (int k = 1; k < items.size() - 1; ++k) {
            QVERIFY(qAbs(items[k].y - (items[k - 1].y + items[k - 1].height)) < 0.01);
            QCOMPARE(items[k].height, bandHeight(items[k].html, p));
        }
        const PreparedItem& lastBody = items[items.size() - 2];
        QVERIFY(lastBody.y + lastBody.height <= footer.y + 0.01);
        // The page broke only because the next page's first band did not fit here.
        if (i + 1 < n) {
            // items[1] is the first band after the next page's header. Adding its height here must
            // overflow the footer's top, so the break was needed.
            const PreparedItem& following = r.pages()[i + 1].items[1];
            QVERIFY(lastBody.y + lastBody.height + following.height > footer.y);
        }
        for (int k = 1; k < items.size() - 1; ++k) {
            const QString t = plain(items[k].html);
            // The title may appear only as the first band of page 1, and the summary only as the
            // last body item of the last page.
            if (t == "NADPIS") {
                QCOMPARE(i, 0);
                QCOMPARE(k, 1);
            } else if (t == "konec") {
                QCOMPARE(i, n - 1);
                QCOMPARE(k, items.size() - 2);
            } else {
                QVERIFY2(t.startsWith(QString("radek %1").arg(next)), qPrintable(t));
                ++next;
            }
        }
    }
    // next ending at 151 means rows 1 to 150 each printed once and in order.
    QCOMPARE(next, 151);
}

void TestReportLayout::bandHeightFollowsContent()
{
    Report r;
    r.loadFromText(
        "#band data ds\n<p>radek [ds.\"cislo\"]</p>\n#if ds.\"cislo\" == 2\n<p>druhy</p>\n#endif\n");
    r.setDataset("ds", rows(3));
    r.prepare();
    const QVector<PreparedItem>& items = r.pages().first().items;
    QCOMPARE(items.size(), 3);
    // Rows 1 and 3 have equal bands, and row 2's extra paragraph makes it clearly taller. The
    // check against 5 px ensures heights are really measured.
    QCOMPARE(items[0].height, items[2].height);
    QVERIFY(items[1].height > items[0].height * 1.5);
    QVERIFY(items[0].height > 5);
}

void TestReportLayout::bandTallerThanAPageGetsAPageOfItsOwn()
{
    Report r;
    // A 100 x 100 mm page with 5 mm margins leaves 90 mm. Sixty paragraphs make row 2 taller than
    // that.
    r.loadFromText("#page 100 100 margins 5 5 5 5\n#band data ds\n#if ds.\"cislo\" == 2\n" +
                   QString("<p>dlouhy</p>\n").repeated(60) + "#endif\n<p>[ds.\"cislo\"]</p>\n");
    r.setDataset("ds", rows(3));
    r.prepare();
    // Row 1 alone, the tall row 2 alone on the next page, row 3 on a new page after it.
    QCOMPARE(r.pageCount(), 3);
    QCOMPARE(r.pages()[0].items.size(), 1);
    QCOMPARE(r.pages()[1].items.size(), 1);
    // The tall band keeps its full height and is not clipped to the page.
    QVERIFY(r.pages()[1].items[0].height > 90 / 25.4 * Report::layoutDpi);
    QCOMPARE(plain(r.pages()[2].items[0].html), QString("3"));
}

void TestReportLayout::groupsAcrossPages()
{
    Report r;
    // A 100 x 60 mm page is small enough that three groups of ten rows span at least three pages.
    r.loadFromText(
        "#page 100 60 margins 5 5 5 5\n#band groupheader ds.\"skupina\"\n<p>SKUPINA [ds.\"skupina\"]</p>\n"
        "#band data ds\n<p>[ds.\"cislo\"]</p>\n"
        "#band groupfooter\n<p>soucet [SUM(ds.\"cislo\")]</p>\n");
    r.setDataset("ds", rows(30));
    r.prepare();
    QVERIFY(r.pageCount() >= 3);
    QStringList seen;
    for (const PreparedPage& p : r.pages())
        for (const PreparedItem& i : p.items)
            seen << plain(i.html);
    // Every group has its header once, its ten rows, and its own sum, whatever page it ends on.
    QCOMPARE(seen.size(), 3 * 12);
    for (int g = 0; g < 3; ++g) {
        QCOMPARE(seen[g * 12], QString("SKUPINA %1").arg(g));
        QCOMPARE(seen[g * 12 + 1], QString::number(g * 10 + 1));
        int sum = 0;
        for (int k = g * 10 + 1; k <= g * 10 + 10; ++k)
            sum += k;
        QCOMPARE(seen[g * 12 + 11], QString("soucet %1").arg(sum));
    }
}

void TestReportLayout::landscapePageGeometry()
{
    Report r;
    r.loadFromText("#page A4 landscape margins 12 10 8 10\n#band title\nA\n");
    r.prepare();
    const PreparedPage& p = r.pages().first();
    // Landscape swaps A4 to 297 x 210 mm. The content width is 297 - 12 - 8 mm in pixels. 25.4 mm
    // is one inch, which equals layoutDpi, and pxToMm undoes mmToPx.
    QCOMPARE(p.sizeMm, QSizeF(297, 210));
    QCOMPARE(p.marginLeftMm, 12.0);
    QVERIFY(qAbs(p.contentWidthPx - report::mmToPx(297 - 12 - 8)) < 1e-9);
    QVERIFY(qAbs(report::mmToPx(25.4) - Report::layoutDpi) < 1e-9);
    QVERIFY(qAbs(report::pxToMm(report::mmToPx(33.3)) - 33.3) < 1e-9);
}

void TestReportLayout::rollPageHeight()
{
    Report r;
    // The margins give a top of 6 mm and a bottom of 5 mm, which the length check below adds back.
    r.loadFromText("#page roll 80 margins 3 6 3 5\n#band data ds\n<p>[ds.\"cislo\"]</p>\n"
                   "#band pagefooter\n<p>pata</p>\n");
    r.setDataset("ds", rows(1));
    r.prepare();
    // A short receipt still comes out 40 mm long.
    QCOMPARE(r.pages().first().sizeMm, QSizeF(80, 40));

    r.setDataset("ds", rows(60));
    r.prepare();
    QCOMPARE(r.pageCount(), 1);
    const PreparedPage& p = r.pages().first();
    // With no page header there are 60 rows plus the footer. items[59] is the last row.
    QCOMPARE(p.items.size(), 61);
    // The footer follows the last row; the paper is as long as the content and its margins.
    const PreparedItem& footer = p.items.last();
    const PreparedItem& lastRow = p.items[59];
    // On roll paper the footer directly follows the last row instead of being pinned at a page
    // bottom.
    QVERIFY(qAbs(footer.y - (lastRow.y + lastRow.height)) < 0.01);
    QVERIFY(qAbs(p.sizeMm.height() - (report::pxToMm(footer.y + footer.height) + 6 + 5)) < 1e-6);
}

void TestReportLayout::objectsToRichText_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("html");
    // An unnamed memo becomes a paragraph with its other attributes, and visible is matched
    // without regard to case. A named memo takes its text and attributes from the map, whatever
    // the source says. A line becomes a one-row table, black unless a colour is given. A named
    // line follows the map's visible flag.
    QTest::newRow("unnamed memo") << "a<memo align=\"right\" visible=\"true\">x</memo>b"
                                  << "a<p align=\"right\">x</p>b";
    QTest::newRow("unnamed hidden memo") << "a<memo visible=\"FALSE\">x</memo>b"
                                         << "ab";
    QTest::newRow("named memo as the program left it") << "<memo name=\"M\" align=\"left\">old</memo>"
                                                       << "<p class=\"k\">new</p>";
    QTest::newRow("line, default colour")
        << "<line/>"
        << "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:3px; "
           "margin-bottom:3px;\"><tr><td bgcolor=\"#000000\" "
           "style=\"font-size:1px;\">&nbsp;</td></tr></table>";
    QTest::newRow("line colour, closing tag")
        << "<line color=\"#c0c0c0\"></line>"
        << "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:3px; "
           "margin-bottom:3px;\"><tr><td bgcolor=\"#c0c0c0\" "
           "style=\"font-size:1px;\">&nbsp;</td></tr></table>";
    QTest::newRow("hidden named line") << "a<line name=\"L\"/>b"
                                       << "ab";
}

void TestReportLayout::objectsToRichText()
{
    QFETCH(QString, band);
    QFETCH(QString, html);
    // The map is keyed by name. It holds a visible memo M and a hidden line L.
    QMap<QString, ReportObject> objects;
    ReportObject m;
    m.name = "M";
    m.text = "new";
    m.attributes = "class=\"k\"";
    objects.insert("M", m);
    ReportObject l;
    l.kind = ReportObject::Line;
    l.name = "L";
    l.visible = false;
    objects.insert("L", l);
    QCOMPARE(report::substituteObjects(band, objects), html);
}

QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
