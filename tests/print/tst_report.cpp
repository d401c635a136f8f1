/*
 * Tests Report end to end. A text template of "#page", "#band" and "#if" lines is loaded and given
 * variables, datasets, functions and a fixed clock. prepare() then lays it out into PreparedPage
 * items of HTML. Two helpers support the checks: text() turns the HTML back into trimmed plain
 * lines, and rows() builds a small receipt dataset. Changes to variables, datasets, named objects
 * or page settings show only after another prepare(), which is why several tests call it again
 * after each change.
 */
#include "print/report.h"

#include <QTextDocument>
#include <QtTest>

namespace
{

// Each item's HTML is parsed by QTextDocument so tags and entities disappear. Every line is
// trimmed and ends with a newline, so an empty item adds a blank line and callers trim or skip
// empty parts.
QString text(const Report& r)
{
    QString out;
    for (const PreparedPage& p : r.pages())
        for (const PreparedItem& i : p.items) {
            QTextDocument d;
            d.setHtml(i.html);
            for (const QString& l : d.toPlainText().split(QLatin1Char('\n')))
                out += l.trimmed() + QLatin1Char('\n');
        }
    return out;
}

// The number is "24" plus i padded to four digits: i = 1 gives "240001" and i = 12 gives "240012".
// celk_trzba is i * 100, so three rows sum to 600. skupina is 0 for rows 1 and 2 and 1 for every
// later row.
Dataset rows(int n)
{
    Dataset d;
    d.columns = {"uctenka_cislo", "celk_trzba", "jmeno", "dat_trzby", "skupina"};
    for (int i = 1; i <= n; ++i)
        d.rows << QVariantList{QString("24%1").arg(i, 4, 10, QChar('0')), i * 100, QString("Host %1").arg(i),
                               "2024-03-05 10:11:12", i <= 2 ? 0 : 1};
    return d;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
  private slots:
    void expressions_data();
    void expressions();
    void valuesAreNotTemplateSource();
    void longRunsGetBreakOpportunities_data();
    void longRunsGetBreakOpportunities();
    void unknownNamesWarn();
    void conditions_data();
    void conditions();
    void groupsAndAggregates();
    void pageNumbersOverSeveralPages();
    void rollPageGrowsWithContent();
    void objectsByName();
    void clearKeepsPreparedPages();
    void missingFile();
    void emptyDatasetPrintsNoDataBand();
    void overviewTemplates_data();
    void overviewTemplates();
};

void TestReport::expressions_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("expected");
    // In the title band a field reads the first row, and SUM and COUNT run over all three rows.
    // Other cases: 12345.5 rounds to 12346 and is grouped by thousands; decimals use a comma; a
    // doubled quote is one quote; "+" joins texts; doubled brackets print one literal bracket;
    // DATE reads the clock set below.
    QTest::newRow("variable") << "[firma]"
                              << "Penzion";
    QTest::newRow("field") << "[ds.\"uctenka_cislo\"]"
                           << "240001";
    QTest::newRow("bracketed field") << "[<ds.\"celk_trzba\">],- Kč"
                                     << "100,- Kč";
    QTest::newRow("number format grouping") << "[12345.5|n:### ###]"
                                            << "12 346";
    QTest::newRow("number format decimals") << "[ds.\"celk_trzba\"|n:###0.00]"
                                            << "100,00";
    QTest::newRow("negative") << "[-1234.5|n:# ##0.00]"
                              << "-1 234,50";
    QTest::newRow("date format") << "[ds.\"dat_trzby\"|d:dd.MM.yyyy]"
                                 << "05.03.2024";
    QTest::newRow("date-time format") << "[ds.\"dat_trzby\"|d:d. M. yyyy hh:mm]"
                                      << "5. 3. 2024 10:11";
    QTest::newRow("DATE") << "[DATE]"
                          << "01.11.2016";
    QTest::newRow("DATE year") << "[DATE|d:yyyy]"
                               << "2016";
    QTest::newRow("function") << "[Upper(<ds.\"jmeno\">)]"
                              << "HOST 1";
    QTest::newRow("literal and concatenation") << "[ 'a''b' + firma ]"
                                               << "a'bPenzion";
    QTest::newRow("escaped brackets") << "[[x]]"
                                      << "[x]";
    QTest::newRow("sum over all") << "[SUM(<ds.\"celk_trzba\">)|n:# ##0]"
                                  << "600";
    QTest::newRow("count") << "[COUNT(MasterData1,)]"
                           << "3";
}

void TestReport::expressions()
{
    QFETCH(QString, band);
    QFETCH(QString, expected);
    Report r;
    // The data band is named MasterData1 so COUNT can refer to it. Its empty body adds only blank
    // lines, which the comparison trims away.
    r.loadFromText("#band title\n<p>" + band + "</p>\n#band data ds MasterData1\n");
    r.setVariable("firma", "Penzion");
    r.setDataset("ds", rows(3));
    r.registerFunction("Upper",
                       [](const QVariantList& a) { return QVariant(a.value(0).toString().toUpper()); });
    // Pinning the clock keeps DATE at 01.11.2016 whatever day the test runs.
    r.setNow(QDateTime(QDate(2016, 11, 1), QTime(8, 0)));
    r.prepare();
    QCOMPARE(text(r).trimmed(), expected);
    // Thousands are grouped with a no-break space, so an amount never wraps.
    if (QByteArray(QTest::currentDataTag()) == "number format grouping")
        QVERIFY(r.pages().first().items.first().html.contains(QChar(0xA0)));
    // Every row must also leave no warning, so a correct-looking result reached through a fallback
    // still fails.
    QVERIFY2(r.warnings().isEmpty(), qPrintable(r.warnings().join("; ")));
}

void TestReport::valuesAreNotTemplateSource()
{
    // Substituted values are escaped as text and never parsed again as template source. Markup,
    // brackets, page markers and entities in a variable or field print exactly as stored.
    Report r;
    r.loadFromText("#band title\n<p>[a]|[b]|[ds.\"jmeno\"]</p>\n#band data ds\n");
    r.setVariable("a", "<b>x</b> [b] 'q' \"d\" &amp; <vxpage/>");
    r.setVariable("b", "[PAGE#] [[");
    Dataset d = rows(1);
    d.rows[0][2] = "<img src=\"x\">[a]";
    r.setDataset("ds", d);
    r.prepare();
    QCOMPARE(text(r).trimmed(),
             QString("<b>x</b> [b] 'q' \"d\" &amp; <vxpage/>|[PAGE#] [[|<img src=\"x\">[a]"));
}

// The count is of zero-width spaces U+200B that the layout inserts into long runs without spaces.
// A run of 2500 gets breaks after 1000 and 2000. The 3001 letters after "a b " get three breaks,
// after 1000, 2000 and 3000. A space starts the count again, so the repeated words get none.
void TestReport::longRunsGetBreakOpportunities_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("breaks");
    // A PKP-like code stays whole; a pasted text without spaces gets a break every 1000 letters.
    QTest::newRow("code of 344") << QString(344, QChar('A')) << 0;
    QTest::newRow("run of 1000") << QString(1000, QChar('x')) << 0;
    QTest::newRow("run of 2500") << QString(2500, QChar('x')) << 2;
    QTest::newRow("words") << QString("slovo ").repeated(2000) << 0;
    QTest::newRow("run after words") << QString("a b ") + QString(3001, QChar('y')) << 3;
}

void TestReport::longRunsGetBreakOpportunities()
{
    QFETCH(QString, value);
    QFETCH(int, breaks);
    Report r;
    r.loadFromText("#band title\n<p>[ucel]</p>\n");
    r.setVariable("ucel", value);
    r.prepare();
    QCOMPARE(r.pages().size(), 1);
    const QString html = r.pages().first().items.first().html;
    QCOMPARE(int(html.count(QChar(0x200B))), breaks);
    // The printed letters are the value's, in order.
    QTextDocument d;
    d.setHtml(html);
    QString shown = d.toPlainText();
    // Once the zero-width spaces are removed, the text must equal the value, so a break adds no
    // visible character.
    shown.remove(QChar(0x200B));
    QCOMPARE(shown.trimmed(), value.trimmed());
}

void TestReport::unknownNamesWarn()
{
    Report r;
    // An unknown variable, a missing column and an unknown function each give one warning and
    // print as nothing.
    r.loadFromText("#band title\n[nic] [ds.\"x\"] [Foo(1)]\n#band data ds\n");
    r.setDataset("ds", rows(1));
    r.prepare();
    QCOMPARE(r.warnings().size(), 3);
    QCOMPARE(text(r).trimmed(), QString());
}

void TestReport::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("shown");
    // Variables are set below: od_do is "A", prazdna is an empty text and nula is 0. A bare value
    // is true unless it is empty or zero. Two empty texts joined by "+" stay empty, so the last
    // case is false. 100 equals 100.0 because the comparison is numeric.
    QTest::newRow("equal text") << "od_do == 'A'" << true;
    QTest::newRow("not equal text") << "od_do != 'A'" << false;
    QTest::newRow("bare non-empty") << "od_do" << true;
    QTest::newRow("bare empty") << "prazdna" << false;
    QTest::newRow("bare zero") << "nula" << false;
    QTest::newRow("numeric compare") << "<ds.\"celk_trzba\"> > 50" << true;
    QTest::newRow("numeric equal 100 == 100.0") << "ds.\"celk_trzba\" == 100.0" << true;
    QTest::newRow("fields differ") << "ds.\"jmeno\" != ds.\"uctenka_cislo\"" << true;
    QTest::newRow("sum of nulls") << "prazdna + prazdna" << false;
}

void TestReport::conditions()
{
    QFETCH(QString, condition);
    QFETCH(bool, shown);
    Report r;
    // The one-row dataset prints the data band once, so exactly one branch appears.
    r.loadFromText("#band data ds\n#if " + condition + "\nANO\n#else\nNE\n#endif\n");
    r.setVariable("od_do", "A");
    r.setVariable("prazdna", "");
    r.setVariable("nula", 0);
    r.setDataset("ds", rows(1));
    r.prepare();
    QCOMPARE(text(r).trimmed(), shown ? QString("ANO") : QString("NE"));
}

void TestReport::groupsAndAggregates()
{
    Report r;
    // Rows 1 and 2 form group 0, with sum 100 + 200 = 300 and count 2. Row 3 forms group 1, with
    // sum 300 and count 1. LINE# restarts at 1 in each group. SUM in the group footer covers only
    // the group, while in the summary it covers all three rows (600). COUNT names the data band
    // Radky.
    r.loadFromText("#band groupheader ds.\"skupina\"\n<p>G[ds.\"skupina\"]:</p>\n"
                   "#band data ds Radky\n<p>[LINE#]. [ds.\"uctenka_cislo\"]</p>\n"
                   "#band groupfooter\n<p>sum [SUM(<ds.\"celk_trzba\">)] count [COUNT(Radky)]</p>\n"
                   "#band summary\n<p>total [SUM(<ds.\"celk_trzba\">)]</p>\n");
    r.setDataset("ds", rows(3));
    r.prepare();
    QCOMPARE(text(r).split('\n', Qt::SkipEmptyParts),
             (QStringList{"G0:", "1. 240001", "2. 240002", "sum 300 count 2", "G1:", "1. 240003",
                          "sum 300 count 1", "total 600"}));
}

void TestReport::pageNumbersOverSeveralPages()
{
    Report r;
    // A4 with 10 mm margins leaves 277 mm of content height. Eighty 20 pt rows need at least three
    // pages.
    r.loadFromText("#page A4 portrait margins 10 10 10 10\n#band pageheader\n<p>[PAGE#] z [TOTALPAGES#]</p>\n"
                   "#band data ds\n<p style=\"font-size:20pt\">[ds.\"uctenka_cislo\"]</p>\n"
                   "#band pagefooter\n<p>strana [PAGE#]</p>\n");
    r.setDataset("ds", rows(80));
    r.prepare();
    QVERIFY(r.pageCount() >= 3);
    const int n = r.pageCount();
    // The content height in layout pixels is 277 mm / 25.4 * layoutDpi. Every item must end within
    // it, with half a pixel of slack for rounding.
    const double contentPx = (297 - 20) / 25.4 * Report::layoutDpi;
    int dataRows = 0;
    for (int i = 0; i < n; ++i) {
        const PreparedPage& p = r.pages()[i];
        QTextDocument d;
        d.setHtml(p.items.first().html);
        // The page header is each page's first item and the footer its last. TOTALPAGES# must show
        // the final count n on every page, including the earlier ones.
        QCOMPARE(d.toPlainText().trimmed(), QString("%1 z %2").arg(i + 1).arg(n));
        d.setHtml(p.items.last().html);
        QCOMPARE(d.toPlainText().trimmed(), QString("strana %1").arg(i + 1));
        for (const PreparedItem& it : p.items)
            QVERIFY(it.y + it.height <= contentPx + 0.5);
        // Each page adds its items minus header and footer. A total of exactly 80 means no row was
        // lost or printed twice at a break.
        dataRows += int(p.items.size()) - 2;
    }
    QCOMPARE(dataRows, 80);
}

void TestReport::rollPageGrowsWithContent()
{
    Report r;
    // A roll page is 80 mm wide, and its height follows the content instead of breaking.
    r.loadFromText("#page roll 80 margins 4 4 4 4\n#band data ds\n<p>[ds.\"jmeno\"]</p>\n");
    r.setDataset("ds", rows(5));
    r.prepare();
    const double short5 = r.pages().first().sizeMm.height();
    r.setDataset("ds", rows(120));
    r.prepare();
    QCOMPARE(r.pageCount(), 1);
    QCOMPARE(r.pages().first().sizeMm.width(), 80.0);
    QVERIFY(r.pages().first().sizeMm.height() > short5 * 3);
    // setA4 replaces the roll with a fixed 210 x 297 mm page. After the next prepare(), the 120
    // rows flow onto several pages.
    r.setA4();
    r.prepare();
    QVERIFY(r.pageCount() >= 2);
    QCOMPARE(r.pages().first().sizeMm, QSizeF(210, 297));
}

void TestReport::objectsByName()
{
    Report r;
    r.loadFromText("#band data ds\n<memo name=\"Memo14\" align=\"center\">[ds.\"jmeno\"]</memo>\n"
                   "<p>dole</p>\n<line name=\"Line1\" visible=\"false\" color=\"#c0c0c0\"/>\n");
    r.setDataset("ds", rows(1));
    // findObject finds named memo and line objects of the loaded template and returns null for an
    // unknown name. Changing its fields affects the next prepare().
    QVERIFY(r.findObject("Memo14"));
    QVERIFY(r.findObject("Line1"));
    QVERIFY(!r.findObject("Memo15"));
    QCOMPARE(r.findObject("Line1")->visible, false);
    r.prepare();
    // The line starts hidden through visible="false", so its colour is missing from the band's
    // HTML.
    QVERIFY(!r.pages().first().items.first().html.contains("c0c0c0"));
    QCOMPARE(text(r).trimmed().split('\n').first(), QString("Host 1"));
    // The new memo text is an expression and is evaluated on the next prepare(), giving
    // FIK:240001.
    r.findObject("Memo14")->text = "FIK:[ds.\"uctenka_cislo\"]";
    r.findObject("Line1")->visible = true;
    r.prepare();
    QCOMPARE(text(r).trimmed().split('\n').first(), QString("FIK:240001"));
    QVERIFY(r.pages().first().items.first().html.contains("c0c0c0"));
    // Once the memo is hidden it prints nothing, so "dole" becomes the first line.
    r.findObject("Memo14")->visible = false;
    r.prepare();
    QCOMPARE(text(r).trimmed().split('\n').first(), QString("dole"));
}

void TestReport::clearKeepsPreparedPages()
{
    Report r;
    r.loadFromText("#band title\nA\n");
    r.setVariable("x", 1);
    r.prepare();
    QCOMPARE(r.pageCount(), 1);
    // clear() drops the template and the variables but keeps the pages of the last prepare().
    r.clear();
    QCOMPARE(r.pageCount(), 1);
    QVERIFY(!r.hasVariable("x"));
    QVERIFY(!r.isLoaded());
}

void TestReport::missingFile()
{
    Report r;
    // A failed load returns false and leaves no template. prepare() then produces no pages at all,
    // not an empty page.
    QVERIFY(!r.loadFromFile("/nonexistent/uctenka.vxr"));
    QVERIFY(!r.isLoaded());
    r.prepare();
    QCOMPARE(r.pageCount(), 0);
}

void TestReport::emptyDatasetPrintsNoDataBand()
{
    Report r;
    // With zero rows the data band never prints, the title and summary still do, and COUNT gives
    // 0.
    r.loadFromText("#band title\nT\n#band data ds\nD\n#band summary\nS [COUNT(MasterData1)]\n");
    r.setDataset("ds", Dataset{{"a"}, {}});
    r.prepare();
    QCOMPARE(text(r).split('\n', Qt::SkipEmptyParts), (QStringList{"T", "S 0"}));
}

void TestReport::overviewTemplates_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("seznam") << "seznam.vxr";
    QTest::newRow("seznam_dph") << "seznam_dph.vxr";
}

void TestReport::overviewTemplates()
{
    QFETCH(QString, file);
    Report r;
    // The templates come from the program's template directory. Both must prepare without any
    // warning.
    QVERIFY(r.loadFromFile(QString(VORNIX_TEMPLATES_DIR) + "/" + file));
    Dataset d;
    // The columns are those the templates read from frxDBDataset2. Row 3 is -1000 and every other
    // row is 1000, so the total is 149 * 1000 - 1000 = 148000. Only row 1 has dodata different
    // from oddata, and only its line shows the stay.
    d.columns = {"uctenka_cislo", "celk_trzba", "updatt", "updato",     "updatp",     "fik", "jmeno",
                 "oddata",        "dodata",     "dan1",   "dan2_sniz1", "dan3_sniz2", "kod"};
    for (int i = 1; i <= 150; ++i)
        d.rows << QVariantList{QString::number(240000 + i),
                               i == 3 ? -1000 : 1000,
                               "05.03.2024 10:11:12",
                               "x",
                               "y",
                               "fik-" + QString::number(i),
                               QString("Host <%1>").arg(i),
                               "2024-03-01",
                               i == 1 ? "2024-03-05" : "2024-03-01",
                               100.0,
                               0.0,
                               0.0,
                               "FIK:fik-" + QString::number(i)};
    r.setDataset("frxDBDataset2", d);
    r.setVariable("firma", "Penzion U Lípy");
    r.setVariable("oddt", "1. 3. 2024");
    r.setVariable("dodt", "31. 3. 2024");
    // Zutf is registered to return its argument, so the templates' calls to it resolve without a
    // warning.
    r.registerFunction("Zutf", [](const QVariantList& a) { return QVariant(a.value(0).toString()); });
    r.prepare();
    QVERIFY2(r.warnings().isEmpty(), qPrintable(r.warnings().join("; ")));
    QVERIFY(r.pageCount() >= 3);
    const QString t = text(r);
    QVERIFY(t.contains("SEZNAM VYDANÝCH ÚČTENEK 1. 3. 2024 - 31. 3. 2024"));
    QVERIFY(t.contains(QString("1 z %1").arg(r.pageCount())));
    // The angle brackets must come back as typed, which shows the field value was escaped into the
    // HTML.
    QVERIFY(t.contains("Host <1>, ubytován: 2024-03-01 - 2024-03-05"));
    QVERIFY(!t.contains("Host <2>, ubytován"));
    QVERIFY(t.contains("-1 000,-"));
    QVERIFY2(t.contains("Celkem účtenek: 150, Celkem Kč: 148 000,-"), qPrintable(t.right(200)));
    // Column captions head every page.
    QCOMPARE(t.count("odesláno"), r.pageCount());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
