/*
 * Checks the EET state the till reports and how receipts are picked for a resend, against a seeded
 * till database. Each test builds a TillFixture whose callback writes eet rows through a Peek,
 * using the fixture clock as now. The checks then read the results back through the till's
 * connection or a fresh Peek on the database file. The receipt helper writes a completed row with
 * no fik when the fik is empty, so one helper covers both registered and waiting receipts.
 */
#include "base/runlock.h"
#include "db/database.h"
#include "eet/eetstate.h"
#include "tests/support/eetservice.h"
#include "tests/support/tillfixture.h"

#include <QtTest>

namespace
{

// A completed receipt; fik empty means never registered.
void receipt(Peek& p, const QString& number, qint64 total, const QString& sale, const QString& fik)
{
    // An empty fik is bound as a null QVariant, so the column holds NULL rather than an empty
    // string. The till, purpose and dates are fixed, and both tax fields are zero.
    p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, fik, "
           "zakl_dan1, dan1) values ('K1', ?, ?, 'Nocleh', '2026-12-11', '2026-12-11', ?, ?, 0, 0)",
           {total, number, sale, fik.isEmpty() ? QVariant() : QVariant(fik)});
}

// The static local builds the certificate on the first call only, so every test in the run shares
// one file.
const QString& demoCert()
{
    static const QString cert = demoCertificate();
    return cert;
}

} // namespace

class TestEetState : public QObject
{
    Q_OBJECT
  private slots:
    void figuresOfTheDay();
    void unsentTooLong_data();
    void unsentTooLong();
    void resendTakesTheOldestOnce();
    void resendWaitsForTheSendingLock();
    void resultNamesItsCode_data();
    void resultNamesItsCode();
};

// Only rows with a fik count toward today: 260001 (exactly midnight counts), 260002 and its storno
// 260003. That makes 3 receipts and 1200 + 350 − 350 = 1200. Yesterday's 999, tomorrow's 500 and
// today's unsent 700 stay out of both figures.
void TestEetState::figuresOfTheDay()
{
    // Clock of the fixture: 11 December 2026 10:00.
    TillFixture f([](Peek& p) {
        receipt(p, "260001", 1200, "2026-12-11 00:00:00", "fik-1");
        receipt(p, "260002", 350, "2026-12-11 09:59:00", "fik-2");
        receipt(p, "260003", -350, "2026-12-11 09:59:30", "fik-3"); // storno of the one before
        receipt(p, "260004", 999, "2026-12-10 23:59:59", "fik-4");  // yesterday
        receipt(p, "260005", 500, "2026-12-12 00:00:00", "fik-5");  // tomorrow (clock set back)
        receipt(p, "260006", 700, "2026-12-11 08:00:00", "");       // today, unsent
        receipt(p, "260007", 80, "2026-12-09 17:00:00", "");        // the oldest unsent
    });
    const EetFigures fig = eetFigures(f.till->db(), f.clock);
    QCOMPARE(fig.todayCount, 3);
    QCOMPARE(fig.todaySum, 1200.0);
    // The working row the till made at start (total 0, no time of sale) is no receipt.
    QCOMPARE(fig.unsent, 2);
    QCOMPARE(fig.oldestUnsentSale, QDateTime(QDate(2026, 12, 9), QTime(17, 0)));

    // With no receipts at all the figures are zero and the oldest sale is invalid, and an invalid
    // time must never be flagged.
    TillFixture empty;
    const EetFigures none = eetFigures(empty.till->db(), empty.clock);
    QCOMPARE(none.todayCount, 0);
    QCOMPARE(none.todaySum, 0.0);
    QCOMPARE(none.unsent, 0);
    QVERIFY(!none.oldestUnsentSale.isValid());
    // The leading :: reaches the free function, because the slot of the same name would otherwise
    // hide it.
    QVERIFY(!::unsentTooLong(none, empty.clock));
}

// The limit is inclusive. A sale exactly 40 h before 10:00 is flagged, but one second later is
// not.
void TestEetState::unsentTooLong_data()
{
    QTest::addColumn<QDateTime>("sale");
    QTest::addColumn<bool>("flagged");
    const QDateTime now(QDate(2026, 12, 11), QTime(10, 0));
    QTest::newRow("an hour") << now.addSecs(-3600) << false;
    QTest::newRow("a second short of 40 h") << now.addSecs(-40 * 3600 + 1) << false;
    QTest::newRow("40 h") << now.addSecs(-40 * 3600) << true;
    QTest::newRow("three days") << now.addDays(-3) << true;
}

void TestEetState::unsentTooLong()
{
    QFETCH(QDateTime, sale);
    QFETCH(bool, flagged);
    // The sale is written in the same text form the database stores, so the figures parse it back
    // to the same instant.
    TillFixture f([&](Peek& p) { receipt(p, "260001", 100, sale.toString("yyyy-MM-dd HH:mm:ss"), ""); });
    QCOMPARE(::unsentTooLong(eetFigures(f.till->db(), f.clock), f.clock), flagged);
}

// 260002 is inserted first but 260001 was sold earlier, so the first call must take 260001 by sale
// time. Each call sends one receipt. The third call finds nothing, returns false and clears the
// number.
void TestEetState::resendTakesTheOldestOnce()
{
    EetTestService service;
    TillFixture f([&](Peek& p) {
        p.exec("update eet_nast set url = ?, timeout = 3000, dic = 'CZ1212121218', certheslo = 'eet', "
               "certsoubor = ?, idprovoz = '11', idkasa = 'K1', overeni = '0', jedn_rezim = 'N'",
               {service.url(), demoCert()});
        receipt(p, "260002", 200, "2026-12-11 09:00:00", "");
        receipt(p, "260001", 100, "2026-12-11 08:00:00", "");
    });
    // Trust is set up in the fixture folder, so it can only happen after the fixture exists.
    service.trustIn(f.dir.path());
    RegistrationResult r;
    QVERIFY(resendOldestUnsent(f.till->db(), f.clock, f.dir.path(), &r));
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.number, QString("260001"));
    // A separate Peek on the database file proves the fik was stored, not just held in the result.
    Peek stored(f.dir.dbFile());
    QCOMPARE(stored.scalar("select fik from eet where uctenka_cislo = '260001'").toString(), r.fik);
    QVERIFY(stored.scalar("select fik from eet where uctenka_cislo = '260002'").isNull());
    QVERIFY(resendOldestUnsent(f.till->db(), f.clock, f.dir.path(), &r));
    QCOMPARE(r.number, QString("260002"));
    QVERIFY(r.ok());
    QVERIFY(!resendOldestUnsent(f.till->db(), f.clock, f.dir.path(), &r));
    QVERIFY(r.number.isEmpty());

    // A receipt the service cannot take: the failure is the result, not an exception.
    TillFixture down([](Peek& p) {
        p.exec(
            "update eet_nast set url = 'http://127.0.0.1:9/eet/services/EETServiceSOAP/v3', timeout = 2000");
        receipt(p, "260009", 100, "2026-12-11 08:00:00", "");
    });
    // The call returns true because a receipt was attempted; the failure is reported only through
    // r.ok() and r.error.
    QVERIFY(resendOldestUnsent(down.till->db(), down.clock, down.dir.path(), &r));
    QCOMPARE(r.number, QString("260009"));
    QVERIFY(!r.ok());
    QVERIFY(!r.error.isEmpty());
}

// A RunLock taken with no wait on the folder's send lock file stands in for a concurrent sender.
// While it is held the resend returns false and dat_odesl stays NULL, so no attempt is recorded.
void TestEetState::resendWaitsForTheSendingLock()
{
    TillFixture f([](Peek& p) { receipt(p, "260001", 100, "2026-12-11 08:00:00", ""); });
    // An invoice run of the same folder is sending: nothing is tried beside it.
    RunLock other(eetSendLockFile(f.dir.path()));
    QVERIFY(other.acquire(0));
    RegistrationResult r;
    QVERIFY(!resendOldestUnsent(f.till->db(), f.clock, f.dir.path(), &r));
    QVERIFY(Peek(f.dir.dbFile()).scalar("select dat_odesl from eet where uctenka_cislo = '260001'").isNull());
}

// The status line names the code as the interface calls it: FIK under version 3, POK under EET 2.0.
void TestEetState::resultNamesItsCode_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<QString>("name");
    // A row whose stored interface version is NULL is named the same as version 3.
    QTest::newRow("v3") << QVariant(3) << "FIK";
    QTest::newRow("v4") << QVariant(4) << "POK";
    QTest::newRow("from before the interface was stored") << QVariant() << "FIK";
}

void TestEetState::resultNamesItsCode()
{
    QFETCH(QVariant, version);
    QFETCH(QString, name);
    TillFixture f([&](Peek& p) {
        receipt(p, "260001", 1200, "2026-12-11 09:00:00", "code-1");
        // The version is bound as a QVariant, so the null row writes SQL NULL into eet_verze.
        p.exec("update eet set eet_verze = ? where uctenka_cislo = '260001'", {version});
    });
    const QString id =
        db::scalar(f.till->db(), "select id from eet where uctenka_cislo = '260001'").toString();
    // The result is rebuilt from the stored row alone, without contacting any service.
    const RegistrationResult r = storedResult(f.till->db(), id);
    QVERIFY(r.ok());
    QCOMPARE(r.fik, QString("code-1"));
    QCOMPARE(r.codeName(), name);
}

QTEST_MAIN(TestEetState)
#include "tst_eetstate.moc"
