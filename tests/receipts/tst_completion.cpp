/*
 * Tests receipt completion through nahled and the helpers around it. The cases cover how the next
 * receipt number is derived from those already stored, the VAT split and which column pair it
 * fills, and refusals of a zero total or empty purpose. They also cover stamping of unnumbered
 * breakdown lines, repeated completion of an unsent receipt, preview behaviour, and rollback when
 * a write fails. Receipts already sent to EET, through a sending time, a pkp or a fik, must stay
 * unchanged whether edited through the panel, the breakdown or a storno. Each case builds a
 * TillFixture database, sets values on the current record as the panel would, calls the function
 * under test and reads the eet and rozpis tables back directly.
 */
#include "base/error.h"
#include "receipts/breakdown.h"
#include "receipts/completion.h"
#include "receipts/numbering.h"
#include "receipts/storno.h"
#include "tests/support/tillfixture.h"

#include <QtTest>

namespace
{

// Types a receipt into the working row as the operator would.
void enter(TillFixture& f, qint64 total, const QString& purpose = "Ubytování")
{
    f.till->current.setValue("celk_trzba", total);
    f.till->current.setValue("ucelplatby", purpose);
}

bool complete(TillFixture& f)
{
    // Passes the current record's total and purpose as text, the same form the panel edits supply,
    // so the text conversion is part of what is tested.
    return nahled(*f.till, f.till->current.text("celk_trzba"), f.till->current.text("ucelplatby"));
}

// A receipt that went to EET as "sent" says: only a sending time, a PKP, or a FIK.
qlonglong sentReceipt(Peek& p, const QString& sent, qint64 total = 121)
{
    // Only the column named by `sent` gets a value, and the other two of dat_odesl, pkp and fik
    // stay NULL. Each data row therefore exercises one way a receipt counts as sent.
    p.exec("insert into eet (idkasa, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, celk_trzba, dph, "
           "zaklad_dph, suma_dph, zakl_dan1, dan1, dat_odesl, pkp, fik) values ('K1', '260001', 'Nocleh', "
           "'2026-12-10', '2026-12-10', '2026-12-10 08:00:00', ?, 21, 100, 21, 100, 21, ?, ?, ?)",
           {total, sent == "dat_odesl" ? QVariant("2026-12-10 08:00:01") : QVariant(),
            sent == "pkp" ? QVariant("PKP") : QVariant(), sent == "fik" ? QVariant("FIK") : QVariant()});
    // The line's suma is 121 even when a different total is passed, as in the zero-total case.
    p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('260001', 'Nocleh', 121, 1, "
           "121)");
    // Returns the highest eet id, which the callers take to be the receipt just inserted.
    return p.scalar("select max(id) from eet").toLongLong();
}

// Flattens every column of every eet and rozpis row, in id order, into one string. Two snapshots
// compare equal only if nothing visible in either table changed.
QString receiptState(Peek p)
{
    QStringList out;
    for (const auto& r : p.rows("select * from eet order by id"))
        for (const auto& v : r)
            out << v.toString();
    for (const auto& r : p.rows("select * from rozpis order by id"))
        for (const auto& v : r)
            out << v.toString();
    return out.join('|');
}

} // namespace

// Slots that have a _data partner are run once for each row that partner adds.
class TestCompletion : public QObject
{
    Q_OBJECT
  private slots:
    void numbering_data();
    void numbering();
    void numberEncodingSortsAfterEarlierNumbers();
    void refusals_data();
    void refusals();
    void vatSplit_data();
    void vatSplit();
    void vatPairByEntry_data();
    void vatPairByEntry();
    void nonVatPayerLeavesVatColumns();
    void stampsUnassignedLines();
    void secondNahledOnUnsentReceipt();
    void registeredReceiptKeepsTimeOfSale();
    void silentModeMakesNoPreview();
    void failureLeavesReceiptUnnumbered();
    void sentReceiptKeepsWhatWasSent_data();
    void sentReceiptKeepsWhatWasSent();
    void sentReceiptLinesAndTotalStay();
    void zeroTotalReceiptIsNeverTheWorkingRow();
};

// Each row lists the receipt numbers already in eet, the day the clock is set to, and the number
// completion must assign.
void TestCompletion::numbering_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");
    const QDate d26(2026, 12, 11);
    QTest::newRow("first ever") << QStringList{} << d26 << "260001";
    QTest::newRow("next after 0041") << QStringList{"260041", "260007"} << d26 << "260042";
    // A new year restarts the sequence at 0001 under that year's prefix.
    QTest::newRow("year change") << QStringList{"260041"} << QDate(2027, 1, 1) << "270001";
    // The leading space in " 260007" must not hide it from the maximum.
    QTest::newRow("trimmed maximum") << QStringList{" 260007", "260006"} << d26 << "260008";
    // A number with a later prefix does not pull the sequence forward when the clock is behind it.
    // Only numbers with the current year's prefix count.
    QTest::newRow("clock set back") << QStringList{"260001", "270001"} << d26 << "260002";
    QTest::newRow("clock set back, year exists")
        << QStringList{"250001", "250002", "260001"} << QDate(2025, 6, 1) << "250003";
    // With 260044 present, the sequence continues after the highest number rather than filling the
    // gap at 260043.
    QTest::newRow("invoice number collides") << QStringList{"260041", "260042", "260044"} << d26 << "260045";
    // Values that are not in the receipt number form are ignored, even though "2612x" and "26ZZ"
    // sort after the real numbers as strings.
    QTest::newRow("foreign shape sorts later") << QStringList{"260005", "2612x", "26ZZ"} << d26 << "260006";
    // "260004x" does not occupy 260004, so that number is still free and comes next after 260003.
    QTest::newRow("gap taken by invoice") << QStringList{"260003", "260004x"} << d26 << "260004";
    // The expected string is written in two pieces. Joined, it is the longer form used once four
    // digits run out, and it must sort after 269999.
    QTest::newRow("past 9999") << QStringList{"269999"} << d26
                               << "2699995"
                                  "10000";
    // The number after the long form continues in the long form.
    QTest::newRow("after 10000") << QStringList{"269999", "269999510000"} << d26 << "269999510001";
}

void TestCompletion::numbering()
{
    QFETCH(QStringList, stored);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    TillFixture f([&](Peek& p) {
        for (const QString& n : stored)
            p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (10, ?, '2026-01-01 "
                   "10:00:00')",
                   {n});
    });
    // The clock's year decides the number prefix, as the year-change rows show.
    f.clock.set(QDateTime(today, QTime(12, 0)));
    enter(f, 100);
    QVERIFY(complete(f));
    // The number is read back from the row the session now points at, and the panel label must
    // show the same text.
    QCOMPARE(f.peek()
                 .scalar("select uctenka_cislo from eet where id = ?", {f.till->session.aktualni_id})
                 .toString(),
             expected);
    QCOMPARE(f.till->panel.numberLabel, expected);
    QVERIFY(f.till->panel.numberLabelVisible);
}

// Checks that receiptNumber output grows in string order with the sequence and stays below "26:".
// Since ':' follows '9' in ASCII, that keeps every number within the 26 prefix range. The output
// must also fit in 20 characters and read back through receiptSequence.
void TestCompletion::numberEncodingSortsAfterEarlierNumbers()
{
    QString previous = receiptNumber("26", 1);
    for (qint64 n : {2, 9998, 9999, 10000, 10001, 99999, 100000, 1234567}) {
        const QString next = receiptNumber("26", n);
        QVERIFY2(previous < next, qPrintable(previous + " !< " + next));
        QVERIFY(next < "26:");
        QVERIFY(next.size() <= 20);
        QCOMPARE(receiptSequence("26", next), n);
        previous = next;
    }
    // Strings that do not decode to a valid sequence give 0.
    QCOMPARE(receiptSequence("26", "26000"), qint64(0));
    QCOMPARE(receiptSequence("26", "2699995012345"), qint64(0));
}

void TestCompletion::refusals_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << "0"
                          << "Nocleh"
                          << "Nulová částka účtenky!";
    // An empty total is refused with the same message as an explicit 0.
    QTest::newRow("emptied total") << ""
                                   << "Nocleh"
                                   << "Nulová částka účtenky!";
    QTest::newRow("empty purpose") << "100"
                                   << ""
                                   << "Prázdný účel platby!";
}

void TestCompletion::refusals()
{
    QFETCH(QString, total);
    QFETCH(QString, purpose);
    QFETCH(QString, message);
    TillFixture f;
    // tiskEnabled is cleared first and checked afterwards, so a refusal must not enable printing.
    f.till->panel.tiskEnabled = false;
    QVERIFY(!nahled(*f.till, total, purpose));
    QCOMPARE(f.prompt.texts(), QStringList{message});
    QVERIFY(f.prompt.shown[0].icon == PromptIcon::Information);
    QCOMPARE(f.prompt.shown[0].buttons, QStringList{"OK"});
    QVERIFY(!f.till->panel.tiskEnabled);
    // No receipt number was written to eet.
    QVERIFY(f.peek().scalar("select uctenka_cislo from eet").isNull());
}

// VAT is taken out of a gross total as vat = total × rate / (100 + rate), rounded to cents, with
// base = total − vat. For 100 at 21, that gives 100 × 21 / 121 = 17.355…, rounded to 17.36, and a
// base of 82.64.
void TestCompletion::vatSplit_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("vat");
    QTest::addColumn<double>("base");
    QTest::newRow("121 @21") << qint64(121) << 21 << 21.00 << 100.00;
    QTest::newRow("100 @21") << qint64(100) << 21 << 17.36 << 82.64;
    QTest::newRow("100 @15") << qint64(100) << 15 << 13.04 << 86.96;
    QTest::newRow("100 @10") << qint64(100) << 10 << 9.09 << 90.91;
    QTest::newRow("1 @21") << qint64(1) << 21 << 0.17 << 0.83;
    // Negative totals split the same way: -5 at 21 gives -0.8678…, rounded to -0.87, and a base of
    // -4.13.
    QTest::newRow("-100 @21") << qint64(-100) << 21 << -17.36 << -82.64;
    QTest::newRow("-5 @21") << qint64(-5) << 21 << -0.87 << -4.13;
}

void TestCompletion::vatSplit()
{
    QFETCH(qint64, total);
    QFETCH(int, rate);
    QFETCH(double, vat);
    QFETCH(double, base);
    const VatSplit s = splitVat(total, rate);
    // QCOMPARE on doubles uses a fuzzy comparison, so the rounded cents compare equal despite
    // binary representation.
    QCOMPARE(s.vat, vat);
    QCOMPARE(s.base, base);
}

// Maps the selected rate entry to the one base and VAT column pair it fills. A typed rate with no
// entry selected, or the 0 entry, fills no pair.
void TestCompletion::vatPairByEntry_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pair");
    QTest::newRow("first") << 0 << "21"
                           << "zakl_dan1,dan1";
    QTest::newRow("second") << 1 << "15"
                            << "zakl_dan2_sniz1,dan2_sniz1";
    QTest::newRow("third") << 2 << "10"
                           << "zakl_dan3_sniz2,dan3_sniz2";
    QTest::newRow("typed 12, none selected") << -1 << "12"
                                             << "";
    QTest::newRow("fourth entry 0") << 3 << "0"
                                    << "";
}

void TestCompletion::vatPairByEntry()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(QString, pair);
    // The VAT payer flag is switched on so that a split is written at all.
    TillFixture f([](Peek& p) { p.exec("update eet_nast set platce_dph = 'A'"); });
    f.till->panel.vatIndex = entry;
    f.till->panel.vatText = text;
    enter(f, 100);
    QVERIFY(complete(f));
    Peek p = f.peek();
    const auto row = p.rows("select dph, zaklad_dph, suma_dph, zakl_dan1, dan1, zakl_dan2_sniz1, dan2_sniz1, "
                            "zakl_dan3_sniz2, dan3_sniz2 from eet where id = ?",
                            {f.till->session.aktualni_id})
                         .value(0);
    const QStringList names{"dph",       "zaklad_dph",      "suma_dph",   "zakl_dan1",
                            "dan1",      "zakl_dan2_sniz1", "dan2_sniz1", "zakl_dan3_sniz2",
                            "dan3_sniz2"};
    const QStringList pairCols = pair.isEmpty() ? QStringList{} : pair.split(',');
    // Rate 0 leaves every VAT column NULL, including dph itself.
    if (text == "0") {
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(row[i].isNull(), qPrintable(names[i]));
        return;
    }
    // The expected amounts come from splitVat itself for the typed rate, so this test checks where
    // values are placed, not the arithmetic.
    const VatSplit s = splitVat(100, text.toInt());
    QCOMPARE(row[0].toInt(), text.toInt());
    QCOMPARE(row[1].toDouble(), s.base);
    QCOMPARE(row[2].toDouble(), s.vat);
    // Columns 3 onward are the three pairs. Those in the chosen pair hold the base (zakl*) or the
    // VAT, and every other one stays NULL. For the typed 12, dph and the overall base and VAT are
    // still written while all pairs stay NULL.
    for (int i = 3; i < names.size(); ++i) {
        if (pairCols.contains(names[i]))
            QCOMPARE(row[i].toDouble(), names[i].startsWith("zakl") ? s.base : s.vat);
        else
            QVERIFY2(row[i].isNull(), qPrintable(names[i]));
    }
}

// Without the VAT payer flag, the dph, base and VAT columns of the completed receipt stay NULL
// even though a rate is selected.
void TestCompletion::nonVatPayerLeavesVatColumns()
{
    TillFixture f([](Peek& p) { p.exec("update eet set dph = 7"); });
    enter(f, 100);
    f.till->panel.vatText = "21";
    f.till->panel.vatIndex = 0;
    QVERIFY(complete(f));
    const auto row = f.peek()
                         .rows("select dph, zaklad_dph, suma_dph, zakl_dan1 from eet where id = ?",
                               {f.till->session.aktualni_id})
                         .value(0);
    QVERIFY(row[0].isNull());
    QVERIFY(row[1].isNull());
    QVERIFY(row[2].isNull());
    QVERIFY(row[3].isNull());
}

// On completion, lines with no receipt number get the new number, while a line already under
// another number keeps it.
void TestCompletion::stampsUnassignedLines()
{
    TillFixture f([](Peek& p) {
        p.exec("update eet_nast set rozpis = 'A'");
        p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('250001', 'Starý', 1, 1, "
               "1)");
    });
    // novaUctenka adds the blank lines. The next statement fills the line at id 2 while the old
    // line sits at id 1.
    QVERIFY(f.till->novaUctenka());
    {
        Peek p = f.peek();
        p.exec("update rozpis set polozka = 'Pivo', cena = 45, ks = 2, suma = 90 where id = 2");
    }
    enter(f, 90);
    QVERIFY(complete(f));
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL").toInt(), 0);
    // All 15 lines of the new receipt are stamped, including the ones left blank.
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo = '260001'").toInt(), 15);
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo = '250001'").toInt(), 1);
}

// Completing the same unsent receipt twice keeps its number, moves the time of sale to the new
// clock time, and takes the new total and start date. The VAT split from the first completion
// stays.
void TestCompletion::secondNahledOnUnsentReceipt()
{
    TillFixture f([](Peek& p) { p.exec("update eet_nast set platce_dph = 'A'"); });
    f.till->panel.vatIndex = 0;
    f.till->panel.vatText = "21";
    enter(f, 121);
    QVERIFY(complete(f));
    const QString id = f.till->session.aktualni_id;
    QCOMPARE(f.peek().scalar("select dat_trzby from eet where id = ?", {id}).toString(),
             QString("2026-12-11 10:00:00"));
    f.clock.set(QDateTime(QDate(2026, 12, 11), QTime(10, 5, 30)));
    f.till->current.setValue("celk_trzba", 200); // a changed total does not redo the split
    f.till->panel.od = QDate(2026, 12, 10);
    QVERIFY(complete(f));
    const auto row =
        f.peek()
            .rows("select uctenka_cislo, dat_trzby, zaklad_dph, suma_dph, celk_trzba, oddata from eet "
                  "where id = ?",
                  {id})
            .value(0);
    QCOMPARE(row[0].toString(), QString("260001"));
    QCOMPARE(row[1].toString(), QString("2026-12-11 10:05:30"));
    QCOMPARE(row[2].toDouble(), 100.0);
    QCOMPARE(row[3].toDouble(), 21.0);
    QCOMPARE(row[4].toInt(), 200);
    QCOMPARE(row[5].toString(), QString("2026-12-10"));
    QVERIFY(f.till->panel.numberLabelVisible);
    // After the second completion the label is visible, but its text is empty.
    QCOMPARE(f.till->panel.numberLabel, QString());
    // Only one numbered receipt exists after both completions.
    QCOMPARE(f.peek().scalar("select count(*) from eet where uctenka_cislo NOTNULL").toInt(), 1);
}

// A receipt with a fik and a sending time keeps its time of sale on completion but takes the new
// end date. The preview runs exactly once in pane mode, printing is enabled and EET sending is
// not.
void TestCompletion::registeredReceiptKeepsTimeOfSale()
{
    TillFixture f([](Peek& p) {
        p.exec(
            "insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, "
            "dat_odesl, "
            "fik) values ('K1', 121, '260005', 'Nocleh', '2026-12-01', '2026-12-02', '2026-12-02 08:00:00', "
            "'2026-12-02 08:00:05', 'fik-1')");
    });
    const QString id = f.peek().scalar("select id from eet where uctenka_cislo = '260005'").toString();
    f.till->session.aktualni_id = id;
    f.till->current.open(id);
    f.till->panel.od = QDate(2026, 12, 1);
    f.till->panel.do_ = QDate(2026, 12, 3);
    int previews = 0;
    // tiskuct is replaced so that previews are counted and their mode checked instead of being
    // printed.
    f.till->tiskuct = [&](PrintMode mode) {
        QCOMPARE(mode, PrintMode::PanePreview);
        ++previews;
    };
    QVERIFY(complete(f));
    const auto row = f.peek().rows("select dat_trzby, dodata from eet where id = ?", {id}).value(0);
    QCOMPARE(row[0].toString(), QString("2026-12-02 08:00:00"));
    QCOMPARE(row[1].toString(), QString("2026-12-03"));
    QCOMPARE(previews, 1);
    QVERIFY(f.till->panel.tiskEnabled);
    QVERIFY(!f.till->panel.eetEnabled);
}

// In silent mode no preview is made, yet the receipt still gets a number and printing is enabled.
void TestCompletion::silentModeMakesNoPreview()
{
    TillFixture f([](Peek& p) {
        // A copy left by an earlier print of another, registered receipt.
        p.exec("create table eet_tu as select * from eet where 0");
        // The stale fik in eet_tu must not make the new receipt look registered.
        p.exec("insert into eet_tu (id, fik) values (99, 'stale-fik')");
    });
    f.till->session.tichy_rezim = true;
    int previews = 0;
    f.till->tiskuct = [&](PrintMode) { ++previews; };
    enter(f, 100);
    QVERIFY(complete(f));
    QCOMPARE(previews, 0);
    QVERIFY(f.till->panel.tiskEnabled);
    QVERIFY2(f.till->panel.eetEnabled, "an unregistered receipt must stay ready for EET in silent mode");
    QCOMPARE(f.peek()
                 .scalar("select uctenka_cislo from eet where id = ?", {f.till->session.aktualni_id})
                 .toString(),
             QString("260001"));
}

// A trigger aborts the update of zaklad_dph, which completion makes when the VAT payer flag is
// set. The resulting VornixError must leave no number on the eet row, on the current record or on
// the 15 lines.
void TestCompletion::failureLeavesReceiptUnnumbered()
{
    TillFixture f([](Peek& p) {
        p.exec("update eet_nast set platce_dph = 'A', rozpis = 'A'");
        // In SQLite, raise(abort) ends the statement with an error carrying the given text.
        p.exec(
            "create trigger refuse_split before update of zaklad_dph on eet begin select raise(abort, 'disk "
            "full'); end");
    });
    QVERIFY(f.till->novaUctenka());
    f.till->panel.vatIndex = 0;
    f.till->panel.vatText = "21";
    enter(f, 121);
    QVERIFY_THROWS_EXCEPTION(VornixError, complete(f));
    Peek p = f.peek();
    QVERIFY(p.scalar("select uctenka_cislo from eet where id = ?", {f.till->session.aktualni_id}).isNull());
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL").toInt(), 15);
    QVERIFY(f.till->current.isNull("uctenka_cislo"));
    // The typed values were posted before the numbering and stay.
    QCOMPARE(p.scalar("select celk_trzba from eet where id = ?", {f.till->session.aktualni_id}).toInt(), 121);
}

// Every combination of the three sent markers with five columns: the total, a VAT amount, the
// rate, the number and the time of sale.
void TestCompletion::sentReceiptKeepsWhatWasSent_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    for (const char* how : {"dat_odesl", "pkp", "fik"}) {
        const QString h = QString::fromLatin1(how);
        QTest::newRow(qPrintable(h + ": total")) << h << "celk_trzba" << QVariant(999);
        QTest::newRow(qPrintable(h + ": vat")) << h << "dan1" << QVariant(1.5);
        QTest::newRow(qPrintable(h + ": rate")) << h << "dph" << QVariant(12);
        QTest::newRow(qPrintable(h + ": number")) << h << "uctenka_cislo" << QVariant("269999");
        QTest::newRow(qPrintable(h + ": time of sale"))
            << h << "dat_trzby" << QVariant("2026-12-11 10:00:00");
    }
}

// Loading a sent receipt and completing it with a changed value (what the amount edit, the
// breakdown sum or a stale panel would leave pending) ends with a message and changes nothing.
void TestCompletion::sentReceiptKeepsWhatWasSent()
{
    QFETCH(QString, sent);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    qlonglong id = 0;
    // id is filled from inside the setup lambda, which runs while the fixture is built.
    TillFixture f([&](Peek& p) { id = sentReceipt(p, sent); });
    const QString before = receiptState(f.peek());
    f.till->session.aktualni_id = QString::number(id);
    f.till->current.open(f.till->session.aktualni_id);
    f.till->current.setValue(column, value);
    // The purpose is passed as the stored "Nocleh", so only the changed column differs from what
    // was sent.
    QVERIFY(!nahled(*f.till, f.till->current.text("celk_trzba"), "Nocleh"));
    QCOMPARE(f.prompt.texts(), QStringList{sentReceiptMessage()});
    QCOMPARE(receiptState(f.peek()), before);
    // The panel holds the stored value again, and posting a stray edit is refused too.
    QCOMPARE(f.till->current.value(column).toString(),
             f.peek().scalar("select " + column + " from eet where id = ?", {id}).toString());
    // Re-applying the change and posting directly is refused too, with a VornixError.
    f.till->current.setValue(column, value);
    QVERIFY_THROWS_EXCEPTION(VornixError, f.till->current.post());
    QCOMPARE(receiptState(f.peek()), before);
}

// "?" on a sent receipt shows its lines read-only and adds none; its total is never recomputed.
void TestCompletion::sentReceiptLinesAndTotalStay()
{
    qlonglong id = 0;
    TillFixture f([&](Peek& p) {
        p.exec("update eet_nast set rozpis = 'A'");
        id = sentReceipt(p, "dat_odesl");
    });
    const QString before = receiptState(f.peek());
    f.till->session.aktualni_id = QString::number(id);
    f.till->current.open(f.till->session.aktualni_id);
    f.till->panel.numberLabel = "260001";
    // Opened on a sent receipt, Breakdown is read-only and holds only the receipt's one stored
    // line.
    Breakdown b(*f.till);
    b.open();
    QVERIFY(b.readOnly());
    QCOMPARE(b.count(), 1);
    // Saving in read-only mode leaves both tables unchanged.
    b.save();
    QCOMPARE(receiptState(f.peek()), before);
    // Recomputing the total from the lines throws, and afterwards the current record is not left
    // in editing mode.
    QVERIFY_THROWS_EXCEPTION(VornixError, f.till->totalFromBreakdown());
    QCOMPARE(receiptState(f.peek()), before);
    QVERIFY(!f.till->current.isEditing());
}

// A numbered or sent receipt with total 0 (stored by earlier versions) is a receipt: "nová
// účtenka" does not fill it, and a storno does not delete it as a blank working row.
void TestCompletion::zeroTotalReceiptIsNeverTheWorkingRow()
{
    qlonglong zero = 0;
    qlonglong paid = 0;
    TillFixture f([&](Peek& p) {
        p.exec("delete from eet");
        // zero is a sent receipt with total 0, and paid, inserted next, is a sent receipt with
        // total 200.
        zero = sentReceipt(p, "fik", 0);
        p.exec("insert into eet (idkasa, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, celk_trzba, "
               "dat_odesl, pkp, fik) values ('K1', '260002', 'Nocleh', '2026-12-10', '2026-12-10', "
               "'2026-12-10 09:00:00', 200, '2026-12-10 09:00:01', 'PKP', 'FIK2')");
        paid = p.scalar("select max(id) from eet").toLongLong();
    });
    // Neither the fixture's starting row nor the row novaUctenka picks may be the zero-total
    // receipt.
    QVERIFY(f.till->session.aktualni_id.toLongLong() != zero);
    QVERIFY(f.till->novaUctenka());
    QVERIFY(f.till->session.aktualni_id.toLongLong() != zero);
    enter(f, 150);
    QVERIFY(complete(f));
    // The new receipt is numbered 260003, after the two stored ones, which shows it is a separate
    // row.
    QCOMPARE(f.till->current.text("uctenka_cislo"), QString("260003"));
    // A storno of the paid receipt must not remove the zero-total receipt. The check below reads
    // it back with total 0 and number 260001.
    QVERIFY(stornoUctenky(*f.till, QString::number(paid)));
    QCOMPARE(
        f.peek().scalar("select celk_trzba || '|' || uctenka_cislo from eet where id = ?", {zero}).toString(),
        QString("0|260001"));
}

// The GUI-less main is enough because these tests create no widgets.
QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
