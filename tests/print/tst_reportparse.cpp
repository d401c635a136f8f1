/*
 * Tests report::parseTemplate and the Report loading paths built on it. Each case feeds template
 * text, either directly or through Report::loadFromText or loadFromFile, and checks the resulting
 * bands, page settings, font, named objects and line-numbered warnings. The parser takes a
 * starting page and font and returns them changed only by #page and #font directives. Report keeps
 * the warnings and objects of the last template it loaded until the next load replaces them.
 */
#include "print/report.h"
#include "print/reportparse.h"

#include <QTemporaryDir>
#include <QtTest>

// Reading a template's source: directives, bands, named objects, and the warnings a malformed
// template gives (by line number, for the designer).
class TestReportParse : public QObject
{
    Q_OBJECT
  private slots:
    void goodTemplate();
    void pageDirective_data();
    void pageDirective();
    void malformedTemplate_data();
    void malformedTemplate();
    void withoutDirectivesKeepsPageAndFont();
    void reloadForgetsPreviousTemplate();
    void fileWithByteOrderMark();
};

void TestReportParse::goodTemplate()
{
    // Lines end in CR LF here, but the band sources compared below come back with plain LF
    // endings. The "##" lines are dropped, and bands with no content lines, such as groupheader,
    // still count.
    const QString source = "## uctenka na roli\r\n"
                           "#page roll 58\r\n"
                           "#font DejaVu Sans Mono 8.5\r\n"
                           "#band title\r\n"
                           "<memo name=\"Memo1\" align=\"center\" visible=\"false\">[firma]</memo>\r\n"
                           "#band pageheader\r\n"
                           "<p>hlava</p>\r\n"
                           "#band groupheader ds.\"skupina\"\r\n"
                           "#band data ds Radky\r\n"
                           "#if x\r\n"
                           "  <p>[ds.\"a\"]</p>\r\n"
                           "#endif\r\n"
                           "## poznamka uvnitr pasu\r\n"
                           "#band data ds2\r\n"
                           "#band groupfooter\r\n"
                           "#band summary\r\n"
                           "<line name=\"Line1\" color=\"#c0c0c0\"/>\r\n"
                           "#band pagefooter\r\n";
    const report::Template t = report::parseTemplate(source, ReportPage(), QFont("Sans", 9));
    QVERIFY2(t.warnings.isEmpty(), qPrintable(t.warnings.join("; ")));

    // Eight #band directives give eight bands, in source order.
    QCOMPARE(t.bands.size(), 8);
    const QList<ReportBand::Type> types{ReportBand::Title,   ReportBand::PageHeader, ReportBand::GroupHeader,
                                        ReportBand::Data,    ReportBand::Data,       ReportBand::GroupFooter,
                                        ReportBand::Summary, ReportBand::PageFooter};
    for (int i = 0; i < types.size(); ++i)
        QCOMPARE(t.bands[i].type, types[i]);
    // Everything after the band kind, quotes included, is kept as the group expression.
    QCOMPARE(t.bands[2].groupExpression, QString("ds.\"skupina\""));
    QCOMPARE(t.bands[3].dataset, QString("ds"));
    // For "#band data ds Radky" the first word after the kind is the dataset and the second is the
    // band name.
    QCOMPARE(t.bands[3].name, QString("Radky"));
    // A data band without a name gets the one COUNT() knows it by.
    QCOMPARE(t.bands[4].dataset, QString("ds2"));
    QCOMPARE(t.bands[4].name, QString("MasterData1"));
    // Lines keep their indentation and the #if directives; comment lines are gone.
    QCOMPARE(t.bands[3].source, QString("#if x\n  <p>[ds.\"a\"]</p>\n#endif\n"));
    QCOMPARE(t.bands[0].source,
             QString("<memo name=\"Memo1\" align=\"center\" visible=\"false\">[firma]</memo>\n"));

    // "roll 58" gives a 58 mm roll with a 3 mm left and 4 mm top margin, the same margins the
    // "roll default width" row of pageDirective expects.
    QVERIFY(t.page.roll);
    QCOMPARE(t.page.sizeMm.width(), 58.0);
    QCOMPARE(t.page.marginLeft, 3.0);
    QCOMPARE(t.page.marginTop, 4.0);
    QCOMPARE(t.font.family(), QString("DejaVu Sans Mono"));
    QCOMPARE(t.font.pointSizeF(), 8.5);

    // Objects are keyed by their name attribute; the unnamed p elements add no entries.
    QCOMPARE(t.objects.keys(), (QStringList{"Line1", "Memo1"}));
    const ReportObject memo = t.objects.value("Memo1");
    QCOMPARE(memo.kind, ReportObject::Memo);
    QCOMPARE(memo.text, QString("[firma]"));
    // The name and visible attributes are taken out of the attribute string, and the rest is kept
    // verbatim.
    QCOMPARE(memo.attributes, QString("align=\"center\""));
    QVERIFY(!memo.visible);
    const ReportObject line = t.objects.value("Line1");
    QCOMPARE(line.kind, ReportObject::Line);
    QVERIFY(line.visible);
    QVERIFY(line.attributes.contains("color=\"#c0c0c0\""));
}

void TestReportParse::pageDirective_data()
{
    QTest::addColumn<QString>("directive");
    QTest::addColumn<bool>("roll");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QList<double>>("margins");
    // Each row gives the directive, then the expected roll flag, size in mm, landscape flag and
    // margins as left, top, right, bottom. A roll has height 0.
    QTest::newRow("roll default width")
        << "#page roll" << true << QSizeF(80, 0) << false << QList<double>{3, 4, 3, 4};
    // Landscape leaves sizeMm in portrait order, 210 by 297; the orientation lives only in the
    // flag. The page name matches in either case, "a4" here and "A4" below.
    QTest::newRow("A4 landscape margins") << "#page a4 landscape margins 5 6 7 8" << false << QSizeF(210, 297)
                                          << true << QList<double>{5, 6, 7, 8};
    QTest::newRow("own size") << "#page 100 150 portrait" << false << QSizeF(100, 150) << false
                              << QList<double>{10, 10, 10, 10};
    // Two numbers after "margins" are not enough, so the 10 mm default margins stay.
    QTest::newRow("margins without four numbers are ignored")
        << "#page A4 margins 1 2" << false << QSizeF(210, 297) << false << QList<double>{10, 10, 10, 10};
}

void TestReportParse::pageDirective()
{
    QFETCH(QString, directive);
    QFETCH(bool, roll);
    QFETCH(QSizeF, size);
    QFETCH(bool, landscape);
    QFETCH(QList<double>, margins);
    // A title band with one line is appended so that each directive is parsed inside a complete
    // template.
    const report::Template t = report::parseTemplate(directive + "\n#band title\nA\n", ReportPage(), QFont());
    QVERIFY(t.warnings.isEmpty());
    QCOMPARE(t.page.roll, roll);
    QCOMPARE(t.page.sizeMm, size);
    QCOMPARE(t.page.landscape, landscape);
    QCOMPARE((QList<double>{t.page.marginLeft, t.page.marginTop, t.page.marginRight, t.page.marginBottom}),
             margins);
}

void TestReportParse::malformedTemplate_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("bands");
    // Each row gives the source, its warnings in order, each prefixed by a 1-based line number,
    // and how many bands the parser keeps.
    QTest::newRow("text before the first band") << "<p>ztraceno</p>\n\n#band title\nA\n"
                                                << QStringList{"řádek 1: text mimo pás se netiskne"} << 1;
    // The lines of an unknown band belong to no band: each is named once.
    QTest::newRow("unknown band kind")
        << "#band title\nA\n#band sidebar\nB\nC\n#band summary\nS\n"
        << QStringList{"řádek 3: neznámý druh pásu „sidebar“", "řádek 4: text mimo pás se netiskne",
                       "řádek 5: text mimo pás se netiskne"}
        << 2;
    QTest::newRow("font without size") << "#font Arial\n#band title\nA\n"
                                       << QStringList{"řádek 1: #font chce název a velikost"} << 1;
    QTest::newRow("font with a bad size") << "#band title\n#font Arial -3\nA\n"
                                          << QStringList{"řádek 2: #font chce název a velikost"} << 1;
    // A 15 mm width cannot hold 8 + 8 mm of side margins, so the whole #page directive is
    // rejected.
    QTest::newRow("page narrower than its margins") << "#band title\nA\n#page 15 100 margins 8 1 8 1\n"
                                                    << QStringList{"řádek 3: neplatný rozměr stránky"} << 1;
    QTest::newRow("page size not a number") << "#page abc def\n#band title\n"
                                            << QStringList{"řádek 1: neplatný rozměr stránky"} << 1;
}

void TestReportParse::malformedTemplate()
{
    QFETCH(QString, source);
    QFETCH(QStringList, warnings);
    QFETCH(int, bands);
    // Through the program's entry point: loading never fails, the warnings say what was left out.
    Report r;
    r.loadFromText(source);
    QVERIFY(r.isLoaded());
    QCOMPARE(r.warnings(), warnings);
    // The band count comes from the parser, run again on the same source.
    QCOMPARE(report::parseTemplate(source, ReportPage(), QFont()).bands.size(), bands);
    // A bad #page leaves the default paper, not a page with no room for content.
    QCOMPARE(r.page().sizeMm, QSizeF(210, 297));
    QCOMPARE(r.page().marginLeft, 10.0);
    // Even with every directive dropped, preparing must give at least one page.
    r.prepare();
    QVERIFY(r.pageCount() >= 1);
}

void TestReportParse::withoutDirectivesKeepsPageAndFont()
{
    ReportPage landscape;
    landscape.landscape = true;
    landscape.marginLeft = 20;
    const QFont font("DejaVu Serif", 11);
    // With no #page or #font, the page and font passed in come back unchanged, including landscape
    // and the 20 mm left margin.
    const report::Template t = report::parseTemplate("#band title\nA\n", landscape, font);
    QVERIFY(t.page.landscape);
    QCOMPARE(t.page.marginLeft, 20.0);
    QCOMPARE(t.font, font);
}

void TestReportParse::reloadForgetsPreviousTemplate()
{
    Report r;
    // "#band oops" is an unknown kind and gives the single warning, yet the memo under "#band
    // title" is still found by name.
    r.loadFromText("#band oops\n#band title\n<memo name=\"M\">x</memo>\n");
    QCOMPARE(r.warnings().size(), 1);
    QVERIFY(r.findObject("M"));
    r.loadFromText("#band title\nB\n");
    QVERIFY(r.warnings().isEmpty());
    QVERIFY(!r.findObject("M"));
    r.prepare();
    QCOMPARE(r.pageCount(), 1);
    // Only the second template's single line is laid out: one page with one item.
    QCOMPARE(r.pages().first().items.size(), 1);
}

void TestReportParse::fileWithByteOrderMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("bom.vxr");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The three bytes before "#page" are the UTF-8 byte order mark, written raw so that the file
    // starts with them.
    f.write("\xEF\xBB\xBF#page roll 80\n#band title\n<p>Účtenka</p>\n");
    f.close();
    Report r;
    QVERIFY(r.loadFromFile(file));
    QCOMPARE(r.fileName(), file);
    // The mark is not text outside a band, and the directive on the first line is read.
    QVERIFY2(r.warnings().isEmpty(), qPrintable(r.warnings().join("; ")));
    QVERIFY(r.page().roll);
    // The mark is dropped before the text is kept, so source() begins with the directive itself.
    QVERIFY(r.source().startsWith("#page"));
}

QTEST_MAIN(TestReportParse)
#include "tst_reportparse.moc"
