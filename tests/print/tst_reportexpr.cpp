/*
 * Tests report::Expressions apart from layout. Names owns the variables, datasets, functions,
 * clock and warnings list that Expressions is built over, and a RowContext placed on one row of
 * "ds". Every test row makes a fresh Names, so warnings from one case never reach the next.
 * evaluate, condition, applyDirectives and substitute read that context. formatValue is tested as
 * a free function.
 */
#include "print/reportexpr.h"

#include <QtTest>

// The expression language on its own: values, formats, directives and [substitution], with
// the names a report would give it.
namespace
{

// expressions is declared after the containers, clock and warnings it is built from. Members are
// constructed in declaration order, so all of them exist before it. Moving it above them would
// pass it objects not yet constructed.
struct Names {
    QHash<QString, QVariant> variables;
    QHash<QString, Dataset> datasets;
    QHash<QString, Report::Function> functions;
    // The fixed clock gives TIME 08:09:10 and DATE 01.11.2016.
    QDateTime now{QDate(2016, 11, 1), QTime(8, 9, 10)};
    QStringList warnings;
    report::Expressions expressions{variables, datasets, functions, now, warnings};
    report::RowContext ctx;

    Names()
    {
        // text41 is a text and int41 a number, which makes "+" join or add. prazdna is a null text
        // and nula is zero.
        variables.insert("text41", QString("41"));
        variables.insert("int41", 41);
        variables.insert("firma", "Penzion");
        variables.insert("prazdna", QString());
        variables.insert("nula", 0);
        Dataset d;
        d.columns = {"jmeno", "celk"};
        // celk is 300, 100, 200 and null. The range below leaves out the null row, so MIN is 100,
        // MAX is 300, AVG is 600 / 3 = 200 and COUNT is 3.
        d.rows << QVariantList{"Host A", 300} << QVariantList{"Host B", 100} << QVariantList{"Host C", 200}
               << QVariantList{"Host D", QVariant()};
        // The context points at the stored copy; no other data set is added after it.
        const auto stored = datasets.insert("ds", d);
        // SPOJ joins its arguments' texts with "/". It is registered in capitals but called as
        // "spoj" and "Spoj", so function lookup ignores case.
        functions.insert("SPOJ", [](const QVariantList& a) {
            QStringList s;
            for (const QVariant& v : a)
                s << v.toString();
            return QVariant(s.join('/'));
        });
        ctx.dataset = &stored.value();
        ctx.datasetName = "ds";
        ctx.bandName = "MasterData1";
        // Row 1 is Host B. LINE# is row - rangeBegin + 1 = 2.
        ctx.row = 1;
        ctx.rangeBegin = 0;
        ctx.rangeEnd = 3; // the fourth row is outside the range
    }
};

} // namespace

class TestReportExpr : public QObject
{
    Q_OBJECT
  private slots:
    void evaluate_data();
    void evaluate();
    void formatValue_data();
    void formatValue();
    void conditions_data();
    void conditions();
    void directives_data();
    void directives();
    void substitute_data();
    void substitute();
};

void TestReportExpr::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value"); // as plain text
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("warning");
    QTest::newRow("sum of numbers") << "1 + 2"
                                    << "3" << true << "";
    QTest::newRow("sum with decimals") << "1.5+1"
                                       << "2.5" << true << "";
    QTest::newRow("negative literal") << "-3 + 5"
                                      << "2" << true << "";
    QTest::newRow("number variable adds") << "int41 + 1"
                                          << "42" << true << "";
    // A text that reads as a number stays a text: "+" joins it.
    QTest::newRow("text variable joins") << "text41 + 1"
                                         << "411" << true << "";
    QTest::newRow("literal joins") << "'Kč ' + 5"
                                   << "Kč 5" << true << "";
    QTest::newRow("doubled quote") << "'x''y'"
                                   << "x'y" << true << "";
    QTest::newRow("bracketed sum first") << "<1 + 2> + 'a'"
                                         << "3a" << true << "";
    QTest::newRow("field of the current row") << "ds.\"jmeno\""
                                              << "Host B" << true << "";
    QTest::newRow("LINE# counts from the range") << "LINE#"
                                                 << "2" << true << "";
    QTest::newRow("MIN over the range") << "MIN(ds.\"celk\")"
                                        << "100" << true << "";
    QTest::newRow("MAX over the range") << "MAX(<ds.\"celk\">)"
                                        << "300" << true << "";
    QTest::newRow("AVG over the range") << "AVG(ds.\"celk\")"
                                        << "200" << true << "";
    QTest::newRow("COUNT of the range") << "count(MasterData1)"
                                        << "3" << true << "";
    QTest::newRow("function, any case, arguments") << "spoj(firma, 'a, b', 2 + 3)"
                                                   << "Penzion/a, b/5" << true << "";
    QTest::newRow("TIME") << "TIME"
                          << "08:09:10" << true << "";
    QTest::newRow("DATE") << "DATE"
                          << "01.11.2016" << true << "";
    // An unknown name still reads correctly: ok stays true, the value is empty and exactly one
    // warning names it. A syntax error clears ok without a warning and returns what was read
    // before the error: "'abc" gives abc, "1 +" gives 1, and "firma firma" gives Penzion.
    QTest::newRow("unknown variable") << "nic"
                                      << "" << true << "neznámá proměnná „nic“";
    QTest::newRow("unknown function") << "Nic(1)"
                                      << "" << true << "neznámá funkce „Nic“";
    QTest::newRow("unknown dataset") << "xx.\"a\""
                                     << "" << true << "neznámá datová sada „xx“";
    QTest::newRow("unknown column") << "ds.\"nope\""
                                    << "" << true << "datová sada „ds“ nemá sloupec „nope“";
    QTest::newRow("unterminated literal") << "'abc"
                                          << "abc" << false << "";
    QTest::newRow("missing operand") << "1 +"
                                     << "1" << false << "";
    QTest::newRow("two names") << "firma firma"
                               << "Penzion" << false << "";
    QTest::newRow("unclosed bracket") << "<1 + 2"
                                      << "" << false << "";
    QTest::newRow("unclosed call") << "Spoj(1"
                                   << "" << false << "";
    QTest::newRow("unclosed column") << "ds.\"jmeno"
                                     << "" << false << "";
    QTest::newRow("empty") << ""
                           << "" << false << "";
}

void TestReportExpr::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(QString, warning);
    Names n;
    // readOk starts true, so the cases expecting false prove that evaluate cleared it.
    bool readOk = true;
    const QVariant v = n.expressions.evaluate(expression, n.ctx, &readOk);
    QCOMPARE(readOk, ok);
    QCOMPARE(report::plainText(v), value);
    QCOMPARE(n.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
}

void TestReportExpr::formatValue_data()
{
    // Numbers are grouped with a no-break space and use a decimal comma.
    const QString nb(QChar(0xA0));
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // Digits after "." set the decimals. A space or a comma in the pattern asks for grouping.
    // -0.001 rounds to 0,00 and prints without a minus. Text is formatted when it reads as a
    // number or date; otherwise it prints unchanged, and null prints nothing. With no format, a
    // whole double drops ".0" and a date-time prints as dd.MM.yyyy hh:mm:ss.
    QTest::newRow("groups and decimals") << QVariant(1234567.891) << "n:# ##0.00"
                                         << "1" + nb + "234" + nb + "567,89";
    QTest::newRow("comma asks for groups") << QVariant(12345) << "n:#,##0"
                                           << "12" + nb + "345";
    QTest::newRow("rounds") << QVariant(2.6) << "n:#"
                            << "3";
    QTest::newRow("zero stays") << QVariant(0) << "n:###"
                                << "0";
    QTest::newRow("no minus on a rounded zero") << QVariant(-0.001) << "n:#0.00"
                                                << "0,00";
    QTest::newRow("number from text") << QVariant("12.5") << "n:#0.0"
                                      << "12,5";
    QTest::newRow("text is not a number") << QVariant("abc") << "n:#0"
                                          << "abc";
    QTest::newRow("null prints nothing") << QVariant() << "n:#0"
                                         << "";
    QTest::newRow("date from text") << QVariant("2024-03-05") << "d:d.M.yyyy"
                                    << "5.3.2024";
    QTest::newRow("czech stamp") << QVariant("05.03.2024 10:11:12") << "d:yyyy-MM-dd hh:mm"
                                 << "2024-03-05 10:11";
    QTest::newRow("not a date") << QVariant("zítra") << "d:yyyy"
                                << "zítra";
    QTest::newRow("whole double plain") << QVariant(3.0) << ""
                                        << "3";
    QTest::newRow("fraction plain") << QVariant(0.1) << ""
                                    << "0.1";
    QTest::newRow("date-time plain") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3))) << ""
                                     << "05.03.2024 01:02:03";
    QTest::newRow("unknown format kind") << QVariant(5) << "x:##"
                                         << "5";
}

void TestReportExpr::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(report::formatValue(value, format), text);
}

void TestReportExpr::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("warnings");
    QTest::newRow("less") << "1 < 2" << true << 0;
    QTest::newRow("less or equal") << "2 <= 2" << true << 0;
    QTest::newRow("greater or equal") << "ds.\"celk\" >= 101" << false << 0;
    // Quoted texts that read as numbers compare as numbers: 10 > 9 is true, whereas text order
    // would put "10" first.
    QTest::newRow("numbers compare as numbers") << "'10' > '9'" << true << 0;
    QTest::newRow("texts compare as texts") << "'abc' < 'abd'" << true << 0;
    QTest::newRow("operator inside quotes") << "'a<b' == 'a<b'" << true << 0;
    // Operators inside quotes or inside a call's parentheses do not split the condition.
    QTest::newRow("operator inside a call") << "Spoj(1 == 2)" << true << 0;
    QTest::newRow("bare zero") << "nula" << false << 0;
    QTest::newRow("bare text") << "firma" << true << 0;
    // An unreadable condition counts as false and adds one warning, unlike evaluate, which leaves
    // warnings empty on a syntax error.
    QTest::newRow("unreadable") << "1 +" << false << 1;
}

void TestReportExpr::conditions()
{
    QFETCH(QString, condition);
    QFETCH(bool, result);
    QFETCH(int, warnings);
    Names n;
    QCOMPARE(n.expressions.condition(condition, n.ctx), result);
    QCOMPARE(int(n.warnings.size()), warnings);
}

void TestReportExpr::directives_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("printed");
    // An inner #if runs only when its parent is true. Only the first #else of an #if applies. A
    // stray #endif or #else with no open #if is dropped. A trailing backslash joins the next
    // printed line, even across hidden lines. Directives may be indented. Every printed line ends
    // with a newline.
    QTest::newRow("nested, inner else") << "#if firma\nA\n#if nula\nB\n#else\nC\n#endif\n#else\nD\n#endif\nE"
                                        << "A\nC\nE\n";
    QTest::newRow("false parent hides both branches") << "#if nula\n#if firma\nX\n#else\nY\n#endif\n#endif\nZ"
                                                      << "Z\n";
    QTest::newRow("only the first else applies") << "#if firma\nA\n#else\nB\n#else\nC\n#endif"
                                                 << "A\n";
    QTest::newRow("stray endif and else") << "#endif\n#else\nA"
                                          << "A\n";
    QTest::newRow("backslash joins lines") << "a\\\nb\\\nc"
                                           << "abc\n";
    QTest::newRow("backslash across a hidden line") << "a\\\n#if nula\nX\n#endif\nb"
                                                    << "ab\n";
    QTest::newRow("indented directives") << "  #if nula\nX\n  #endif\nY"
                                         << "Y\n";
}

void TestReportExpr::directives()
{
    QFETCH(QString, source);
    QFETCH(QString, printed);
    Names n;
    QCOMPARE(n.expressions.applyDirectives(source, n.ctx), printed);
    // A band's source ends in a line break: that last, empty line prints as one more.
    QCOMPARE(n.expressions.applyDirectives(source + "\n", n.ctx), printed + "\n");
}

void TestReportExpr::substitute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("warnings");
    // A value is always HTML-escaped. Entities in the expression source are decoded first, so
    // 'a&amp;b' evaluates to a&b and is escaped back to a&amp;b. A bar inside quotes is text, not
    // a format. PAGE# and TOTALPAGES# become markers that layout fills in later. A bracket that is
    // never closed prints as typed without a warning, but an unreadable expression prints escaped
    // with a warning. In "[[[firma]]]", the doubled brackets print "[" and "]" around the value.
    QTest::newRow("value is escaped") << "<b>[ '<i>' + firma ]</b>"
                                      << "<b>&lt;i&gt;Penzion</b>" << QStringList();
    QTest::newRow("entities of an html editor") << "['a&amp;b' + ' &lt;']"
                                                << "a&amp;b &lt;" << QStringList();
    QTest::newRow("bar inside quotes is no format") << "['a|b']"
                                                    << "a|b" << QStringList();
    QTest::newRow("format after the bar") << "[int41 + 0.5|n:#0.0]"
                                          << "41,5" << QStringList();
    QTest::newRow("page markers") << "[PAGE#] z [ TOTALPAGES# ]"
                                  << report::pageMarker() + " z " + report::totalMarker() << QStringList();
    QTest::newRow("unclosed bracket prints as typed") << "a [firma"
                                                      << "a [firma" << QStringList();
    QTest::newRow("unreadable expression shows escaped")
        << "x[1 + <]y"
        << "x[1 + &lt;]y" << QStringList{"nesrozumitelný výraz „[1 + <]“"};
    QTest::newRow("doubled brackets") << "[[[firma]]]"
                                      << "[Penzion]" << QStringList();
}

void TestReportExpr::substitute()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QFETCH(QStringList, warnings);
    Names n;
    QCOMPARE(n.expressions.substitute(text, n.ctx), html);
    QCOMPARE(n.warnings, warnings);
}

QTEST_MAIN(TestReportExpr)
#include "tst_reportexpr.moc"
