/*
 * Tests opening a stored receipt into the till, from the list (loadFromList) or the search
 * (loadFromSearch). They also cover the search's entry texts, its paging and the error-text
 * lookup. threeReceipts seeds a VAT-paying setting and numbered receipts in different sending
 * states, and idOf turns a receipt number into the row id the loaders take. After a load the tests
 * check the session id, the current record and the panel controls, which follow whether the
 * receipt was sent. searchPages is driven page by page and compared with loadSearchEntries, which
 * reads everything in one pass.
 */
#include "base/error.h"
#include "receipts/loading.h"
#include "tests/support/tillfixture.h"

#include <QtTest>

namespace
{

// Two receipts of this month: 260001 never sent, 260002 registered (PKP and FIK), and
// 260003 sent but rejected (PKP, error text).
void threeReceipts(Peek& p)
{
    // The payer setting makes the loaders show each receipt's stored rate in the VAT box.
    p.exec("update eet_nast set platce_dph = 'A'");
    p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, "
           "dat_trzby, dph) "
           "values ('K1', 100, '260001', 'Novák', 'Nocleh', '2026-12-01', '2026-12-02', '2026-12-01 "
           "10:00:00', 15)");
    p.exec(
        "insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, dat_trzby, "
        "dat_odesl, pkp, fik, dph) values ('K1', 121, '260002', 'Dvořák', 'Nocleh', '2026-12-02', "
        "'2026-12-03', "
        "'2026-12-02 10:00:00', '2026-12-02 10:00:01', 'pkp', 'fik-2', 21)");
    p.exec(
        "insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, dat_trzby, "
        "dat_odesl, pkp, chyba, dph) values ('K1', 50, '260003', 'Kříž', 'Parkování', '2026-12-03', "
        "'2026-12-03', "
        "'2026-12-03 10:00:00', '2026-12-03 10:00:01', 'pkp', 'Chyba -1', 12)");
}

// Seeds are written by number but the loaders take row ids, so tests translate with a
// bound-parameter lookup.
QString idOf(TillFixture& f, const QString& number)
{
    return f.peek().scalar("select id from eet where uctenka_cislo = ?", {number}).toString();
}

} // namespace

class TestLoading : public QObject
{
    Q_OBJECT
  private slots:
    void doubleClickNeverSentEnablesEdits();
    void doubleClickSentDisablesEdits();
    void doubleClickBadDateStopsAfterLoading();
    void searchLeavesPanelControls(); // the panel follows the loaded receipt
    void searchEntries();
    void searchPagesMatchOnePass();
    void errorMenuItem();
};

// A never-sent receipt loaded from the list becomes current with both edits enabled, though the
// test disabled them first. Its rate 15 is selected as entry 1, its number is shown, and print and
// send are enabled.
void TestLoading::doubleClickNeverSentEnablesEdits()
{
    TillFixture f(threeReceipts);
    f.till->panel.vatEnabled = false;
    f.till->panel.amountEnabled = false;
    const QString id = idOf(f, "260001");
    loadFromList(*f.till, id);
    QCOMPARE(f.till->session.aktualni_id, id);
    QCOMPARE(f.till->current.text("jmeno"), QString("Novák"));
    QVERIFY(f.till->panel.vatEnabled);
    QVERIFY(f.till->panel.amountEnabled);
    QCOMPARE(f.till->panel.vatText, QString("15"));
    QCOMPARE(f.till->panel.vatIndex, 1);
    QVERIFY(f.till->panel.numberLabelVisible);
    QCOMPARE(f.till->panel.numberLabel, QString("260001"));
    QVERIFY(f.till->panel.tiskEnabled);
    QVERIFY(f.till->panel.eetEnabled);
    // "náhled" ran: the time of sale of a never-sent receipt is stamped anew.
    QCOMPARE(f.peek().scalar("select dat_trzby from eet where id = ?", {id}).toString(),
             QString("2026-12-11 10:00:00"));
}

// A sent receipt (dat_odesl set) loads with rate and amount locked, sending disabled and its time
// of sale kept. Its rate 21 is entry 0.
void TestLoading::doubleClickSentDisablesEdits()
{
    TillFixture f(threeReceipts);
    const QString id = idOf(f, "260002");
    loadFromList(*f.till, id);
    QVERIFY(!f.till->panel.vatEnabled);
    QVERIFY(!f.till->panel.amountEnabled);
    QVERIFY(!f.till->panel.eetEnabled);
    QCOMPARE(f.till->panel.vatIndex, 0);
    QCOMPARE(f.peek().scalar("select dat_trzby from eet where id = ?", {id}).toString(),
             QString("2026-12-02 10:00:00"));
    // A rate that is no entry of the box: the text shows it, no entry is selected.
    const QString rejected = idOf(f, "260003");
    loadFromList(*f.till, rejected);
    QCOMPARE(f.till->panel.vatText, QString("12"));
}

// oddata is February 30, so loading throws. The session has already switched to the row, but the
// time of sale is still as stored, so the throw comes before the preview step stamps it.
void TestLoading::doubleClickBadDateStopsAfterLoading()
{
    TillFixture f([](Peek& p) {
        p.exec("insert into eet (celk_trzba, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby) values "
               "(10, '260009', 'x', '2026-02-30', '2026-03-01', '2026-12-01 10:00:00')");
    });
    const QString id = idOf(f, "260009");
    QVERIFY_THROWS_EXCEPTION(VornixError, loadFromList(*f.till, id));
    QCOMPARE(f.till->session.aktualni_id, id);
    QCOMPARE(f.peek().scalar("select dat_trzby from eet where id = ?", {id}).toString(),
             QString("2026-12-01 10:00:00"));
}

// The search loads the whole panel like the double-click: the number label, the rate and the
// amount edit belong to the receipt shown (a sent one: both locked), not to the one before.
void TestLoading::searchLeavesPanelControls()
{
    // The panel is preset to values another receipt would leave, so each check shows the search
    // load overwrote them.
    TillFixture f(threeReceipts);
    f.till->panel.vatIndex = 2;
    f.till->panel.vatText = "10";
    f.till->panel.amountEnabled = true;
    f.till->panel.vatEnabled = true;
    f.till->panel.numberLabel = "260001";
    const QString id = idOf(f, "260002");
    loadFromSearch(*f.till, id);
    QCOMPARE(f.till->session.aktualni_id, id);
    QCOMPARE(f.till->panel.vatIndex, 0);
    QCOMPARE(f.till->panel.vatText, QString("21"));
    QVERIFY(!f.till->panel.amountEnabled);
    QVERIFY(!f.till->panel.vatEnabled);
    QCOMPARE(f.till->panel.numberLabel, QString("260002"));
    QVERIFY(f.till->panel.numberLabelVisible);
    QCOMPARE(f.till->panel.od, QDate(2026, 12, 2));
    QCOMPARE(f.till->panel.do_, QDate(2026, 12, 3));
}

// Only receipts with dat_odesl appear, so 260001 is absent. Each entry text joins number, jmeno,
// the amount with Kč and the time of sale with commas, and the row id is kept separately.
void TestLoading::searchEntries()
{
    TillFixture f(threeReceipts);
    const auto entries = loadSearchEntries(f.db);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].text, QString("260002,Dvořák,121 Kč,2026-12-02 10:00:00"));
    QCOMPARE(entries[1].text, QString("260003,Kříž,50 Kč,2026-12-03 10:00:00"));
    QCOMPARE(QString::number(entries[0].id), idOf(f, "260002"));
    // The search SQL text spans two lines.
    QCOMPARE(searchSql().split('\n').size(), 2);
}

// Page by page the search reads the same rows, in the same order and with the same texts, as
// the one-pass read; a page boundary anywhere changes nothing.
void TestLoading::searchPagesMatchOnePass()
{
    // One more receipt with jmeno cast from raw bytes and seven numbered ones bring the sent
    // receipts to ten.
    TillFixture f([](Peek& p) {
        threeReceipts(p);
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, dat_trzby, dat_odesl) "
               "values ('K1', 70, '260004', cast(x'4bc5996d' as text), '2026-12-04 10:00:00', '2026-12-04')");
        // arg(i, 2, 10, '0') pads i to two digits, so the numbers run 260100 to 260106 and the
        // names Host 00 to Host 06.
        for (int i = 0; i < 7; ++i)
            p.exec(QString("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, dat_trzby, dat_odesl) "
                           "values ('K1', %1, '2601%2', 'Host %2', '2026-12-05 10:00:00', '2026-12-05')")
                       .arg(10 + i)
                       .arg(i, 2, 10, QChar('0')));
    });
    const auto all = loadSearchEntries(f.db);
    QCOMPARE(all.size(), 10);
    // Page sizes 1, 3, exactly 10, 11 and far above 10 put a boundary inside, at and past the end
    // of the rows.
    for (int limit : {1, 3, 10, 11, 1000}) {
        SearchPages pages = searchPages(f.db);
        QVector<SearchEntry> got;
        // after is the last id of the previous page, 0 before the first. The guard caps the loop
        // at 100 pages in case end never turns true.
        qint64 after = 0;
        for (int guard = 0; guard < 100; ++guard) {
            // With an empty needle nothing is filtered, so the pages joined must equal the
            // one-pass read entry for entry.
            SearchPage page = pages(after, limit, QString(), true);
            QVERIFY(page.entries.size() <= limit);
            got += page.entries;
            after = page.last;
            if (page.end)
                break;
        }
        QCOMPARE(got.size(), all.size());
        for (int i = 0; i < all.size(); ++i) {
            QCOMPARE(got[i].id, all[i].id);
            QCOMPARE(got[i].text, all[i].text);
        }
    }
    // With a needle the database may skip rows, but never one that matches by the search's
    // rules (upper case by the locale, anywhere or at the start).
    const auto matching = [](const QVector<SearchEntry>& rows, const QString& needle, bool parts) {
        QList<qint64> ids;
        for (const SearchEntry& e : rows) {
            const QString hay = QLocale().toUpper(e.text);
            if (parts ? hay.contains(QLocale().toUpper(needle)) : hay.startsWith(QLocale().toUpper(needle)))
                ids << e.id;
        }
        return ids;
    };
    // Needles cover upper and lower case, a number prefix, Czech letters, U+FFFD, the amount with
    // its currency, the characters % and _, and a start-only prefix that runs into the first
    // comma.
    for (const auto& [needle, parts] : QList<std::pair<QString, bool>>{{"HOST 0", true},
                                                                       {"host 0", true},
                                                                       {"2601", false},
                                                                       {"KŘ", true},
                                                                       {"K\uFFFDm", true},
                                                                       {"121 kč", true},
                                                                       {"%", true},
                                                                       {"_", true},
                                                                       {"0,", false}}) {
        SearchPages pages = searchPages(f.db);
        QVector<SearchEntry> got;
        qint64 after = 0;
        for (int guard = 0; guard < 100; ++guard) {
            // Pages of 2 make each needle take several calls, so a filtered page boundary is
            // crossed too.
            SearchPage page = pages(after, 2, needle, parts);
            got += page.entries;
            after = page.last;
            if (page.end)
                break;
        }
        QCOMPARE(matching(got, needle, parts), matching(all, needle, parts));
    }
}

// hasErrorText is true only for the receipt with chyba set. A number built from quotes and an
// always-true condition matches none.
void TestLoading::errorMenuItem()
{
    TillFixture f(threeReceipts);
    QVERIFY(hasErrorText(f.db, "260003"));
    QVERIFY(!hasErrorText(f.db, "260002"));
    QVERIFY(!hasErrorText(f.db, "260001"));
    QVERIFY(!hasErrorText(f.db, "\" or 1=1 or \""));
}

QTEST_GUILESS_MAIN(TestLoading)
#include "tst_loading.moc"
