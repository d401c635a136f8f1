// The till under EET 2.0 against the local test service: registration from the panel and its
// printed receipt, a sale made while the service is down and resent at close, and a database
// that holds receipts of both interfaces.
#include "base/busyindicator.h"
#include "base/error.h"
#include "eet/eetstate.h"
#include "eet/registration.h"
#include "print/receiptprint.h"
#include "print/report.h"
#include "print/reportoutput.h"
#include "receipts/completion.h"
#include "tests/support/eetservice.h"
#include "tests/support/tillfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <ctime>

namespace
{

// Busy indicator whose show, posun and close do nothing, so resendUnsent can run in a test with no
// visible progress.
class QuietBusy : public BusyIndicator
{
  public:
    void show() override {}
    void posun() override {}
    void close() override {}
};

// Prints into a PDF file instead of a printer.
struct PdfOutput : ReportOutput {
    // Path that both print paths export every page of the report to, so whichever of them
    // tiskButton takes, the receipt lands in this one file.
    QString file;
    explicit PdfOutput(const QString& f) : file(f) {}
    QStringList printerNames() override { return {}; }
    void showInPane(Report&, double) override {}
    void detachPane() override {}
    void showWindow(Report&, double) override {}
    void printWithDialog(Report& r) override { Report::exportPdf(r.pages(), file); }
    void printDirect(Report& r) override { Report::exportPdf(r.pages(), file); }
    void design(Report&) override {}
    void nahled() override {}
};

// Runs pdftotext with "-" as the output so the text comes back on stdout, and waits up to 30
// seconds. On a timeout or a nonzero exit it returns an empty string, so the callers' contains
// checks fail instead of the test hanging.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", file, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The same local service under the other interface.
QString v4(const QString& url)
{
    // replace works in place, so the argument is copied first. Only a trailing "/v3" is swapped: a
    // URL ending ".../eet/v3" becomes ".../eet/v4", and a URL without that ending comes back
    // unchanged.
    QString u = url;
    return u.replace(QRegularExpression("/v3$"), "/v4");
}

const QString& demoCert()
{
    // A function-local static, so demoCertificate runs once per process and every caller gets a
    // reference to the same string.
    static const QString cert = demoCertificate();
    return cert;
}

// Lowercase hex in groups of 8, 4, 4, 4 and 12, followed by a two-digit hex suffix. The tests
// match it to tell a stored POK from a null or an error text.
const QRegularExpression pokPattern("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}-[0-9a-f]{2}$");

// A till whose settings point at `url`, with the receipt templates in its folder.
struct Eet2Till : TillFixture {
    // Before `more` runs, the settings row gets the URL, a 3000 ms timeout, the demo certificate
    // and the taxpayer and till data. Because `more` runs afterwards, it can override any of these
    // columns, as the down-service test does with the timeout.
    explicit Eet2Till(const QString& url, const std::function<void(Peek&)>& more = {})
        : TillFixture([&](Peek& p) {
              p.exec("update eet_nast set url = ?, timeout = 3000, dic = 'CZ1212121218', certheslo = 'eet', "
                     "certsoubor = ?, idprovoz = '11', idkasa = 'K1', overeni = '0', jedn_rezim = 'N', "
                     "uctenkova = 'A', pocet_tisku = 1",
                     {url, demoCert()});
              if (more)
                  more(p);
          })
    {
        // Copies every *.vxr template from the folder named by VORNIX_PROGRAM_DIR into the
        // fixture's folder, where the print path is expected to find them.
        const QDir program(qEnvironmentVariable("VORNIX_PROGRAM_DIR"));
        for (const QString& f : program.entryList({"*.vxr"}))
            QFile::copy(program.filePath(f), dir.file(f));
    }
    // Returns the first matching row's values in the order given by `columns`, or an empty list
    // when no eet row has that id. The column list is spliced into the SQL text, while the id is
    // bound.
    QVariantList row(const QString& id, const QString& columns)
    {
        return peek().rows("select " + columns + " from eet where id = ?", {id}).value(0);
    }
    // The operator types an amount and presses "náhled": a completed receipt in the panel.
    QString completeReceipt(int amount)
    {
        // The amount and purpose are set on the current record before nahled, so the completed
        // receipt carries them.
        till->current.setValue("celk_trzba", amount);
        till->current.setValue("ucelplatby", "Nocleh");
        // A failed nahled yields an empty id, which callers check with isEmpty before they go on.
        if (!nahled(*till, QString::number(amount), "Nocleh"))
            return QString();
        // After a successful nahled the session holds the id of the completed eet row.
        return till->session.aktualni_id;
    }
    // "tisk" into a PDF; returns what pdftotext reads from it.
    QString printed()
    {
        Report report;
        PdfOutput out(dir.file("uctenka.pdf"));
        // The old PDF is removed first, so a print that writes nothing reads as empty text rather
        // than as the previous receipt.
        QFile::remove(out.file);
        if (!tiskButton(*till, report, out))
            return QString();
        return pdfText(out.file);
    }
};

// A receipt as a till of the previous interface left it: attempted under v3, no FIK.
QString addV3Attempt(Peek& p, const QString& number)
{
    // Fills the v3-only columns (tax base, tax, pkp, bkp, and a rezim whose second field is set)
    // with eet_verze 3, a chyba, and no fik. max(id) is taken as the new row's id.
    p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, jmeno, dat_trzby, dat_odesl, "
           "zakl_dan1, dan1, pkp, bkp, chyba, eet_verze, rezim) values ('K1', 121, ?, 'Nocleh', 'Novák', "
           "'2026-12-10 09:00:00', '2026-12-10 09:00:05', 100, 21, 'OLDPKP', 'OLD-BKP', 'timeout', 3, "
           "'11|0|K1|CZ1212121218')",
           {number});
    return p.scalar("select max(id) from eet").toString();
}

// A receipt attempted under EET 2.0 without an answer.
QString addV4Attempt(Peek& p, const QString& number)
{
    // Unlike the v3 attempt, this leaves the tax, pkp and bkp columns empty, sets eet_verze 4 and
    // leaves rezim's second field empty.
    p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, jmeno, dat_trzby, dat_odesl, "
           "chyba, eet_verze, rezim) values ('K1', 242, ?, 'Nocleh', 'Novák', '2026-12-11 09:00:00', "
           "'2026-12-11 09:00:05', 'timeout', 4, '11||K1|CZ1212121218')",
           {number});
    return p.scalar("select max(id) from eet").toString();
}

} // namespace

// Each slot builds its own service and till, so no state carries over between tests.
class TestEet2 : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void panelReceiptRegisteredAndPrinted();
    void saleWhileServiceDownResentAtClose();
    void mixedDatabaseResendsEachUnderItsInterface();
    void v3ReceiptWithoutV3EndpointIsReported();
    void v3ReceiptButtonWithoutV3EndpointIsReported();
    void differingEicIsSentWithTheServicesWarning();
};

void TestEet2::initTestCase()
{
    // Fixes the process time zone for local-time conversions, so stored times such as dat_odesl
    // compare as the same text on any host.
    qputenv("TZ", "Europe/Prague");
    tzset();
    // Every printed() check depends on pdftotext, so the run stops here if it is missing.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QFAIL("pdftotext (poppler-utils) is required; scripts/install-deps.sh installs it");
}

void TestEet2::panelReceiptRegisteredAndPrinted()
{
    EetTestService service;
    Eet2Till f(v4(service.url()));
    service.trustIn(f.dir.path());
    const QString id = f.completeReceipt(250);
    QVERIFY(!id.isEmpty());
    // eetButton sends the completed receipt to the service and returns true on success.
    QVERIFY(eetButton(*f.till));

    // The indexes r[0]..r[9] below follow this column order.
    const auto r = f.row(id, "fik, eet_verze, test_odpoved, pkp, pkpplain, bkp, zprava_xml, chyba, "
                             "dat_prijeti, uctenka_cislo");
    const QString pok = r[0].toString();
    QVERIFY2(pokPattern.match(pok).hasMatch(), qPrintable(pok));
    QCOMPARE(r[1].toInt(), 4);
    QCOMPARE(r[2].toString(), QString("A")); // the local service answers like the playground
    // A v4 receipt stores none of the v3 control codes: pkp, pkpplain and bkp stay null.
    QVERIFY(r[3].isNull());
    QVERIFY(r[4].isNull());
    QVERIFY(r[5].isNull());
    const QString xml = r[6].toString();
    // The message uses the v4 namespace, has no control-code block, no rezim or zakl_dan1
    // attribute, and is marked as a first sending.
    QVERIFY2(xml.contains("http://fs.gov.cz/eet/schema/v4"), qPrintable(xml.left(1500)));
    QVERIFY(!xml.contains("KontrolniKody"));
    QVERIFY(!xml.contains("rezim="));
    QVERIFY(!xml.contains("zakl_dan1"));
    QVERIFY(xml.contains("prvni_zaslani=\"true\""));
    // A clean registration leaves chyba null and records when the answer was received.
    QVERIFY(r[7].isNull());
    QVERIFY(!r[8].isNull());
    // The service's name of the exchange stays with the receipt.
    QVERIFY2(
        QRegularExpression("^vx-[0-9a-f]{16}-[0-9]+$").match(f.row(id, "transakce")[0].toString()).hasMatch(),
        qPrintable(f.row(id, "transakce")[0].toString()));
    // The button stays off for a confirmed receipt, as it does for one with a FIK.
    QVERIFY(!f.till->panel.eetEnabled);
    QVERIFY(f.till->panel.tiskEnabled);

    // The printout shows the POK and the receipt number, and none of the PKP, BKP or mode lines.
    const QString text = f.printed();
    QVERIFY2(text.contains("POK:" + pok), qPrintable(text));
    QVERIFY2(!text.contains("PKP") && !text.contains("BKP"), qPrintable(text));
    QVERIFY2(!text.contains("rež."), qPrintable(text));
    QVERIFY2(text.contains("Účtenka " + r[9].toString()), qPrintable(text));
}

void TestEet2::saleWhileServiceDownResentAtClose()
{
    // The service is built and destroyed inside the block, so its port is closed by the time the
    // till sends.
    QString downUrl;
    {
        EetTestService gone; // a port that was just free and is closed again
        downUrl = v4(gone.url());
    }
    // The lower timeout keeps the failed attempt short.
    Eet2Till f(downUrl, [](Peek& p) { p.exec("update eet_nast set timeout = 1000"); });
    const QString id = f.completeReceipt(300);
    QVERIFY(!id.isEmpty());
    QVERIFY(eetButton(*f.till));
    // After the failed attempt there is no fik, but there is a send time, a nonempty chyba and
    // eet_verze 4.
    auto r = f.row(id, "fik, eet_verze, dat_odesl, chyba, pkp, bkp, uuid_zpravy, uctenka_cislo");
    QVERIFY(r[0].isNull());
    QCOMPARE(r[1].toInt(), 4);
    QVERIFY(!r[2].isNull());
    QVERIFY(!r[3].toString().isEmpty());
    QVERIFY(r[4].isNull());
    QVERIFY(r[5].isNull());
    // Kept so the resend can be checked for keeping the number and changing the message UUID.
    const QString firstUuid = r[6].toString();
    const QString number = r[7].toString();
    // It can be retried and printed: the receipt says the sale is registered later.
    QVERIFY(f.till->panel.eetEnabled);
    const QString text = f.printed();
    QVERIFY2(text.contains(laterLine()), qPrintable(text));
    QVERIFY2(!text.contains("PKP") && !text.contains("BKP") && !text.contains("POK:"), qPrintable(text));

    // The close-time check offers it; the service is back.
    QVERIFY(db::scalar(f.db, unsentSql()).isValid());
    EetTestService service;
    service.trustIn(f.dir.path());
    // The URL is changed in the database after the till was built, and the resend reads it from
    // there.
    db::exec(f.db, "update eet_nast set url = ?", {v4(service.url())});
    // The fixed clock makes the resend's dat_odesl exactly comparable below.
    f.clock.set(QDateTime(QDate(2026, 12, 11), QTime(10, 5, 0)));
    QuietBusy busy;
    // resendUnsent returns how many receipts it sent; here only the one failed receipt is sent.
    QCOMPARE(resendUnsent(f.db, f.clock, busy), 1);
    r = f.row(id, "fik, uctenka_cislo, zprava_xml, uuid_zpravy, dat_odesl, chyba, eet_verze");
    QVERIFY2(pokPattern.match(r[0].toString()).hasMatch(), qPrintable(r[0].toString()));
    QCOMPARE(r[1].toString(), number);
    const QString xml = r[2].toString();
    // A resend is marked as not first, and porad_cis keeps the original receipt number.
    QVERIFY2(xml.contains("prvni_zaslani=\"false\""), qPrintable(xml.left(1500)));
    QVERIFY(xml.contains("porad_cis=\"" + number + "\""));
    QVERIFY(xml.contains("http://fs.gov.cz/eet/schema/v4"));
    QVERIFY2(r[3].toString() != firstUuid, "every sending has a new message UUID");
    QCOMPARE(r[4].toString(), QString("2026-12-11 10:05:00"));
    QVERIFY(r[5].isNull());
    QCOMPARE(r[6].toInt(), 4);
    QVERIFY(!db::scalar(f.db, unsentSql()).isValid());
    QVERIFY(f.printed().contains("POK:" + r[0].toString()));
}

void TestEet2::mixedDatabaseResendsEachUnderItsInterface()
{
    EetTestService service;
    // The service answers v3 at its own URL and v4 at the rewritten one, so a single instance
    // serves both interfaces.
    const QString v3Url = service.url();
    QString oldId, newId, freshId;
    // Seeds three rows: an unanswered v3 attempt, an unanswered v4 attempt, and a completed
    // receipt with no eet_verze that was never sent.
    Eet2Till f(v4(v3Url), [&](Peek& p) {
        p.exec(
            "update eet_nast set url_v3 = ?, dic_v3 = 'CZ1212121218', idprovoz_v3 = '11', certsoubor_v3 = ?, "
            "certheslo_v3 = 'eet'",
            {v3Url, demoCert()});
        oldId = addV3Attempt(p, "260001");
        newId = addV4Attempt(p, "260002");
        // Completed, never sent: it goes under the endpoint's interface.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby) values ('K1', 50, "
               "'260003', 'Káva', '2026-12-11 09:30:00')");
        freshId = p.scalar("select max(id) from eet").toString();
    });
    service.trustIn(f.dir.path());
    QuietBusy busy;
    // All three are sent in one pass.
    QCOMPARE(resendUnsent(f.db, f.clock, busy), 3);

    // The v3 row goes out under v3 as a repeat sending with its operation id, keeps its pkp and
    // bkp, and gets test answer A.
    auto r = f.row(oldId, "fik, eet_verze, zprava_xml, pkp, bkp, test_odpoved");
    QVERIFY(!r[0].isNull());
    QCOMPARE(r[1].toInt(), 3);
    QVERIFY2(r[2].toString().contains("http://fs.mfcr.cz/eet/schema/v3"),
             qPrintable(r[2].toString().left(1500)));
    QVERIFY(r[2].toString().contains("prvni_zaslani=\"false\""));
    QVERIFY(r[2].toString().contains("porad_cis=\"260001\""));
    QVERIFY(r[2].toString().contains("id_provoz=\"11\""));
    QVERIFY(!r[3].toString().isEmpty());
    QVERIFY(!r[4].toString().isEmpty());
    QCOMPARE(r[5].toString(), QString("A"));

    r = f.row(newId, "fik, eet_verze, zprava_xml, pkp, bkp");
    QVERIFY(pokPattern.match(r[0].toString()).hasMatch());
    QCOMPARE(r[1].toInt(), 4);
    QVERIFY(r[2].toString().contains("http://fs.gov.cz/eet/schema/v4"));
    QVERIFY(r[2].toString().contains("prvni_zaslani=\"false\""));
    QVERIFY(r[3].isNull());
    QVERIFY(r[4].isNull());

    // The row that was never sent takes the endpoint's interface, v4, as a first sending.
    r = f.row(freshId, "fik, eet_verze, zprava_xml");
    QVERIFY(!r[0].isNull());
    QCOMPARE(r[1].toInt(), 4);
    QVERIFY(r[2].toString().contains("prvni_zaslani=\"true\""));

    // Each prints under its own interface.
    f.till->session.aktualni_id = oldId;
    // Both the session id and the current record are switched, so printed() prints that receipt.
    f.till->current.open(oldId);
    QString text = f.printed();
    // The v3 receipt prints FIK, BKP and the mode text; the v4 one prints only the POK.
    QVERIFY2(text.contains("FIK:") && text.contains("BKP") && text.contains("11/běž.rež."), qPrintable(text));
    f.till->session.aktualni_id = newId;
    f.till->current.open(newId);
    text = f.printed();
    QVERIFY2(text.contains("POK:") && !text.contains("BKP") && !text.contains("rež."), qPrintable(text));
}

void TestEet2::v3ReceiptWithoutV3EndpointIsReported()
{
    EetTestService service;
    QString oldId, newId;
    Eet2Till f(v4(service.url()), [&](Peek& p) {
        // An installation that never had a v3 endpoint kept none.
        p.exec("update eet_nast set url_v3 = NULL");
        oldId = addV3Attempt(p, "260001");
        newId = addV4Attempt(p, "260002");
    });
    service.trustIn(f.dir.path());
    QuietBusy busy;
    try {
        // resendUnsent throws a VornixError naming the receipt number and version 3. The v4 row is
        // still sent, as the check on newId shows.
        resendUnsent(f.db, f.clock, busy);
        QFAIL("a v3 receipt without a v3 endpoint was not reported");
    } catch (const VornixError& e) {
        QVERIFY2(e.text().contains("260001") && e.text().contains("EET verze 3"), qPrintable(e.text()));
    }
    // It stays unsent, offered again, with the reason; the other one went.
    auto r = f.row(oldId, "fik, chyba, dat_odesl, eet_verze");
    QVERIFY(r[0].isNull());
    QVERIFY2(r[1].toString().contains("EET verze 3"), qPrintable(r[1].toString()));
    // The failed v3 row keeps its original send time and version, so it is the one row still
    // offered as unsent.
    QCOMPARE(r[2].toString(), QString("2026-12-10 09:00:05"));
    QCOMPARE(r[3].toInt(), 3);
    QVERIFY(!f.row(newId, "fik").value(0).isNull());
    QCOMPARE(db::scalar(f.db, unsentSql()).toString(), oldId);
}

void TestEet2::v3ReceiptButtonWithoutV3EndpointIsReported()
{
    EetTestService service;
    QString oldId;
    Eet2Till f(v4(service.url()), [&](Peek& p) {
        p.exec("update eet_nast set url_v3 = ''");
        oldId = addV3Attempt(p, "260001");
    });
    service.trustIn(f.dir.path());
    f.till->session.aktualni_id = oldId;
    // The v3 row is opened in the panel, so eetButton acts on it and throws.
    f.till->current.open(oldId);
    try {
        eetButton(*f.till);
        QFAIL("a v3 receipt without a v3 endpoint was not reported");
    } catch (const VornixError& e) {
        QVERIFY2(e.text().contains("260001") && e.text().contains("EET verze 3"), qPrintable(e.text()));
    }
    QVERIFY(f.row(oldId, "fik").value(0).isNull());
    // The refused attempt leaves neither a fik nor a new send time.
    QCOMPARE(f.row(oldId, "dat_odesl").value(0).toString(), QString("2026-12-10 09:00:05"));
}

void TestEet2::differingEicIsSentWithTheServicesWarning()
{
    // The certificate is CZ1212121218's; the settings name another EIČ (a taxpayer whose EIČ
    // changed signs with the old certificate until the new one is issued).
    EetTestService service;
    // The settings' EIČ now differs from the certificate's.
    Eet2Till f(v4(service.url()), [](Peek& p) { p.exec("update eet_nast set dic = 'CZ00000019'"); });
    service.trustIn(f.dir.path());
    const QString id = f.completeReceipt(180);
    QVERIFY(!id.isEmpty());
    QVERIFY(eetButton(*f.till));
    const auto r = f.row(id, "fik, chyba, dat_odesl, zprava_xml, uctenka_cislo");
    // Sending still succeeds with a POK, and the stored chyba holds the service's warning instead
    // of an error.
    QVERIFY2(pokPattern.match(r[0].toString()).hasMatch(), qPrintable(r[1].toString()));
    QVERIFY2(r[1].toString().startsWith("Varování 1: "), qPrintable(r[1].toString()));
    QVERIFY(r[3].toString().contains("eic_popl=\"CZ00000019\""));
    // The operator sees the warning with the POK, and the error view opens on it.
    const RegistrationResult result = storedResult(f.db, id);
    QVERIFY(result.ok());
    QVERIFY2(result.warnings.startsWith("Varování 1: "), qPrintable(result.warnings));
    ScriptedPrompt prompt;
    // The error file is written from the row's dat_odesl and receipt number. It starts with the
    // warning and carries the service's transaction header.
    const QString file = writeErrorFile(f.db, prompt, f.dir.path(), r[2], r[4].toString());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    QVERIFY2(text.startsWith("Varování 1: "), qPrintable(text));
    QVERIFY2(text.contains("X-Global-Transaction-Id): vx-"), qPrintable(text));
}

// QTEST_MAIN supplies main(), which runs every private slot of TestEet2 in declaration order.
QTEST_MAIN(TestEet2)
#include "tst_eet2.moc"
