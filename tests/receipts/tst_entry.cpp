/*
 * Tests how the till starts and resets its receipt entry. They cover how the working eet row is
 * created or reused at start, and how novaUctenka either reuses the row, clears it after a prompt
 * or inserts a new one. They also cover how itemised rozpis lines are prepared and how the VAT box
 * and buttons are set, plus the results of totalFromBreakdown and listSql. Each test builds a
 * TillFixture, optionally seeding the database through a Peek callback that runs before the till
 * reads it. The test then checks till state (session, current record, panel) and reads rows back
 * through a fresh Peek. Prompts are scripted through f.prompt.answers and recorded in
 * f.prompt.shown, so a test both picks the user's button and checks what was asked.
 */
#include "base/error.h"
#include "db/database.h"
#include "tests/support/tillfixture.h"
#include "till/till.h"

#include <QtTest>

using Lines = QList<QPair<double, double>>;

using Fixture = TillFixture;

// QtTest runs the slots in declaration order. Every test slot builds its own Fixture, so no
// database or till state passes from one test to the next.
class TestEntry : public QObject
{
    Q_OBJECT
  private slots:
    void startCreatesWorkingRow();
    void startReusesUnnumberedReceipt();
    void startTakesNewestOfTwoWorkingRows();
    void startWithoutSettingsRow();
    void nonVatPayerBoxReadsZero();
    void untouchedRowIsReused();
    void typedPayerAsksAndStornoChangesNothing();
    void smazatClearsTheSameRow();
    void completedReceiptGetsNewWorkingRow();
    void itemisedPreparesFifteenBlankLines();
    void itemisedBlanksExistingLines();
    void notItemisedLeavesRozpisAlone();
    void usualRateSelectsSecondEntry();
    void missingRegisterIdStops();
    void hostileTextsStoredExactly();
    void malformedStoredTextShowsReplacement();
    void totalFromBreakdown_data();
    void totalFromBreakdown();
    void totalFromBreakdownWithoutLines();
    void listDateBoundaries();
};

// With nothing seeded, start inserts exactly one working row. Its register id and purpose are
// filled, its amount is 0, both dates are set to the same day, jmeno is an empty string and it has
// no receipt number.
void TestEntry::startCreatesWorkingRow()
{
    Fixture f;
    Peek p = f.peek();
    const auto rows =
        p.rows("select id, idkasa, celk_trzba, ucelplatby, oddata, dodata, jmeno, uctenka_cislo from eet");
    QCOMPARE(rows.size(), 1);
    const auto& r = rows.first();
    QCOMPARE(r[1].toString(), QString("K1"));
    QCOMPARE(r[2].toInt(), 0);
    QCOMPARE(r[3].toString(), QString("Ubytování"));
    QCOMPARE(r[4].toString(), QString("2026-12-11"));
    QCOMPARE(r[5].toString(), QString("2026-12-11"));
    // isNull is checked before the value because an empty string and NULL both convert to "" with
    // toString.
    QVERIFY(!r[6].isNull());
    QCOMPARE(r[6].toString(), QString(""));
    QVERIFY(r[7].isNull());
    // The session id and the current record's query both point at the inserted row, so later edits
    // through current land in it.
    QCOMPARE(f.till->session.aktualni_id, r[0].toString());
    QCOMPARE(f.till->current.sql(), "select * from eet where id = " + r[0].toString());
    // On a fresh row only the preview button is on; print, send and register start disabled.
    QVERIFY(f.till->panel.nahledEnabled);
    QVERIFY(!f.till->panel.tiskEnabled);
    QVERIFY(!f.till->panel.eetEnabled);
    QVERIFY(!f.till->panel.registerEnabled);
    // The list range runs from the first of the month to the same day the new row's oddata and
    // dodata take.
    QCOMPARE(f.till->rangeFrom, QDate(2026, 12, 1));
    QCOMPARE(f.till->rangeTo, QDate(2026, 12, 11));
}

// A row without uctenka_cislo counts as work in progress. Start reuses row 2 instead of inserting,
// while the numbered row 1 is left alone. The reused row keeps its amount and purpose, but both of
// its dates are reset.
void TestEntry::startReusesUnnumberedReceipt()
{
    Fixture f([](Peek& p) {
        p.exec("insert into eet (idkasa, celk_trzba, ucelplatby, jmeno, oddata, dodata, uctenka_cislo, "
               "dat_trzby) "
               "values ('K1', 500, 'Nocleh', 'Novák', '2026-01-01', '2026-01-02', '260001', '2026-01-02 "
               "10:00:00')");
        p.exec("insert into eet (idkasa, celk_trzba, ucelplatby, jmeno, oddata, dodata) "
               "values ('K1', 250, 'Snídaně', 'Dvořák', '2026-11-01', '2026-11-02')");
    });
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from eet").toInt(), 2);
    const auto r = p.rows("select id, celk_trzba, ucelplatby, oddata, dodata from eet where id = 2").value(0);
    QCOMPARE(f.till->session.aktualni_id, QString("2"));
    QCOMPARE(r[1].toInt(), 250);
    QCOMPARE(r[2].toString(), QString("Snídaně"));
    QCOMPARE(r[3].toString(), QString("2026-12-11"));
    QCOMPARE(r[4].toString(), QString("2026-12-11"));
}

// Of two unnumbered rows, start takes the higher id and inserts no third row. The older row stays
// in place with its dates untouched.
void TestEntry::startTakesNewestOfTwoWorkingRows()
{
    Fixture f([](Peek& p) {
        p.exec(
            "insert into eet (idkasa, celk_trzba, jmeno, oddata, dodata) values ('K1', 0, '', '2026-01-01', "
            "'2026-01-01')");
        p.exec(
            "insert into eet (idkasa, celk_trzba, jmeno, oddata, dodata) values ('K1', 0, '', '2026-01-01', "
            "'2026-01-01')");
    });
    QCOMPARE(f.till->session.aktualni_id, QString("2"));
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from eet").toInt(), 2);
    QCOMPARE(p.scalar("select oddata from eet where id = 1").toString(), QString("2026-01-01"));
}

// With eet_nast emptied, the session falls back to defaults: no purpose, nast_uctenkova No, rate
// 21, nast_od_do Yes and no itemisation.
void TestEntry::startWithoutSettingsRow()
{
    Fixture f([](Peek& p) { p.exec("delete from eet_nast"); });
    QCOMPARE(f.till->session.nast_ucel, QString());
    QCOMPARE(f.till->session.nast_uctenkova, YesNo::No);
    QCOMPARE(f.till->session.nast_dphz, QString("21"));
    QCOMPARE(f.till->session.nast_od_do, YesNo::Yes);
    QCOMPARE(f.till->session.nast_rozpis, YesNo::No);
    // Without settings the VAT box offers only 0 and stays hidden, and no register id is set.
    QCOMPARE(f.till->panel.vatItems, QStringList{"0"});
    QCOMPARE(f.till->panel.vatText, QString("0"));
    QVERIFY(!f.till->panel.vatVisible);
    QCOMPARE(f.till->panel.registerId, QString());
}

// For a non-payer the box still lists all four rates. Index 3 is selected so the text reads 0, and
// the box is both hidden and disabled.
void TestEntry::nonVatPayerBoxReadsZero()
{
    Fixture f;
    QCOMPARE(f.till->panel.vatItems, (QStringList{"21", "15", "10", "0"}));
    QVERIFY(!f.till->panel.vatVisible);
    QVERIFY(!f.till->panel.vatEnabled);
    QCOMPARE(f.till->panel.vatIndex, 3);
    QCOMPARE(f.till->panel.vatText, QString("0"));
}

// Changing only ucelplatby does not mark the row as started. novaUctenka returns true without a
// prompt, keeps the same id and inserts nothing.
void TestEntry::untouchedRowIsReused()
{
    Fixture f;
    const QString id = f.till->session.aktualni_id;
    f.till->current.setValue("ucelplatby", "Parkování");
    QVERIFY(f.till->novaUctenka());
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.till->session.aktualni_id, id);
    // The panel is reset as at start: od back to the day, only the preview button enabled, no
    // number label.
    QCOMPARE(f.till->panel.od, QDate(2026, 12, 11));
    QVERIFY(f.till->panel.nahledEnabled);
    QVERIFY(!f.till->panel.tiskEnabled);
    QVERIFY(!f.till->panel.numberLabelVisible);
    QCOMPARE(f.peek().scalar("select count(*) from eet").toInt(), 1);
}

// A typed jmeno marks the row as in progress, so novaUctenka asks before discarding it. Storno
// makes the call return false and leaves both the record and the panel as they were.
void TestEntry::typedPayerAsksAndStornoChangesNothing()
{
    Fixture f;
    f.till->current.setValue("jmeno", "Novák");
    f.till->panel.tiskEnabled = true; // whatever the buttons were, they stay
    // Answers are 1-based indexes into the shown buttons: 1 is smazat, 2 is storno, as the buttons
    // check below confirms.
    f.prompt.answers = {2};
    QVERIFY(!f.till->novaUctenka());
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.shown[0].text, QString("Rozpracovaná účtenka! Smazat?"));
    QCOMPARE(f.prompt.shown[0].buttons, (QStringList{"smazat", "storno"}));
    QVERIFY(f.prompt.shown[0].icon == PromptIcon::Question);
    QVERIFY(f.till->panel.tiskEnabled);
    QCOMPARE(f.till->current.text("jmeno"), QString("Novák"));
}

// Answer 1 (smazat) clears the posted row in place: same id, still one row, amount 0, jmeno and
// ucelplatby NULL.
void TestEntry::smazatClearsTheSameRow()
{
    Fixture f;
    const QString id = f.till->session.aktualni_id;
    f.till->current.setValue("jmeno", "Novák");
    f.till->current.setValue("celk_trzba", 300);
    // post writes the edits to the database, so the clear is checked against stored values and not
    // a pending edit buffer.
    f.till->current.post();
    f.prompt.answers = {1};
    QVERIFY(f.till->novaUctenka());
    QCOMPARE(f.till->session.aktualni_id, id);
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from eet").toInt(), 1);
    const auto r = p.rows("select celk_trzba, jmeno, ucelplatby from eet").value(0);
    QCOMPARE(r[0].toInt(), 0);
    QVERIFY(r[1].isNull());
    QVERIFY(r[2].isNull());
}

// A row with a number and a time of sale is finished. novaUctenka inserts a second row without
// asking and makes it current, filled like the start row.
void TestEntry::completedReceiptGetsNewWorkingRow()
{
    Fixture f;
    {
        Peek p = f.peek();
        p.exec(
            "update eet set celk_trzba = 121, uctenka_cislo = '260001', dat_trzby = '2026-12-11 09:00:00'");
    }
    // refresh rereads the current row so the till sees the number and time written directly to the
    // database.
    f.till->current.refresh();
    QVERIFY(f.till->novaUctenka());
    QVERIFY(f.prompt.shown.isEmpty());
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from eet").toInt(), 2);
    const auto r =
        p.rows("select id, idkasa, ucelplatby, oddata, dodata, jmeno from eet where celk_trzba = 0").value(0);
    QCOMPARE(f.till->session.aktualni_id, r[0].toString());
    QCOMPARE(r[1].toString(), QString("K1"));
    QCOMPARE(r[2].toString(), QString("Ubytování"));
    QCOMPARE(r[3].toString(), QString("2026-12-11"));
    QCOMPARE(r[4].toString(), QString("2026-12-11"));
    QCOMPARE(r[5].toString(), QString(""));
}

// With rozpis = 'A' the breakdown is shown and the amount edit is locked. novaUctenka then leaves
// exactly 15 blank unnumbered lines, and the amount edit stays locked afterwards.
void TestEntry::itemisedPreparesFifteenBlankLines()
{
    Fixture f([](Peek& p) { p.exec("update eet_nast set rozpis = 'A'"); });
    QVERIFY(f.till->panel.breakdownVisible);
    QVERIFY(!f.till->panel.amountEnabled);
    QVERIFY(f.till->novaUctenka());
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL and polozka = '' and cena = 0 "
                      "and ks = 0 "
                      "and suma = 0")
                 .toInt(),
             15);
    QVERIFY(!f.till->panel.amountEnabled);
}

// Existing unnumbered lines are blanked, not deleted or cut down: 20 seeded lines stay 20, all
// empty. The numbered line of a finished receipt keeps its content.
void TestEntry::itemisedBlanksExistingLines()
{
    Fixture f([](Peek& p) {
        p.exec("update eet_nast set rozpis = 'A'");
        for (int i = 0; i < 20; ++i)
            p.exec("insert into rozpis (polozka, cena, ks, suma) values ('Pivo', 45, 2, 90)");
        p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('260001', 'Víno', 80, 1, "
               "80)");
    });
    QVERIFY(f.till->novaUctenka());
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL").toInt(), 20);
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL and polozka = '' and suma = 0")
                 .toInt(),
             20);
    QCOMPARE(p.scalar("select polozka from rozpis where uctenka_cislo = '260001'").toString(),
             QString("Víno"));
}

// Without itemisation novaUctenka leaves rozpis untouched and the amount edit enabled.
void TestEntry::notItemisedLeavesRozpisAlone()
{
    Fixture f(
        [](Peek& p) { p.exec("insert into rozpis (polozka, cena, ks, suma) values ('Pivo', 45, 2, 90)"); });
    QVERIFY(f.till->novaUctenka());
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from rozpis").toInt(), 1);
    QCOMPARE(p.scalar("select polozka from rozpis").toString(), QString("Pivo"));
    QVERIFY(f.till->panel.amountEnabled);
}

// For a payer with usual rate 15, start leaves index 0, and novaUctenka selects the entry matching
// dphz. The list is 21, 15, 10, 0, so 15 is index 1.
void TestEntry::usualRateSelectsSecondEntry()
{
    Fixture f([](Peek& p) { p.exec("update eet_nast set platce_dph = 'A', dphz = 15"); });
    QVERIFY(f.till->panel.vatVisible);
    QCOMPARE(f.till->panel.vatIndex, 0);
    QVERIFY(f.till->novaUctenka());
    QCOMPARE(f.till->panel.vatIndex, 1);
    QCOMPARE(f.till->panel.vatText, QString("15"));
    QVERIFY(f.till->panel.vatEnabled);
}

// The current row is finished, so novaUctenka must create a row, and without a register id it
// refuses. It shows one message, disables all three buttons and inserts nothing.
void TestEntry::missingRegisterIdStops()
{
    Fixture f;
    f.till->panel.registerId.clear();
    {
        Peek p = f.peek();
        p.exec(
            "update eet set celk_trzba = 121, uctenka_cislo = '260001', dat_trzby = '2026-12-11 09:00:00'");
    }
    f.till->current.refresh();
    QVERIFY(!f.till->novaUctenka());
    QCOMPARE(f.prompt.texts(), QStringList{"Není identifikace pokladny!"});
    QVERIFY(!f.till->panel.nahledEnabled);
    QVERIFY(!f.till->panel.tiskEnabled);
    QVERIFY(!f.till->panel.eetEnabled);
    QCOMPARE(f.peek().scalar("select count(*) from eet").toInt(), 1);
}

// Texts with quotes, backslashes, semicolons and comment markers pass through settings, row
// creation, post and refresh unchanged. eet_nast still holds its single row afterwards.
void TestEntry::hostileTextsStoredExactly()
{
    const QString hostile = "O\"Brien; drop table eet;--";
    const QString purpose = "Nocleh ' \" \\ ; -- 'x'); delete from eet_nast; --";
    Fixture f([&](Peek& p) {
        // The seed binds its values as parameters, so eet_nast holds these strings exactly before
        // the till copies them.
        p.exec("update eet_nast set ucel = ?, idkasa = ?", QVariantList{purpose, QString("K\"1")});
    });
    Peek p = f.peek();
    QCOMPARE(p.scalar("select ucelplatby from eet").toString(), purpose);
    QCOMPARE(p.scalar("select idkasa from eet").toString(), QString("K\"1"));
    f.till->current.setValue("jmeno", hostile);
    f.till->current.post();
    QCOMPARE(p.scalar("select jmeno from eet").toString(), hostile);
    // typeof must be text, not blob, since SQLite compares a blob and a text differently.
    QCOMPARE(p.scalar("select typeof(jmeno) from eet").toString(), QString("text"));
    // The column's hex equals the upper-case hex of the UTF-8 encoding, so the stored bytes match
    // byte for byte.
    QCOMPARE(p.scalar("select hex(jmeno) from eet").toString(), QString(hostile.toUtf8().toHex().toUpper()));
    QCOMPARE(p.scalar("select count(*) from eet_nast").toInt(), 1);
    f.till->current.refresh();
    QCOMPARE(f.till->current.text("jmeno"), hostile);
}

// The seeded row has no number, so start takes it as the working row and current reads it. Its
// texts are raw bytes cast to text, and per the expected strings the invalid parts come back as
// U+FFFD while the valid characters are kept.
void TestEntry::malformedStoredTextShowsReplacement()
{
    Fixture f([](Peek& p) {
        p.exec("insert into eet (idkasa, celk_trzba, jmeno, ucelplatby, oddata, dodata) values "
               "('K1', 0, cast(X'4CED7079' as text), cast(X'C5A1C5' as text), '2026-12-11', '2026-12-11')");
    });
    QCOMPARE(f.till->current.text("jmeno"), QString("L") + QChar(0xFFFD) + "py");
    QCOMPARE(f.till->current.text("ucelplatby"), QString("š") + QChar(0xFFFD));
}

// Each row gives (cena, ks) pairs and the whole total expected. The sum of cena * ks is rounded
// half away from zero: 2 * 10.25 + 0.5 = 21 gives 21, 10.5 gives 11, 10.49 gives 10, -2.5 gives
// -3, and 3 * 33.3 = 99.9 gives 100.
void TestEntry::totalFromBreakdown_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<qint64>("total");
    using L = Lines;
    QTest::newRow("2 x 10.25 + 1 x 0.5") << L{{10.25, 2}, {0.5, 1}} << qint64(21);
    QTest::newRow("half up") << L{{10.5, 1}} << qint64(11);
    QTest::newRow("below half") << L{{10.49, 1}} << qint64(10);
    QTest::newRow("negative half away") << L{{-2.5, 1}} << qint64(-3);
    QTest::newRow("blank lines count zero") << L{{0, 0}, {33.3, 3}, {0, 0}} << qint64(100);
}

// Lines are seeded unnumbered with suma 0, plus one numbered line of another receipt with cena
// 1000. The total must ignore that line. Each unnumbered line gets suma = cena * ks, while the
// numbered line's suma stays 0.
void TestEntry::totalFromBreakdown()
{
    QFETCH(Lines, lines);
    QFETCH(qint64, total);
    Fixture f([&](Peek& p) {
        p.exec("update eet_nast set rozpis = 'A'");
        for (const auto& l : lines)
            p.exec("insert into rozpis (polozka, cena, ks, suma) values ('x', ?, ?, 0)",
                   QVariantList{l.first, l.second});
        p.exec(
            "insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('260001', 'y', 1000, 1, 0)");
    });
    f.till->totalFromBreakdown();
    QCOMPARE(f.till->current.value("celk_trzba").toLongLong(), total);
    // The total is set on the current record but not posted, so the stored amount is still 0 while
    // the record stays in editing.
    QVERIFY(f.till->current.isEditing());
    Peek p = f.peek();
    QCOMPARE(p.scalar("select celk_trzba from eet").toInt(), 0); // pending, not posted
    QCOMPARE(p.scalar("select count(*) from rozpis where uctenka_cislo ISNULL and suma <> cena * ks").toInt(),
             0);
    QCOMPARE(p.scalar("select suma from rozpis where uctenka_cislo = '260001'").toDouble(), 0.0);
    // For the first row the first line's suma is 10.25 * 2 = 20.5, so suma is stored unrounded and
    // only the total is rounded.
    if (QTest::currentDataTag() == QByteArray("2 x 10.25 + 1 x 0.5")) {
        QCOMPARE(p.rows("select suma from rozpis where uctenka_cislo ISNULL order by id")
                     .value(0)
                     .value(0)
                     .toDouble(),
                 20.5);
    }
}

// With no rozpis lines seeded, totalFromBreakdown throws VornixError and the typed amount 77 stays
// in place.
void TestEntry::totalFromBreakdownWithoutLines()
{
    Fixture f;
    f.till->current.setValue("celk_trzba", 77);
    QVERIFY_THROWS_EXCEPTION(VornixError, f.till->totalFromBreakdown());
    QCOMPARE(f.till->current.value("celk_trzba").toLongLong(), qint64(77));
}

// listSql keeps rows whose dat_trzby lies from the first second of the month to the last second of
// the day, both ends inclusive. It drops zero totals and orders by number. The seeds just outside
// each end and the zero-total row fall out, leaving 260001 and 260002.
void TestEntry::listDateBoundaries()
{
    Fixture f([](Peek& p) {
        p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (10, '260002', '2026-12-11 "
               "23:59:59')");
        p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (10, '260003', '2026-12-12 "
               "00:00:00')");
        p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (10, '260001', '2026-12-01 "
               "00:00:00')");
        p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (10, '251000', '2026-11-30 "
               "23:59:59')");
        p.exec(
            "insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (0, NULL, '2026-12-05 10:00:00')");
    });
    const QString sql = f.till->listSql();
    // The SQL text spans three lines, and the exact wording of the second and third is pinned.
    QCOMPARE(sql.split('\n').size(), 3);
    QCOMPARE(sql.split('\n').at(1),
             QString("dat_trzby >= \"2026-12-01 00:00:00\" and dat_trzby <= \"2026-12-11 23:59:59\" and "));
    QCOMPARE(sql.split('\n').at(2), QString("celk_trzba <> 0 order by uctenka_cislo"));
    QStringList numbers;
    // Running the text on the fixture database checks the boundaries in effect, not only the
    // wording.
    QSqlQuery q = db::exec(f.db, sql);
    while (q.next())
        numbers << q.value("uctenka_cislo").toString();
    QCOMPARE(numbers, (QStringList{"260001", "260002"}));
}

QTEST_GUILESS_MAIN(TestEntry)
#include "tst_entry.moc"
