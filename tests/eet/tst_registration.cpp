/*
 * Exercises registering receipts with EET against a local test service started per test, some runs
 * with injected faults. The Registration fixture points the till's eet_nast settings at that
 * service with a demo certificate, then lets a test override columns. A typical test starts the
 * service, builds the fixture, makes the folder trust the service and adds a receipt. It then
 * sends through Odesli_eet, the EET button, resendUnsent or resendOldestUnsent and checks the
 * columns left in that eet row. Other tests cover refusals before sending, the per-receipt sender
 * claim, and the error and XML files written for a receipt.
 */
#include "base/busyindicator.h"
#include "base/error.h"
#include "eet/eetstate.h"
#include "eet/registration.h"
#include "receipts/completion.h"
#include "tests/support/certificates.h"
#include "tests/support/eetservice.h"
#include "tests/support/tillfixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>
#include <ctime>

namespace
{

// Keeps each busy-indicator call in order, so tests can compare the whole sequence, including that
// close still comes after an exception.
class RecordingBusy : public BusyIndicator
{
  public:
    void show() override { events << "show"; }
    void posun() override { events << "posun"; }
    void close() override { events << "close"; }
    QStringList events;
};

// A completed receipt of 121 Kč stamped at `sale`; returns its id.
QString addReceipt(Peek& p, const QString& number, const QString& sale, qint64 total = 121)
{
    // The default 121 Kč matches the fixed base of 100 and tax of 21. The id returned is max(id),
    // which is the new row only while ids increase and nothing else inserts meanwhile.
    p.exec(
        "insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, jmeno, oddata, dodata, dat_trzby, "
        "zakl_dan1, dan1) values ('K1', ?, ?, 'Nocleh', 'Novák', '2026-12-10', '2026-12-11', ?, 100, 21)",
        {total, number, sale});
    return p.scalar("select max(id) from eet").toString();
}

// The demo certificate, made once for the whole run.
const QString& demoCert()
{
    // Built once per process and reused by every fixture and by the settings reset in the refusal
    // test.
    static const QString cert = demoCertificate();
    return cert;
}

// The base update gives every test a working configuration. The optional more callback runs after
// it, so it can override single columns such as overeni or timeout.
struct Registration : TillFixture {
    explicit Registration(const QString& url, const std::function<void(Peek&)>& more = {})
        : TillFixture([&](Peek& p) {
              const QString cert = demoCert();
              p.exec("update eet_nast set url = ?, timeout = 3000, dic = 'CZ1212121218', certheslo = 'eet', "
                     "certsoubor = ?, idprovoz = '11', idkasa = 'K1', overeni = '0', jedn_rezim = 'N'",
                     {url, cert});
              if (more)
                  more(p);
          })
    {
    }
    // Returns the first matching row's values in the order the columns were listed; an id with no
    // row yields an empty list.
    QVariantList row(const QString& id, const QString& columns)
    {
        return peek().rows("select " + columns + " from eet where id = ?", {id}).value(0);
    }
};

// The reader is run to the end because hasError only reports problems in the part already read.
bool wellFormed(const QString& xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void registersWithFik();
    void rejectionKeepsCodes();
    void verificationMode();
    void transportFaults_data();
    void transportFaults();
    void summerAndWinterOffsets_data();
    void summerAndWinterOffsets();
    void buttonRefusesRegisteredReceipt();
    void buttonRegistersPanelReceipt();
    void componentFailureKeepsReceipt();
    void resendLoop();
    void resendStopsOnComponentFailure();
    void errorAndXmlFiles();
    void refusalBeforeSendingIsNoSending_data();
    void refusalBeforeSendingIsNoSending();
    void oneSenderPerReceipt_data();
    void oneSenderPerReceipt();
    void premisesKeptAsSent();
};

void TestRegistration::initTestCase()
{
    // Local time conversions must use the Prague zone, so sale times get +01:00 in winter and
    // +02:00 in summer. tzset makes the C library reread TZ after it changes.
    qputenv("TZ", "Europe/Prague");
    tzset();
}

// The fixture clock reads 2026-12-11 10:00:00, so dat_odesl equals it. pkpplain joins the seller
// and receipt fields with '|', adds the sale time with its offset and ends with the total to two
// decimals (121 → "121.00").
void TestRegistration::registersWithFik()
{
    EetTestService service;
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString id, other;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
        other = addReceipt(p, "260002", "2026-12-11 09:40:00");
    }
    Odesli_eet(f.db, f.clock, id);
    const auto r =
        f.row(id, "dat_odesl, uuid_zpravy, pkpplain, pkp, bkp, fik, dat_prijeti, zprava_xml, chyba");
    QCOMPARE(r[0].toString(), QString("2026-12-11 10:00:00"));
    QCOMPARE(r[1].toString().size(), 36);
    QCOMPARE(r[2].toString(), QString("CZ1212121218|11|K1|260001|2026-12-11T09:30:00+01:00|121.00"));
    QVERIFY(!r[3].toString().isEmpty());
    QVERIFY(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{8}){4}$").match(r[4].toString()).hasMatch());
    QVERIFY(QRegularExpression("^[0-9a-f-]{36}-[0-9a-f]{2}$").match(r[5].toString()).hasMatch());
    QVERIFY(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(r[6].toString()).hasMatch());
    QVERIFY(r[7].toString().contains("prvni_zaslani=\"true\""));
    QVERIFY(r[7].toString().contains("celk_trzba=\"121.00\""));
    QVERIFY(r[7].toString().contains("zakl_dan1=\"100.00\""));
    QVERIFY(wellFormed(r[7].toString()));
    QVERIFY(r[8].isNull());
    // Only its own row changed.
    QVERIFY(f.row(other, "dat_odesl").value(0).isNull());
}

void TestRegistration::rejectionKeepsCodes()
{
    // With every request answered by a temporary fault, the signing codes are still kept. There is
    // no fik and no receive time, and the service's error code lands in chyba.
    EetTestService service({"--fault", "temporary"});
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
    }
    Odesli_eet(f.db, f.clock, id);
    const auto r = f.row(id, "dat_odesl, pkp, bkp, fik, dat_prijeti, chyba, zprava_xml");
    QVERIFY(!r[0].isNull());
    QVERIFY(!r[1].toString().isEmpty());
    QVERIFY(!r[2].toString().isEmpty());
    QVERIFY(r[3].isNull());
    QVERIFY(r[4].isNull());
    QVERIFY2(r[5].toString().contains("-1"), qPrintable(r[5].toString()));
    QVERIFY(!r[6].toString().isEmpty());
}

void TestRegistration::verificationMode()
{
    EetTestService service;
    // In verification mode the message carries overeni="true" and no fik is stored even on
    // success.
    Registration f(service.url(), [](Peek& p) { p.exec("update eet_nast set overeni = '1'"); });
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
    }
    Odesli_eet(f.db, f.clock, id);
    const auto r = f.row(id, "fik, chyba, zprava_xml");
    QVERIFY(r[0].isNull());
    QVERIFY2(r[1].toString().contains("0"), qPrintable(r[1].toString()));
    QVERIFY(r[2].toString().contains("overeni=\"true\""));
}

// In the refused case no service is listening. In the timeout case the delay of 5000 ms is far
// longer than the 1000 ms timeout set below.
void TestRegistration::transportFaults_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<bool>("refused");
    QTest::newRow("timeout") << QStringList{"--delay", "5000"} << false;
    QTest::newRow("refused connection") << QStringList{} << true;
    QTest::newRow("connection dropped") << QStringList{"--fault", "drop"} << false;
    QTest::newRow("forged answer") << QStringList{"--fault", "bad-signature"} << false;
}

void TestRegistration::transportFaults()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(bool, refused);
    QString url;
    std::unique_ptr<EetTestService> service;
    if (refused) {
        // The service is started only to get a port and is destroyed at the end of this block, so
        // nothing listens at the URL.
        EetTestService gone; // a port that was just free and is closed again
        url = gone.url();
    } else {
        service = std::make_unique<EetTestService>(serviceArgs);
        url = service->url();
    }
    Registration f(url, [](Peek& p) { p.exec("update eet_nast set timeout = 1000"); });
    if (service)
        service->trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
    }
    Odesli_eet(f.db, f.clock, id);
    auto r = f.row(id, "dat_odesl, fik, chyba, pkp");
    QVERIFY(r[1].isNull());
    QVERIFY(!r[2].toString().isEmpty());
    // An attempt that reached the transport is a sending, even one whose connection was refused:
    // the overview, the search and the printout know an issued receipt by it.
    QCOMPARE(r[0].toString(), QString("2026-12-11 10:00:00"));
    QVERIFY(!r[3].toString().isEmpty());
    // The next attempt is a repeat.
    f.clock.set(QDateTime(QDate(2026, 12, 11), QTime(10, 1, 0)));
    Odesli_eet(f.db, f.clock, id);
    r = f.row(id, "dat_odesl, fik");
    QCOMPARE(r[0].toString(), QString("2026-12-11 10:01:00"));
    QVERIFY(f.row(id, "zprava_xml").value(0).toString().contains("prvni_zaslani=\"false\""));
}

// The same 10:00 wall time yields +02:00 in July and +01:00 in January under the zone set in
// initTestCase.
void TestRegistration::summerAndWinterOffsets_data()
{
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("sent");
    QTest::newRow("summer") << "2026-07-01 10:00:00"
                            << "2026-07-01T10:00:00+02:00";
    QTest::newRow("winter") << "2026-01-15 10:00:00"
                            << "2026-01-15T10:00:00+01:00";
}

void TestRegistration::summerAndWinterOffsets()
{
    QFETCH(QString, sale);
    QFETCH(QString, sent);
    EetTestService service;
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", sale);
    }
    // The send happens five seconds after the sale, so the sale time stays in the past relative to
    // the clock.
    f.clock.set(QDateTime::fromString(sale, "yyyy-MM-dd HH:mm:ss").addSecs(5));
    Odesli_eet(f.db, f.clock, id);
    const QString xml = f.row(id, "zprava_xml").value(0).toString();
    QVERIFY2(xml.contains("dat_trzby=\"" + sent + "\""), qPrintable(xml.left(2000)));
    QVERIFY(!f.row(id, "fik").value(0).isNull());
    // utcOffsetSuffix must produce exactly the last six characters of the sent time, such as
    // "+02:00".
    QCOMPARE(utcOffsetSuffix(QDateTime::fromString(sale, "yyyy-MM-dd HH:mm:ss")), sent.right(6));
}

void TestRegistration::buttonRefusesRegisteredReceipt()
{
    EetTestService service;
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
        p.exec("update eet set fik = 'fik-1', dat_odesl = '2026-12-11 09:30:01' where id = ?", {id});
    }
    // Both the session id and the opened record are set, so the button acts on this row as the
    // current receipt.
    f.till->session.aktualni_id = id;
    f.till->current.open(id);
    // An already registered receipt is refused with a prompt and its stored dat_odesl stays as it
    // was.
    QVERIFY(!eetButton(*f.till));
    QCOMPARE(f.prompt.texts(), QStringList{"Účtenka již odeslána na EET!"});
    QCOMPARE(f.row(id, "dat_odesl").value(0).toString(), QString("2026-12-11 09:30:01"));
}

void TestRegistration::buttonRegistersPanelReceipt()
{
    EetTestService service;
    Registration f(service.url());
    service.trustIn(f.dir.path());
    f.till->current.setValue("celk_trzba", 250);
    f.till->current.setValue("ucelplatby", "Nocleh \"U Lípy\"");
    // nahled turns the panel values into a numbered receipt and enables the EET button. After a
    // successful registration the panel locks amount and VAT, enables printing and shows number
    // 260001.
    QVERIFY(nahled(*f.till, "250", "Nocleh \"U Lípy\""));
    QVERIFY(f.till->panel.eetEnabled);
    const QString id = f.till->session.aktualni_id;
    QVERIFY(eetButton(*f.till));
    const auto r = f.row(id, "fik, dat_prijeti, chyba, zprava_xml");
    QVERIFY(!r[0].isNull());
    QVERIFY(r[1].toString().contains(' '));
    QVERIFY(r[2].isNull());
    QVERIFY(r[3].toString().contains("celk_trzba=\"250.00\""));
    QVERIFY(!f.till->panel.eetEnabled);
    QVERIFY(f.till->panel.tiskEnabled);
    QVERIFY(!f.till->panel.amountEnabled);
    QVERIFY(!f.till->panel.vatEnabled);
    QVERIFY(f.till->panel.numberLabelVisible);
    QCOMPARE(f.till->panel.numberLabel, QString("260001"));
}

void TestRegistration::componentFailureKeepsReceipt()
{
    EetTestService service;
    // A certificate path that does not exist makes the button throw before anything is sent.
    Registration f(service.url(),
                   [](Peek& p) { p.exec("update eet_nast set certsoubor = '/nonexistent/cert.p12'"); });
    service.trustIn(f.dir.path());
    f.till->current.setValue("celk_trzba", 250);
    QVERIFY(nahled(*f.till, "250", "Nocleh"));
    const QString id = f.till->session.aktualni_id;
    try {
        eetButton(*f.till);
        QFAIL("a missing certificate was not reported");
    } catch (const VornixError& e) {
        QVERIFY2(e.text().startsWith("Účtenku nelze odeslat na EET"), qPrintable(e.text()));
    }
    // The receipt keeps its number and total, dat_odesl stays NULL, the reason is stored in chyba
    // and the EET button is disabled.
    const auto r = f.row(id, "dat_odesl, uctenka_cislo, celk_trzba, fik, chyba");
    // Nothing left the till: the receipt stays unsent, with the reason stored.
    QVERIFY(r[0].isNull());
    QCOMPARE(r[1].toString(), QString("260001"));
    QCOMPARE(r[2].toInt(), 250);
    QVERIFY(r[3].isNull());
    QVERIFY2(r[4].toString().contains("nenalezen"), qPrintable(r[4].toString()));
    QVERIFY(!f.till->panel.eetEnabled);
}

void TestRegistration::resendLoop()
{
    // Only the first request gets the temporary fault. The first receipt is rejected, the second
    // already has a fik and is skipped with dat_odesl left NULL, and the third registers. The
    // return value and the dat_odesl count are therefore both 2.
    EetTestService service({"--fault", "temporary", "--fault-count", "1"});
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QStringList ids;
    {
        Peek p = f.peek();
        ids << addReceipt(p, "260001", "2026-12-11 09:00:00")
            << addReceipt(p, "260002", "2026-12-11 09:10:00")
            << addReceipt(p, "260003", "2026-12-11 09:20:00");
        p.exec("update eet set fik = 'done' where id = ?", {ids[1]});
    }
    RecordingBusy busy;
    QCOMPARE(resendUnsent(f.db, f.clock, busy), 2);
    QCOMPARE(busy.events, (QStringList{"show", "posun", "posun", "posun", "close"}));
    // The first one got the injected temporary error and the loop went on.
    QVERIFY(f.row(ids[0], "fik").value(0).isNull());
    QVERIFY(!f.row(ids[0], "chyba").value(0).isNull());
    QCOMPARE(f.row(ids[1], "fik").value(0).toString(), QString("done"));
    QVERIFY(f.row(ids[1], "dat_odesl").value(0).isNull());
    QVERIFY(!f.row(ids[2], "fik").value(0).isNull());
    QCOMPARE(f.peek().scalar("select count(*) from eet where dat_odesl NOTNULL").toInt(), 2);
}

void TestRegistration::resendStopsOnComponentFailure()
{
    EetTestService service;
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QStringList ids;
    {
        Peek p = f.peek();
        ids << addReceipt(p, "260001", "2026-12-11 09:00:00");
        // A receipt number the message cannot carry fails inside the till, not at the service. The
        // loop throws there and never reaches 260002, yet the busy indicator still closes.
        p.exec("update eet set uctenka_cislo = 'bad number with ~' where id = ?", {ids[0]});
        ids << addReceipt(p, "260002", "2026-12-11 09:10:00");
    }
    RecordingBusy busy;
    QVERIFY_THROWS_EXCEPTION(VornixError, resendUnsent(f.db, f.clock, busy));
    QCOMPARE(busy.events.last(), QString("close"));
    QVERIFY(f.row(ids[1], "dat_odesl").value(0).isNull());
}

void TestRegistration::errorAndXmlFiles()
{
    EetTestService service({"--fault", "temporary"});
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
    }
    // With nothing sent and no reason stored, no error file is written; the user gets a prompt and
    // the call returns an empty path.
    QVERIFY(writeErrorFile(f.db, f.prompt, f.dir.path(), QVariant(), "260001").isEmpty());
    QCOMPARE(f.prompt.texts(), QStringList{"Neodeslaná účtenka! Načtěte a opakujte EET!"});
    QVERIFY(!QFile::exists(f.dir.file("chyba.xml")));
    Odesli_eet(f.db, f.clock, id);
    {
        Peek p = f.peek();
        // Mixed \n, \r\n and \r endings are stored on purpose. The file must end every line with
        // \r\n, then add the transaction id line the service returned.
        p.exec("update eet set chyba = ? where id = ?", {QString("první\nřádek\r\ndruhý\rtřetí"), id});
    }
    const QString datOdesl = f.row(id, "dat_odesl").value(0).toString();
    const QString err = writeErrorFile(f.db, f.prompt, f.dir.path(), datOdesl, "260001");
    // The stored text line by line, then the service's name of the exchange for its support.
    const QString errText = QString::fromUtf8(fileBytes(err));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                    "první\r\nřádek\r\ndruhý\r\ntřetí\r\nIdentifikátor transakce EET "
                                    "\\(X-Global-Transaction-Id\\): vx-[0-9a-f]{16}-1\r\n"))
                 .match(errText)
                 .hasMatch(),
             qPrintable(errText));
    // The XML file puts each tag on its own \r\n-ended line without doubling any \r.
    const QString xmlFile = writeXmlFile(f.db, f.prompt, f.dir.path(), datOdesl, "260001");
    const QByteArray xml = fileBytes(xmlFile);
    QVERIFY(!xml.contains("><"));
    QVERIFY(xml.contains(">\r\n<"));
    QVERIFY(!xml.contains("\r\r"));
    QVERIFY(xml.contains("celk_trzba=\"121.00\""));
}

void TestRegistration::refusalBeforeSendingIsNoSending_data()
{
    // In settings, %1 is replaced by a certificate file made for the row's kind. reason is a
    // fragment that must appear both in the thrown text and in the stored chyba.
    QTest::addColumn<QString>("settings"); // %1: a certificate made for the row
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << "update eet_nast set certheslo = 'spatne'"
                                    << ""
                                    << "Chybné heslo";
    QTest::newRow("missing certificate") << "update eet_nast set certsoubor = '/nikde/cert.p12'"
                                         << ""
                                         << "nenalezen";
    QTest::newRow("broken certificate") << "update eet_nast set certsoubor = '%1'"
                                        << "garbage"
                                        << "PKCS#12";
    QTest::newRow("expired certificate") << "update eet_nast set certsoubor = '%1'"
                                         << "expired"
                                         << "skončila";
    QTest::newRow("certificate not valid yet") << "update eet_nast set certsoubor = '%1'"
                                               << "future"
                                               << "platí až od";
    QTest::newRow("bad DIČ") << "update eet_nast set dic = 'CZ12'"
                             << ""
                             << "DIČ";
    QTest::newRow("bad premises") << "update eet_nast set idprovoz = '0'"
                                  << ""
                                  << "id_provoz";
    QTest::newRow("empty address") << "update eet_nast set url = '', url_v3 = ''"
                                   << ""
                                   << "adres";
    QTest::newRow("v3 certificate under EET 2.0")
        << "update eet_nast set url = replace(url, '/v3', '/v4'), certsoubor = '%1'"
        << "v3"
        << "EET CA 1";
    QTest::newRow("playground certificate at the production address")
        << "update eet_nast set url = 'https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4', "
           "dic = 'CZ00000019', idprovoz = '1101', certsoubor = '%1'"
        << "playground v4"
        << "pro playground";
}

// A refusal before sending is no sending: the receipt stays unsent with its reason (which the
// error view shows), and the first message that does leave says it is the first.
void TestRegistration::refusalBeforeSendingIsNoSending()
{
    QFETCH(QString, settings);
    QFETCH(QString, cert);
    QFETCH(QString, reason);
    EetTestService service({}, true);
    Registration f(service.url());
    service.trustIn(f.dir.path());
    QString certFile = certificateOfKind(f.dir.path(), cert);
    // The v3 and EET 2.0 playground rows need published test material found through an environment
    // variable; without it they are skipped rather than failed.
    if (cert == "v3") {
        // The published test certificate of the v3 playground (EET CA 1 Playground).
        certFile =
            qEnvironmentVariable("VORNIX_SHARED_EET") + "/playground/EET_CA1_Playground-CZ1212121218.p12";
        if (qEnvironmentVariableIsEmpty("VORNIX_SHARED_EET") || !QFile::exists(certFile))
            QSKIP("the shared EET test material (VORNIX_SHARED_EET/playground) is not present");
    } else if (cert == "playground v4") {
        // The published EET 2.0 playground certificate, with its published password.
        const QString eet2 = qEnvironmentVariable("VORNIX_SHARED_EET") + "/../eet2/playground";
        certFile = eet2 + "/CA_EET-Playground-CZ00000019.p12";
        QFile password(eet2 + "/password_pokladni_cert_playground.txt");
        if (qEnvironmentVariableIsEmpty("VORNIX_SHARED_EET") || !QFile::exists(certFile) ||
            !password.open(QIODevice::ReadOnly))
            QSKIP("../shared/eet2 is absent: the published EET 2.0 playground certificate is not found");
        // The password file is trimmed so a trailing newline is not taken as part of the password.
        f.peek().exec("update eet_nast set certheslo = ?", {QString::fromUtf8(password.readAll()).trimmed()});
    }
    // arg is applied only when the settings hold the placeholder.
    f.peek().exec(settings.contains("%1") ? settings.arg(certFile) : settings);
    f.till->current.setValue("celk_trzba", 250);
    QVERIFY(nahled(*f.till, "250", "Nocleh"));
    const QString id = f.till->session.aktualni_id;
    try {
        eetButton(*f.till);
        QFAIL("the refusal was not reported");
    } catch (const VornixError& e) {
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
    // A refusal leaves no send time, no message uuid, no fik and no interface version, and the
    // service received no request at all.
    auto r = f.row(id, "dat_odesl, uuid_zpravy, chyba, fik, eet_verze");
    QVERIFY(r[0].isNull());
    QVERIFY(r[1].isNull());
    QVERIFY2(r[2].toString().contains(reason), qPrintable(r[2].toString()));
    QVERIFY(r[3].isNull());
    QVERIFY(r[4].isNull());
    QCOMPARE(service.requests(), 0);
    // The error view opens on the reason though nothing was sent.
    const QString file = writeErrorFile(f.db, f.prompt, f.dir.path(), r[0], "260001");
    QVERIFY2(!file.isEmpty(), qPrintable(f.prompt.texts().join('\n')));
    QVERIFY(QString::fromUtf8(fileBytes(file)).contains(reason));
    // The resend at close tries again and still sends nothing.
    RecordingBusy busy;
    // Closing the till tries the receipt again with the same bad settings, so it throws again and
    // still sends nothing.
    QVERIFY_THROWS_EXCEPTION(VornixError, resendUnsent(f.db, f.clock, busy));
    QVERIFY(f.row(id, "dat_odesl").value(0).isNull());
    QCOMPARE(service.requests(), 0);

    // Settings put right: the first message that leaves is the first sending.
    f.peek().exec("update eet_nast set url = ?, dic = 'CZ1212121218', certheslo = 'eet', certsoubor = ?, "
                  "idprovoz = '11'",
                  {service.url(), demoCert()});
    Odesli_eet(f.db, f.clock, id);
    r = f.row(id, "dat_odesl, fik, zprava_xml, chyba");
    QVERIFY(!r[0].isNull());
    QVERIFY(!r[1].toString().isEmpty());
    QVERIFY(r[2].toString().contains("prvni_zaslani=\"true\""));
    QVERIFY(r[3].isNull());
    QCOMPARE(service.requests(), 1);
}

void TestRegistration::oneSenderPerReceipt_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("claim");
    QTest::addColumn<bool>("sends");
    // Every sender is tried against a live claim and against one whose process has ended. Only the
    // button is also tried against a claim from another host and a claim older than the limit.
    for (const char* sender : {"button", "Odesli_eet", "resend at close", "background resend"}) {
        QTest::addRow("%s, claimed by a running sender", sender) << sender << "running" << false;
        QTest::addRow("%s, claim of an ended process", sender) << sender << "ended" << true;
    }
    QTest::newRow("button, claimed by another till") << "button"
                                                     << "elsewhere" << false;
    QTest::newRow("button, claim too old") << "button"
                                           << "old" << true;
}

// Every sender claims the receipt before it sends: one that is claimed by a live sender is left
// alone (nothing sent, nothing changed), a claim whose process ended or that is too old is taken
// over, and the claim is freed when the answer is stored.
void TestRegistration::oneSenderPerReceipt()
{
    QFETCH(QString, sender);
    QFETCH(QString, claim);
    QFETCH(bool, sends);
    EetTestService service({}, true);
    Registration f(service.url());
    service.trustIn(f.dir.path());
    const QString host = QSysInfo::machineHostName();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QString token;
    qint64 since = now;
    if (claim == "running") {
        // A claim token is host|pid|x. Using this test's own pid on this host makes the claim look
        // like a live sender.
        token = QString("%1|%2|x").arg(host).arg(QCoreApplication::applicationPid());
    } else if (claim == "ended") {
        QProcess gone;
        // The short-lived process is waited on until it finishes, so its pid names a process that
        // is no longer running.
        endWithTestProcess(gone);
        gone.start("true", QStringList());
        QVERIFY(gone.waitForStarted(10000));
        token = QString("%1|%2|x").arg(host).arg(gone.processId());
        QVERIFY(gone.waitForFinished(10000));
    } else if (claim == "elsewhere") {
        // A claim from a different host cannot be checked for liveness, so it is respected.
        token = "jina-pokladna|4242|x";
    } else if (claim == "old") {
        token = QString("%1|%2|x").arg(host).arg(QCoreApplication::applicationPid());
        // Backdating the claim 60 s past sendClaimSeconds makes it too old, so it is taken over
        // even though the pid is alive.
        since = now - sendClaimSeconds - 60;
    }
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
        p.exec("update eet set odesila = ?, odesila_od = ? where id = ?", {token, since, id});
    }
    QString refusal;
    try {
        if (sender == "button") {
            f.till->session.aktualni_id = id;
            f.till->current.open(id);
            eetButton(*f.till);
        } else if (sender == "Odesli_eet") {
            Odesli_eet(f.db, f.clock, id);
        } else if (sender == "resend at close") {
            RecordingBusy busy;
            QCOMPARE(resendUnsent(f.db, f.clock, busy), sends ? 1 : 0);
        } else {
            RegistrationResult result;
            QVERIFY(resendOldestUnsent(f.db, f.clock, f.dir.path(), &result));
            refusal = result.error;
        }
    } catch (const VornixError& e) {
        refusal = e.text();
    }
    // A successful send clears both claim columns. A left-alone receipt keeps the foreign token
    // and stays without fik or dat_odesl.
    const auto r = f.row(id, "fik, dat_odesl, odesila, odesila_od");
    if (sends) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(service.requests(), 1);
        QVERIFY(!r[0].toString().isEmpty());
        QVERIFY(r[2].isNull());
        QVERIFY(r[3].isNull());
        return;
    }
    QCOMPARE(service.requests(), 0);
    QVERIFY(r[0].isNull());
    QVERIFY(r[1].isNull());
    QCOMPARE(r[2].toString(), token);
    // The close-time resend just skips a claimed receipt and reports through its count of 0, so
    // only the other senders give a "právě odesílá" refusal.
    if (sender != "resend at close")
        QVERIFY2(refusal.contains("právě odesílá"), qPrintable(refusal));
}

// A premises number written with leading zeros goes as a number; the facts kept with the
// receipt (shown on a reprint) are what the service got.
void TestRegistration::premisesKeptAsSent()
{
    EetTestService service;
    // The premises number '01101' must be sent as 1101. rezim, which is kept for reprints, must
    // record what was sent, so it starts with "1101|".
    Registration f(service.url(), [](Peek& p) { p.exec("update eet_nast set idprovoz = '01101'"); });
    service.trustIn(f.dir.path());
    QString id;
    {
        Peek p = f.peek();
        id = addReceipt(p, "260001", "2026-12-11 09:30:00");
    }
    Odesli_eet(f.db, f.clock, id);
    const auto r = f.row(id, "rezim, zprava_xml, fik");
    QVERIFY2(r[0].toString().startsWith("1101|"), qPrintable(r[0].toString()));
    QVERIFY(r[1].toString().contains("id_provoz=\"1101\""));
    QVERIFY(!r[2].toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
