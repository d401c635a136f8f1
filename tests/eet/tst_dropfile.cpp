/*
 * Exercises the handling of the invoice drop file odeslat_fa.txt: reading its thirteen lines,
 * refusing bad files, settings or paths before anything is stored, registering with a local EET
 * test service, printing, and finishing rows left without a FIK. Most tests call processDropFile
 * in-process on a DropFixture, whose till records print calls instead of printing. The rest use
 * ProgramRun to start the real executable with "/jo" on a prepared folder, then inspect its
 * database, stderr and PDFs. Checks compare table dumps, the file's bytes, the service's request
 * count and the outcome's status and exit code.
 */
#include "base/busyindicator.h"
#include "base/error.h"
#include "base/regularfile.h"
#include "base/runlock.h"
#include "eet/dropfile.h"
#include "eet/registration.h"
#include "tests/support/certificates.h"
#include "tests/support/eetservice.h"
#include "tests/support/tillfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace
{

// Builds the demo certificate once, on the first call, and returns the same string afterwards;
// both fixtures write it into eet_nast.certsoubor.
const QString& demoCert()
{
    static const QString cert = demoCertificate();
    return cert;
}

// The thirteen lines of an invoice, as the other program writes them.
QStringList invoiceLines()
{
    return {"FA2026/117",
            "Šťastná Růžena",
            "Ubytování – pokoj č. 3",
            "2026-12-01 08:00:00",
            "1210",
            "",
            "1000.00",
            "210.00",
            "",
            "",
            "21",
            "1000.00",
            "210.00"};
}

// Encodes the lines by hand into single-byte text and appends eol after every line, the last one
// included. ASCII characters pass through unchanged; any other character is looked up in the table
// below and becomes '?' when absent, so a test that uses a new accented character must also add it
// to the table.
QByteArray windows1250(const QStringList& lines, const QByteArray& eol = "\r\n")
{
    // Every character used by the tests exists in Windows-1250; build the bytes by hand.
    static const QHash<QChar, char> high{
        {QChar(0x160), '\x8a'}, {QChar(0x165), '\x9d'}, {QChar(0xE1), '\xe1'},   {QChar(0x158), '\xd8'},
        {QChar(0x16F), '\xf9'}, {QChar(0x17E), '\x9e'}, {QChar(0x2013), '\x96'}, {QChar(0x10D), '\xe8'},
        {QChar(0xED), '\xed'},  {QChar(0xFD), '\xfd'},  {QChar(0x159), '\xf8'}};
    QByteArray out;
    for (const QString& l : lines) {
        for (QChar c : l)
            out += c.unicode() < 0x80 ? char(c.unicode()) : high.value(c, '?');
        out += eol;
    }
    return out;
}

// In-process fixture: a TillFixture whose setup step points eet_nast at the given service URL with
// the demo certificate and fixed taxpayer, premises and register values, and whose till records
// each print request in printed instead of printing.
struct DropFixture : TillFixture {
    // One entry per call of the till's print hook, holding the PrintMode as a number; tests
    // compare it with {"4"} to show exactly one print in that mode, or expect it empty when
    // nothing may be printed.
    QStringList printed;
    explicit DropFixture(const QString& url)
        : TillFixture([&](Peek& p) {
              p.exec("update eet_nast set url = ?, timeout = 3000, dic = 'CZ1212121218', certheslo = 'eet', "
                     "certsoubor = ?, idprovoz = '11', idkasa = 'K1'",
                     {url, demoCert()});
          })
    {
        // Turns tichy_rezim on for the session that every processDropFile call of this fixture
        // uses.
        till->session.tichy_rezim = true;
        till->tiskuct = [this](PrintMode mode) { printed << QString::number(static_cast<int>(mode)); };
    }
    // Writes the bytes as odeslat_fa.txt in the fixture's folder, replacing any earlier content; a
    // failed open makes QVERIFY return from this helper, not from the calling test.
    void write(const QByteArray& bytes)
    {
        QFile f(dir.file("odeslat_fa.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Serialises every value of every eet row, ordered by id and each followed by '|', into one
    // string; tests take it before and after a run and compare the two to show the run wrote
    // nothing to the table.
    QString dump()
    {
        QString out;
        Peek p = peek();
        for (const auto& r : p.rows("select * from eet order by id"))
            for (const auto& v : r)
                out += v.toString() + "|";
        return out;
    }
};

// A program folder for the real executable: templates, a database pointed at the service.
struct ProgramRun {
    // Temporary program folder holding the templates, the database and the drop file; start()
    // hands its path to the executable as VORNIX_HOME.
    TempProgramFolder dir;
    // Read only by start(), and only when the test's environment does not already set
    // VORNIX_DROPFILE_QUIET_MS.
    int quietMs = 50; // the silent run's quiet period; a test that races the run sets a longer one
    explicit ProgramRun(const QString& url)
    {
        // VORNIX_PROGRAM_DIR names the folder of the built executable; its *.vxr templates are
        // copied into the program folder.
        const QDir program(qEnvironmentVariable("VORNIX_PROGRAM_DIR"));
        for (const QString& f : program.entryList({"*.vxr"}))
            QFile::copy(program.filePath(f), dir.file(f));
        // makeBaselineDatabase creates the file that the block below opens under the connection
        // name e2e-prep and prepares.
        makeBaselineDatabase(dir.dbFile());
        {
            // A database the program has used before: already brought up to date.
            QSqlDatabase d = db::open(dir.dbFile(), "e2e-prep");
            db::prepare(d);
            d.close();
        }
        // removeDatabase comes after the block so the QSqlDatabase handle d has already been
        // destroyed; Qt warns and keeps the connection when a handle to it is still alive.
        QSqlDatabase::removeDatabase("e2e-prep");
        // The same settings update as in DropFixture, so in-process and executable tests register
        // against the same configuration.
        Peek p(dir.dbFile());
        p.exec("update eet_nast set url = ?, timeout = 3000, dic = 'CZ1212121218', certheslo = 'eet', "
               "certsoubor = ?, "
               "idprovoz = '11', idkasa = 'K1'",
               {url, demoCert()});
    }
    void write(const QByteArray& bytes)
    {
        QFile f(dir.file("odeslat_fa.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Starts "vornix /jo" on the folder without a display.
    void start(QProcess& p)
    {
        // Starts from the test's own environment and points VORNIX_HOME at the prepared folder, so
        // the executable works on this folder only.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORNIX_HOME", dir.path());
        // Removing the display variables and the platform override leaves the executable no
        // display to connect to.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // The run waits this long for the file to stay still (the program's default is 1 s);
        // tests that race the run set their own.
        if (!env.contains("VORNIX_DROPFILE_QUIET_MS"))
            env.insert("VORNIX_DROPFILE_QUIET_MS", QString::number(quietMs));
        p.setProcessEnvironment(env);
        endWithTestProcess(p);
        // Starts asynchronously; callers either wait through run() or keep the QProcess to race
        // it, kill it or read its stderr while it runs.
        p.start(qEnvironmentVariable("VORNIX_PROGRAM_DIR") + "/vornix", {"/jo"});
    }
    // Runs "vornix /jo" on the folder without a display; returns the exit code.
    int run(QByteArray* err = nullptr)
    {
        QProcess p;
        start(p);
        // A run still going after 60 s is killed and reported as -1; a crash is reported as -2, so
        // neither equals an exit code the tests expect.
        if (!p.waitForFinished(60000)) {
            p.kill();
            return -1;
        }
        // stderr is read only after the process has ended, so err holds everything the run wrote
        // there.
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    // A time limit of the client well above the service's answer delay.
    void patientClient()
    {
        // A 30 s client timeout, ten times the 3 s answer delay the race tests give the service,
        // so the client waits for the answer instead of giving up.
        Peek p(dir.dbFile());
        p.exec("update eet_nast set timeout = 30000");
    }
    void pointAt(const QString& url)
    {
        // Moves the folder to another service, used when the first service is replaced between
        // runs.
        Peek p(dir.dbFile());
        p.exec("update eet_nast set url = ?", {url});
    }
    // Rows of an invoice number, and whether one of them was sent.
    int rowsOf(const QString& number)
    {
        // Counts every eet row with that invoice number, sent or not; a count of 1 after a race
        // shows no run created a duplicate row.
        Peek p(dir.dbFile());
        return p.scalar("select count(*) from eet where uctenka_cislo = ?", {number}).toInt();
    }
    bool sent(const QString& number)
    {
        // dat_odesl is filled once a message has gone out, so tests poll this to know a run has
        // reached the service before they act against it.
        Peek p(dir.dbFile());
        return p.scalar("select count(*) from eet where uctenka_cislo = ? and dat_odesl NOTNULL", {number})
                   .toInt() > 0;
    }
    // Counts the PDFs in tisk, where a run without a printer writes each receipt; one per invoice
    // shows no receipt was printed twice.
    int pdfs() { return int(QDir(dir.file("tisk")).entryList({"*.pdf"}).size()); }
    QString dump()
    {
        QString out;
        Peek p(dir.dbFile());
        for (const auto& r : p.rows("select * from eet order by id"))
            for (const auto& v : r)
                out += v.toString() + "|";
        return out;
    }
};

// Exit status of a finished process (-2 for a crash).
int exitOf(QProcess& p)
{
    // Same rule as ProgramRun::run: the exit code for a normal end, -2 for a crash.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

QByteArray utf8Lines(const QStringList& lines, const QByteArray& eol = "\r\n")
{
    // Unlike windows1250, the line ends only separate lines, so the last line has none; eol is
    // read as Latin-1 bytes.
    return lines.join(QString::fromLatin1(eol)).toUtf8();
}

// Short waits for the in-process runs of the fault tables.
DropFileTiming quickTiming()
{
    // Shorter than the defaults so the tables of failing files end quickly: 2 s to get the
    // folder's lock, 100 ms of stillness for the file and 3 s in all for it to become complete.
    DropFileTiming t;
    t.lockWaitMs = 2000;
    t.quietMs = 100;
    t.completeWaitMs = 3000;
    return t;
}

// Files put aside by the invoice run (each with its reason beside it).
QStringList asideFiles(const QString& folder)
{
    // QDir::System is needed to list put-aside FIFOs, device links and dangling links, which
    // AllEntries alone leaves out, and Hidden adds names starting with a dot; sorting by name
    // places each put-aside name right before its reason file, which is the same name plus ".txt".
    return QDir(folder).entryList({"odeslat_fa.odlozeno-*"}, QDir::AllEntries | QDir::System | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

// Each private slot is one test; each *_data slot supplies the rows of the test of the same name.
class TestDropFile : public QObject
{
    Q_OBJECT
  private slots:
    // Fixes the time zone before any test runs, so local times the program converts or stores do
    // not depend on the machine's setting.
    void initTestCase() { qputenv("TZ", "Europe/Prague"); }
    void lineEndings_data();
    void lineEndings();
    void noFile();
    void registersInvoice();
    void haleruAmountsReachEet();
    void badFiles_data();
    void badFiles();
    void registeredNumberNotSentAgain();
    void workingRowSurvives();
    void silentRunRegistersAndPrints();
    void silentRunRefusesBadFile();
    void silentRunUnderEet2();
    void silentRunTrustsOnlyTheServiceCa();
    void utf8File();
    void withoutFikKeptAndResentInSameRow();
    void answerNotStoredKeepsRow();
    void printFailure();
    void busyFolderKeepsFile();
    void fileStillBeingWritten();
    void fileThatKeepsChangingIsRefused();
    void closeResendWaitsForInvoiceRun();
    void twoRunsAtOnce();
    void killWhileServiceAnswers();
    void databaseLockedWhileAnswerArrives();
    void fileReplacedDuringRun();
    void dropFileKinds_data();
    void dropFileKinds();
    void silentRunNotBlockedByFifo();
    void refusedBeforeStoring_data();
    void refusedBeforeStoring();
    void invoiceIsNotTillReceipt_data();
    void invoiceIsNotTillReceipt();
    void silentRunDatabasePaths_data();
    void silentRunDatabasePaths();
    void silentRunReadOnlyFolder();
    void buttonWhileInvoiceRunSends();
};

void TestDropFile::lineEndings_data()
{
    // The three line ends the reader must accept; the encoder writes the chosen one after every
    // line.
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestDropFile::lineEndings()
{
    QFETCH(QByteArray, eol);
    // Fourteen lines in, fourteen out: the line end after "extra" yields no empty fifteenth entry,
    // and lines past the thirteenth are returned for the caller to ignore.
    const QStringList lines = dropFileLines(windows1250(invoiceLines() + QStringList{"extra"}, eol));
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines.mid(0, 13), invoiceLines());
    // Spaces inside a line are kept, an empty line in the middle stays as an empty entry, and the
    // unterminated "b" still counts as a line.
    QCOMPARE(dropFileLines(" a \r\n\r\nb"), (QStringList{" a ", "", "b"}));
}

void TestDropFile::noFile()
{
    // Without a drop file the run ends with NoFile, exit code 0 and no prompt, whatever the
    // settings point at.
    DropFixture f("http://127.0.0.1:9/");
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::NoFile);
    QCOMPARE(o.exitCode(), 0);
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestDropFile::registersInvoice()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // A fourteenth line is added to show that lines past the thirteenth do not make the file
    // refused.
    f.write(windows1250(invoiceLines() + QStringList{"ignored line 14"}));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Done);
    QCOMPARE(o.exitCode(), 0);
    QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join('\n')));
    // A completed registration removes the drop file, and the single entry "4" shows one receipt
    // printed in that mode.
    QVERIFY(!QFile::exists(f.dir.file("odeslat_fa.txt")));
    QCOMPARE(f.printed, QStringList{"4"});
    Peek p = f.peek();
    const auto r =
        p.rows("select uctenka_cislo, jmeno, ucelplatby, dat_trzby, celk_trzba, zakl_dan1, dan1, dph, "
               "zaklad_dph, suma_dph, fik, hex(jmeno), zakl_nepodl_dph from eet where id = ?",
               {o.id})
            .value(0);
    QCOMPARE(r[0].toString(), QString("FA2026/117"));
    QCOMPARE(r[1].toString(), QString("Šťastná Růžena"));
    QCOMPARE(r[2].toString(), QString("Ubytování – pokoj č. 3"));
    QCOMPARE(r[3].toString(), QString("2026-12-11 10:00:00"));
    QCOMPARE(r[4].toInt(), 1210);
    QCOMPARE(r[5].toDouble(), 1000.0);
    QCOMPARE(r[6].toDouble(), 210.0);
    QCOMPARE(r[7].toInt(), 21);
    QCOMPARE(r[8].toDouble(), 1000.0);
    QCOMPARE(r[9].toDouble(), 210.0);
    QVERIFY(!r[10].isNull());
    // Comparing hex(jmeno) with the UTF-8 bytes of the name shows the Windows-1250 name was
    // converted and stored as UTF-8 text, not as the file's raw bytes.
    QCOMPARE(r[11].toString(), QString(QString("Šťastná Růžena").toUtf8().toHex().toUpper()));
    QVERIFY(r[12].isNull());
    // The stored message carries the invoice number as porad_cis.
    QVERIFY(p.scalar("select zprava_xml from eet where id = ?", {o.id})
                .toString()
                .contains("porad_cis=\"FA2026/117\""));
}

// Amounts with haléře reach the message exactly as the invoice gives them, on a Czech desktop
// too; the attribute the invoice leaves empty is not sent.
void TestDropFile::haleruAmountsReachEet()
{
    // The amounts are checked under a Czech locale, whose decimal separator is a comma, so any
    // formatting through the locale would show up in the stored values or in the message.
    CzechLocale czech;
    VORNIX_REQUIRE_CZECH_LOCALE(czech);
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    QStringList lines = invoiceLines();
    lines[4] = "1212";
    lines[5] = "0.55";    // zakl_nepodl_dph
    lines[6] = "1000.45"; // zakl_dan1
    lines[7] = "210.55";  // dan1
    lines[11] = "1000.45";
    lines[12] = "210.55";
    f.write(windows1250(lines));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Done);
    Peek p = f.peek();
    QCOMPARE(
        p.scalar("select printf('%.2f|%.2f|%.2f', zakl_nepodl_dph, zakl_dan1, dan1) from eet where id = ?",
                 {o.id})
            .toString(),
        QString("0.55|1000.45|210.55"));
    const QString xml = p.scalar("select zprava_xml from eet where id = ?", {o.id}).toString();
    // Takes the attributes of the Data element, with or without a namespace prefix, into capture
    // 2.
    const QRegularExpressionMatch m = QRegularExpression("<(\\w+:)?Data( [^>]*)>").match(xml);
    QVERIFY2(m.hasMatch(), qPrintable(xml));
    const QString data = m.captured(2);
    const QStringList expected{
        "dic_popl=\"CZ1212121218\"", "id_provoz=\"11\"",       "id_pokl=\"K1\"",
        "porad_cis=\"FA2026/117\"",  "celk_trzba=\"1212.00\"", "zakl_nepodl_dph=\"0.55\"",
        "zakl_dan1=\"1000.45\"",     "dan1=\"210.55\"",        "rezim=\"0\""};
    for (const QString& a : expected)
        QVERIFY2(data.contains(" " + a), qPrintable(a + " missing in " + data));
    // Only the first VAT rate is filled in the file, so no attribute of the second and third rate
    // nor the other three named ones may appear at all.
    for (const char* absent :
         {"zakl_dan2", "dan2", "zakl_dan3", "dan3", "cest_sluz", "pouzit_zboz", "cerp_zuct"})
        QVERIFY2(!data.contains(absent), absent);
    QVERIFY(!p.scalar("select fik from eet where id = ?", {o.id}).toString().isEmpty());
}

void TestDropFile::badFiles_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason");
    QStringList l = invoiceLines();
    // Twelve lines are one short of the thirteen required; the reason has only to mention 13.
    QTest::newRow("12 lines") << l.mid(0, 12) << "13";
    l = invoiceLines();
    l[4] = "1210.50";
    QTest::newRow("total not whole") << l << "řádek 5";
    l = invoiceLines();
    l[10] = "21%";
    QTest::newRow("rate not whole") << l << "řádek 11";
    l = invoiceLines();
    // A comma is refused although it is the Czech decimal separator; only a point is accepted.
    l[6] = "1000,00";
    QTest::newRow("decimal comma") << l << "řádku 7";
    l = invoiceLines();
    l[4] = "0";
    QTest::newRow("zero total") << l << "Nulová částka účtenky!";
    l = invoiceLines();
    l[2] = "";
    QTest::newRow("empty purpose") << l << "Prázdný účel platby!";
    l = invoiceLines();
    // nan, inf and an exponent are all readable as floating point numbers, and each is refused on
    // its own line.
    l[6] = "nan";
    QTest::newRow("nan") << l << "řádku 7";
    l = invoiceLines();
    l[7] = "inf";
    QTest::newRow("inf") << l << "řádku 8";
    l = invoiceLines();
    l[11] = "1e3";
    QTest::newRow("exponent") << l << "řádku 12";
    l = invoiceLines();
    l[12] = "210.005";
    QTest::newRow("three decimals") << l << "řádku 13";
    l = invoiceLines();
    l[1] = QString("Růž") + QChar(0) + "ena";
    QTest::newRow("NUL byte") << l << "řádek 2 obsahuje nulový bajt";
    l = invoiceLines();
    // Lengths one over each limit: 51 characters against the 50 that fit for a name, 101 for the
    // purpose and 22 for the number (10 + 1 + 11), each reported with its count.
    l[1] = QString(51, QChar('x'));
    QTest::newRow("name too long") << l << "řádek 2 má 51 znaků, vejde se jich 50";
    l = invoiceLines();
    l[2] = QString(101, QChar('u'));
    QTest::newRow("purpose too long") << l << "řádek 3 má 101 znaků";
    l = invoiceLines();
    l[0] = "FA2026/117-ABCDEFGHIJK";
    QTest::newRow("number too long") << l << "řádek 1 má 22 znaků";
    l = invoiceLines();
    l[0] = "";
    QTest::newRow("no number") << l << "řádek 1";
}

void TestDropFile::badFiles()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // The bytes and the dump taken before the run must be unchanged after it: a refused file stays
    // byte for byte and the eet table is untouched.
    const QByteArray bytes = windows1250(lines);
    f.write(bytes);
    const QString before = f.dump();
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Refused);
    QVERIFY(o.exitCode() != 0);
    // Exactly one prompt is shown to the operator, and its text carries the reason.
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY2(f.prompt.shown[0].text.contains(reason), qPrintable(f.prompt.shown[0].text));
    QCOMPARE(f.dump(), before);
    QCOMPARE(fileBytes(f.dir.file("odeslat_fa.txt")), bytes);
    QVERIFY(f.printed.isEmpty());
}

void TestDropFile::registeredNumberNotSentAgain()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    {
        // A registered row with the same number and a FIK of its own.
        Peek p = f.peek();
        p.exec("insert into eet (celk_trzba, uctenka_cislo, dat_trzby, fik) values (1210, 'FA2026/117', "
               "'2026-12-10 10:00:00', 'fik-1')");
    }
    f.write(windows1250(invoiceLines()));
    const QString before = f.dump();
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    // Exit code 6 tells an already registered invoice apart from a refusal; the message quotes the
    // existing FIK.
    QCOMPARE(o.status, DropFileOutcome::AlreadyRegistered);
    QCOMPARE(o.exitCode(), 6);
    QVERIFY2(o.message.contains("již zaevidována") && o.message.contains("fik-1"), qPrintable(o.message));
    QCOMPARE(f.dump(), before);
    // The invoice is registered: its file has done its work and goes.
    QVERIFY(!QFile::exists(f.dir.file("odeslat_fa.txt")));
    // The claimed name of the drop file is gone too.
    QVERIFY(!QFile::exists(claimedDropFile(f.dir.path())));
    QVERIFY(f.printed.isEmpty());
}

void TestDropFile::workingRowSurvives()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // aktualni_id is the row the operator is working on; it gets unfinished data, and the invoice
    // must go to a new row leaving this one as it was.
    const QString working = f.till->session.aktualni_id;
    {
        Peek p = f.peek();
        p.exec("update eet set jmeno = 'Obsluha píše', celk_trzba = 0, ucelplatby = 'Rozepsáno' where id = ?",
               {working});
    }
    f.write(windows1250(invoiceLines()));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Done);
    // The invoice gets a row of its own, not the working one.
    QVERIFY(o.id != working);
    const auto r =
        f.peek()
            .rows("select jmeno, ucelplatby, celk_trzba, uctenka_cislo, dat_odesl from eet where id = ?",
                  {working})
            .value(0);
    QCOMPARE(r[0].toString(), QString("Obsluha píše"));
    QCOMPARE(r[1].toString(), QString("Rozepsáno"));
    QCOMPARE(r[2].toInt(), 0);
    // No invoice number and no sending date were put on the working row.
    QVERIFY(r[3].isNull());
    QVERIFY(r[4].isNull());
}

void TestDropFile::silentRunRegistersAndPrints()
{
    EetTestService service;
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    // The real executable reads the drop file from its program folder and must exit with 0.
    r.write(windows1250(invoiceLines()));
    QByteArray err;
    QCOMPARE(r.run(&err), 0);
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
    Peek p(r.dir.dbFile());
    const auto row =
        p.rows("select jmeno, fik, dat_trzby from eet where uctenka_cislo = 'FA2026/117'").value(0);
    QCOMPARE(row.value(0).toString(), QString("Šťastná Růžena"));
    // The run's stderr is shown when no FIK came back, so a failure of the service explains
    // itself.
    QVERIFY2(!row.value(1).isNull(), err.constData());
    // Without any printer the receipt is printed into a PDF file of the program folder.
    const QStringList pdfs = QDir(r.dir.file("tisk")).entryList({"*.pdf"});
    QCOMPARE(pdfs.size(), 1);
    QProcess text;
    // pdftotext turns the PDF into UTF-8 text on stdout, where the invoice number and the first
    // eight characters of the FIK must appear.
    text.start("pdftotext", {"-enc", "UTF-8", r.dir.file("tisk/" + pdfs.first()), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains("FA2026/117"), qPrintable(printed));
    QVERIFY2(printed.contains(row.value(1).toString().left(8)), qPrintable(printed));
}

void TestDropFile::silentRunUnderEet2()
{
    EetTestService service;
    QString url = service.url();
    // Replacing the trailing /v3 of the service URL with /v4; the row must then record eet_verze
    // 4.
    url.replace(QRegularExpression("/v3$"), "/v4");
    ProgramRun r(url);
    service.trustIn(r.dir.path());
    r.write(windows1250(invoiceLines()));
    QByteArray err;
    QCOMPARE(r.run(&err), 0);
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
    Peek p(r.dir.dbFile());
    const auto row = p.rows("select fik, eet_verze, pkp, bkp, zprava_xml from eet where uctenka_cislo = "
                            "'FA2026/117'")
                         .value(0);
    const QString pok = row.value(0).toString();
    // Checks the form of the code stored in fik: 36 hex digits and hyphens, a hyphen, then two hex
    // digits; stderr is shown when it does not match.
    QVERIFY2(QRegularExpression("^[0-9a-f-]{36}-[0-9a-f]{2}$").match(pok).hasMatch(), err.constData());
    QCOMPARE(row.value(1).toInt(), 4);
    // pkp and bkp stay empty under this version, and the print carries the code after "POK:" with
    // neither of those two names.
    QVERIFY(row.value(2).isNull());
    QVERIFY(row.value(3).isNull());
    QVERIFY(row.value(4).toString().contains("porad_cis=\"FA2026/117\""));
    const QStringList pdfs = QDir(r.dir.file("tisk")).entryList({"*.pdf"});
    QCOMPARE(pdfs.size(), 1);
    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", r.dir.file("tisk/" + pdfs.first()), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains("POK:" + pok), qPrintable(printed));
    QVERIFY2(!printed.contains("PKP") && !printed.contains("BKP"), qPrintable(printed));
    // The VAT figures of the invoice stay on the trader's tax document.
    QVERIFY2(printed.contains("1 000,00") || printed.contains("1\u00a0000,00"), qPrintable(printed));
}

void TestDropFile::silentRunRefusesBadFile()
{
    EetTestService service;
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    {
        // An open working row with typed data, as an operator leaves it.
        Peek p(r.dir.dbFile());
        // Inserting the working row before the dump means the comparison after the run also shows
        // the run left this row untouched.
        p.exec("insert into eet (idkasa, celk_trzba, jmeno, ucelplatby, oddata, dodata) values "
               "('K1', 0, 'Rozepsáno', 'Nocleh', '2026-01-05', '2026-01-06')");
    }
    QStringList lines = invoiceLines();
    lines[4] = "12,50";
    const QByteArray bytes = windows1250(lines);
    r.write(bytes);
    const QString before = r.dump();
    QByteArray err;
    const int code = r.run(&err);
    // Any positive status counts as a refusal here; the reason must reach stderr, database and
    // file stay as they were, and no tisk folder is created since nothing was printed.
    QVERIFY2(code > 0, qPrintable(QString::number(code)));
    QVERIFY2(err.contains("řádek 5"), err.constData());
    QCOMPARE(r.dump(), before);
    QCOMPARE(fileBytes(r.dir.file("odeslat_fa.txt")), bytes);
    QVERIFY(!QDir(r.dir.file("tisk")).exists());
}

// Without eet-ca.pem the test service's confirmation is not trusted: the invoice is printed
// without a FIK and stays unsent for the resend, as with every other failure of the service.
void TestDropFile::silentRunTrustsOnlyTheServiceCa()
{
    EetTestService service;
    ProgramRun r(service.url());
    r.write(windows1250(invoiceLines()));
    QByteArray err;
    // Kept for the resend: exit status 4; stderr says why, once.
    QCOMPARE(r.run(&err), 4);
    // The untrusted-signature reason reaches stderr, and the no-FIK notice appears there exactly
    // once.
    QVERIFY2(QString::fromUtf8(err).contains("kterému nelze důvěřovat"), err.constData());
    QCOMPARE(err.count("nedostala FIK"), 1);
    {
        Peek p(r.dir.dbFile());
        const auto row =
            p.rows("select fik, chyba, pkp from eet where uctenka_cislo = 'FA2026/117'").value(0);
        // The row has no FIK, keeps the reason in chyba, has its pkp filled, and is the one row
        // unsentSql returns for the close-time resend.
        QVERIFY2(row.value(0).isNull(), qPrintable(row.value(0).toString()));
        QVERIFY2(row.value(1).toString().startsWith(
                     "Odpověď serveru EET je podepsána certifikátem, kterému nelze důvěřovat: "),
                 qPrintable(row.value(1).toString()));
        QVERIFY(!row.value(2).toString().isEmpty());
        QCOMPARE(p.rows(unsentSql()).size(), 1);
    }

    // The same with the service's CA in the program folder: registered.
    service.trustIn(r.dir.path());
    QStringList second = invoiceLines();
    // A new number, since FA2026/117 already has a row; err is overwritten by the second run.
    second[0] = QStringLiteral("FA2026/118");
    r.write(windows1250(second));
    QCOMPARE(r.run(&err), 0);
    Peek p(r.dir.dbFile());
    const QVariant fik = p.scalar("select fik from eet where uctenka_cislo = 'FA2026/118'");
    QVERIFY2(!fik.isNull() && !fik.toString().isEmpty(), err.constData());
}

void TestDropFile::utf8File()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // UTF-8 as a newer program writes it, and without a line end after the last line.
    f.write(utf8Lines(invoiceLines()));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Done);
    // Reading UTF-8 gives the same name and purpose as the Windows-1250 file, and suma_dph comes
    // from the last line, which has no line end.
    const auto r = f.peek().rows("select jmeno, ucelplatby, suma_dph from eet where id = ?", {o.id}).value(0);
    QCOMPARE(r.value(0).toString(), QString("Šťastná Růžena"));
    QCOMPARE(r.value(1).toString(), QString("Ubytování – pokoj č. 3"));
    QCOMPARE(r.value(2).toDouble(), 210.0);
}

void TestDropFile::withoutFikKeptAndResentInSameRow()
{
    QString id;
    {
        // This service answers with a temporary fault, so no FIK comes back.
        EetTestService refusing({"--fault", "temporary"});
        DropFixture f(refusing.url());
        refusing.trustIn(f.dir.path());
        f.write(windows1250(invoiceLines()));
        const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
        // A failure of the service gives KeptForResend, exit 4; the receipt is still printed and
        // the drop file removed.
        QCOMPARE(o.status, DropFileOutcome::KeptForResend);
        QCOMPARE(o.exitCode(), 4);
        QCOMPARE(f.printed, QStringList{"4"});
        QVERIFY(!QFile::exists(f.dir.file("odeslat_fa.txt")));
        {
            Peek p = f.peek();
            const auto r = p.rows("select fik, dat_odesl, chyba, uuid_zpravy from eet where uctenka_cislo = "
                                  "'FA2026/117'");
            // One row for the number, no FIK, a sending date, an error text and a 36-character
            // message UUID.
            QCOMPARE(r.size(), 1);
            QVERIFY(r[0][0].isNull());
            QVERIFY(!r[0][1].isNull());
            QVERIFY(!r[0][2].toString().isEmpty());
            QCOMPARE(r[0][3].toString().size(), 36);
        }

        // The caller hands the same invoice in again: the same row goes as a repeated sending.
        EetTestService service({}, true);
        // The settings now point at a service that answers normally.
        f.peek().exec("update eet_nast set url = ?", {service.url()});
        service.trustIn(f.dir.path());
        f.write(windows1250(invoiceLines()));
        const DropFileOutcome again = processDropFile(*f.till, f.dir.path(), quickTiming());
        QCOMPARE(again.status, DropFileOutcome::Done);
        // The second run sends the kept row again: same id, one request to the new service, still
        // one row for the number, and prvni_zaslani="false" in the message.
        QCOMPARE(again.id, o.id);
        QCOMPARE(service.requests(), 1);
        Peek p = f.peek();
        QCOMPARE(p.scalar("select count(*) from eet where uctenka_cislo = 'FA2026/117'").toInt(), 1);
        QVERIFY(!p.scalar("select fik from eet where id = ?", {o.id}).isNull());
        QVERIFY(p.scalar("select zprava_xml from eet where id = ?", {o.id})
                    .toString()
                    .contains("prvni_zaslani=\"false\""));
        id = o.id;
    }
    QVERIFY(!id.isEmpty());
}

void TestDropFile::answerNotStoredKeepsRow()
{
    EetTestService service({}, true);
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // The database refuses the FIK (as a full disk or a broken file would).
    f.peek().exec("create trigger vx_test_nofik before update of fik on eet when new.fik notnull "
                  "begin select raise(abort, 'disk full'); end");
    // answerStoreRetryMs is global; it is cut to 300 ms for this one run and restored before any
    // check, so a failing check cannot leave it changed for later tests.
    const int bound = answerStoreRetryMs;
    answerStoreRetryMs = 300;
    f.write(windows1250(invoiceLines()));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    answerStoreRetryMs = bound;
    QCOMPARE(o.status, DropFileOutcome::KeptForResend);
    QCOMPARE(o.exitCode(), 4);
    // The trigger aborts every update that sets a FIK, so the run got an answer (one request) but
    // could not keep it; the message names FIK and the database's error text.
    QVERIFY2(o.message.contains("FIK") && o.message.contains("disk full"), qPrintable(o.message));
    QCOMPARE(service.requests(), 1);
    {
        Peek p = f.peek();
        const auto r = p.rows("select id, fik, dat_odesl from eet where uctenka_cislo = 'FA2026/117'");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toString(), o.id);
        QVERIFY(r[0][1].isNull());
        QVERIFY(!r[0][2].isNull());
        // Dropping the trigger lets the next run store its FIK.
        p.exec("drop trigger vx_test_nofik");
    }
    // The next run sends the same row again, as a repeated sending.
    f.write(windows1250(invoiceLines()));
    const DropFileOutcome again = processDropFile(*f.till, f.dir.path(), quickTiming());
    // The kept row is sent again: same id, a second request, still one row for the number.
    QCOMPARE(again.status, DropFileOutcome::Done);
    QCOMPARE(again.id, o.id);
    QCOMPARE(service.requests(), 2);
    Peek p = f.peek();
    QCOMPARE(p.scalar("select count(*) from eet where uctenka_cislo = 'FA2026/117'").toInt(), 1);
    QVERIFY(p.scalar("select zprava_xml from eet where id = ?", {o.id})
                .toString()
                .contains("prvni_zaslani=\"false\""));
}

void TestDropFile::printFailure()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // A print hook that only counts a failure makes the run end with PrintFailed, exit 5, after
    // the FIK is stored and the drop file removed.
    f.till->tiskuct = [&](PrintMode) { ++f.till->printFailures; };
    f.write(windows1250(invoiceLines()));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::PrintFailed);
    QCOMPARE(o.exitCode(), 5);
    QVERIFY(!f.peek().scalar("select fik from eet where id = ?", {o.id}).isNull());
    QVERIFY(!QFile::exists(f.dir.file("odeslat_fa.txt")));
}

void TestDropFile::busyFolderKeepsFile()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    const QByteArray bytes = windows1250(invoiceLines());
    f.write(bytes);
    const QString before = f.dump();
    {
        // Another holder takes the folder's send lock without waiting; with lockWaitMs 0 the run
        // gives up at once with Busy, exit 7, leaving file and table untouched.
        RunLock other(eetSendLockFile(f.dir.path()));
        QVERIFY(other.acquire(0));
        DropFileTiming quick;
        quick.lockWaitMs = 0;
        const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quick);
        QCOMPARE(o.status, DropFileOutcome::Busy);
        QCOMPARE(o.exitCode(), 7);
        QCOMPARE(fileBytes(f.dir.file("odeslat_fa.txt")), bytes);
        QCOMPARE(f.dump(), before);
    }
    // Once the block ends the lock is released, and a run with default timing registers the same
    // file.
    QCOMPARE(processDropFile(*f.till, f.dir.path()).status, DropFileOutcome::Done);
}

void TestDropFile::fileStillBeingWritten()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    const QByteArray bytes = windows1250(invoiceLines());
    const QString path = f.dir.file("odeslat_fa.txt");
    // Unbuffered writing puts the first 40 bytes into the file at once, so the run first sees a
    // partial file of 40 bytes.
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(out.write(bytes.left(40)) == 40);
    // The other program writes the rest a little later, while the run already waits.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        out.write(bytes.mid(40));
        out.close();
    });
    // Default timing, not quickTiming, so the run's waiting covers the 400 ms pause; the writer is
    // joined before any check so the thread always ends and out is closed.
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path());
    writer.join();
    QCOMPARE(o.status, DropFileOutcome::Done);
    QCOMPARE(f.peek().scalar("select suma_dph from eet where id = ?", {o.id}).toDouble(), 210.0);
}

void TestDropFile::fileThatKeepsChangingIsRefused()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    const QString path = f.dir.file("odeslat_fa.txt");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The complete invoice is in the file from the start; only its ongoing growth keeps the run
    // from taking it.
    out.write(windows1250(invoiceLines()));
    std::atomic<bool> stop{false};
    // The writer adds one byte every 100 ms until stop is set, so the file never stays unchanged
    // for the 1000 ms quiet period and the 2000 ms limit runs out.
    std::thread writer([&] {
        while (!stop) {
            out.write("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    DropFileTiming t;
    t.quietMs = 1000;
    t.completeWaitMs = 2000;
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), t);
    // stop is set, the thread joined and the file closed before any check, so a failing check
    // cannot leave the thread writing.
    stop = true;
    writer.join();
    out.close();
    QCOMPARE(o.status, DropFileOutcome::Refused);
    QCOMPARE(o.exitCode(), 2);
    // The refusal says the file is not complete; the file stays and no row is made for the
    // invoice.
    QVERIFY2(o.message.contains("není úplný"), qPrintable(o.message));
    QVERIFY(QFile::exists(path));
    QCOMPARE(f.peek().scalar("select count(*) from eet where uctenka_cislo = 'FA2026/117'").toInt(), 0);
}

namespace
{
// A busy indicator whose calls do nothing, so resendUnsent can run in a test without showing
// anything.
class SilentBusy : public BusyIndicator
{
  public:
    void show() override {}
    void posun() override {}
    void close() override {}
};
} // namespace

void TestDropFile::closeResendWaitsForInvoiceRun()
{
    EetTestService service({}, true);
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // An unsent row, with no FIK and no sending date, for resendUnsent to send.
    f.peek().exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby) values "
                  "('K1', 121, '26-0007', 'Nocleh', '2026-12-10 09:00:00')");
    SilentBusy busy;
    const int wait = resendLockWaitMs;
    {
        // An invoice run of this folder is registering.
        RunLock run(eetSendLockFile(f.dir.path()));
        // With the folder's send lock held and resendLockWaitMs at 0, resendUnsent must throw
        // instead of sending: no request reaches the service and the row keeps no sending date.
        QVERIFY(run.acquire(0));
        resendLockWaitMs = 0;
        QVERIFY_THROWS_EXCEPTION(VornixError, resendUnsent(f.db, f.clock, busy, f.dir.path()));
        // The global wait is restored right after the call, so later calls and tests see its
        // earlier value.
        resendLockWaitMs = wait;
        QCOMPARE(service.requests(), 0);
        QVERIFY(f.peek().scalar("select dat_odesl from eet where uctenka_cislo = '26-0007'").isNull());
    }
    // With the lock released, the same call sends the one unsent row, returns 1 and stores its
    // FIK.
    QCOMPARE(resendUnsent(f.db, f.clock, busy, f.dir.path()), 1);
    QCOMPARE(service.requests(), 1);
    QVERIFY(!f.peek().scalar("select fik from eet where uctenka_cislo = '26-0007'").isNull());
}

void TestDropFile::twoRunsAtOnce()
{
    // The 1000 ms answer delay keeps one run busy sending while the other starts.
    EetTestService service({"--delay", "1000"}, true);
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    r.write(windows1250(invoiceLines()));
    QProcess a, b;
    // Both processes start on the same folder and drop file; between them the service gets one
    // request, the folder one row and one PDF, and both end with 0.
    r.start(a);
    r.start(b);
    QVERIFY(a.waitForFinished(90000));
    QVERIFY(b.waitForFinished(90000));
    const QByteArray err = a.readAllStandardError() + b.readAllStandardError();
    QVERIFY2(exitOf(a) == 0 && exitOf(b) == 0, err.constData());
    QCOMPARE(r.rowsOf("FA2026/117"), 1);
    QCOMPARE(service.requests(), 1);
    QCOMPARE(r.pdfs(), 1);
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
}

void TestDropFile::killWhileServiceAnswers()
{
    // This service answers long after the run is killed.
    EetTestService slow({"--delay", "60000"}, true);
    ProgramRun r(slow.url());
    slow.trustIn(r.dir.path());
    r.write(windows1250(invoiceLines()));
    {
        QProcess a;
        r.start(a);
        // Polls until the row has a sending date, so the message is out, then kills the run long
        // before the delayed answer.
        QTRY_VERIFY_WITH_TIMEOUT(r.sent("FA2026/117"), 30000);
        a.kill();
        QVERIFY(a.waitForFinished(10000));
    }
    // The file was taken; the next run finishes the invoice from its row.
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
    // A service without delay takes over; the next run has no drop file to read, yet it completes
    // the row: one request, a FIK, prvni_zaslani="false" and still one row.
    EetTestService service({}, true);
    r.pointAt(service.url());
    service.trustIn(r.dir.path());
    QByteArray err;
    QCOMPARE(r.run(&err), 0);
    QCOMPARE(r.rowsOf("FA2026/117"), 1);
    QCOMPARE(service.requests(), 1);
    Peek p(r.dir.dbFile());
    const auto row = p.rows("select fik, zprava_xml from eet where uctenka_cislo = 'FA2026/117'").value(0);
    QVERIFY2(!row.value(0).isNull(), err.constData());
    QVERIFY(row.value(1).toString().contains("prvni_zaslani=\"false\""));
    // Nothing is left for the close-time resend, and no taken file either.
    QCOMPARE(
        p.scalar("select count(*) from (" + unsentSql() + ") where uctenka_cislo = 'FA2026/117'").toInt(), 0);
    QVERIFY(!QFile::exists(claimedDropFile(r.dir.path())));
    // One PDF in all for the invoice.
    QCOMPARE(r.pdfs(), 1);
}

void TestDropFile::databaseLockedWhileAnswerArrives()
{
    // The 3 s delay, against the 30 s client timeout set below, leaves a window in which the
    // answer arrives while the test holds the database.
    EetTestService service({"--delay", "3000"}, true);
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    r.patientClient();
    r.write(windows1250(invoiceLines()));
    QProcess a;
    r.start(a);
    QTRY_VERIFY_WITH_TIMEOUT(r.sent("FA2026/117"), 30000);
    QByteArray err;
    {
        // Another program holds the database while the answer comes.
        Peek lock(r.dir.dbFile());
        QSqlQuery q(lock.db());
        // begin exclusive keeps every other connection from writing, so the run cannot store the
        // answer until the rollback below.
        QVERIFY(q.exec("begin exclusive"));
        // stderr is read on each poll and appended to err, since each read drains what was there;
        // the run must report that it is storing again, without a second request to the service.
        QTRY_VERIFY_WITH_TIMEOUT((err += a.readAllStandardError()).contains("ukládá se znovu"), 60000);
        QCOMPARE(service.requests(), 1);
        // Rolling back releases the database; the run then stores its FIK and ends with 0, still
        // after one request.
        QVERIFY(q.exec("rollback"));
    }
    QVERIFY(a.waitForFinished(90000));
    err += a.readAllStandardError();
    QVERIFY2(exitOf(a) == 0, err.constData());
    QCOMPARE(r.rowsOf("FA2026/117"), 1);
    QCOMPARE(service.requests(), 1);
    Peek p(r.dir.dbFile());
    QVERIFY(!p.scalar("select fik from eet where uctenka_cislo = 'FA2026/117'").isNull());
}

void TestDropFile::fileReplacedDuringRun()
{
    EetTestService service({"--delay", "3000"}, true);
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    r.patientClient();
    r.write(windows1250(invoiceLines()));
    QProcess a;
    r.start(a);
    QTRY_VERIFY_WITH_TIMEOUT(r.sent("FA2026/117"), 30000);
    // The drop file is already gone from its name while the run waits for the answer, so the other
    // program can write the next one under the same name.
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
    // The other program leaves the next invoice while the first is being registered.
    QStringList next = invoiceLines();
    next[0] = "FA2026/118";
    const QByteArray bytes = windows1250(next);
    r.write(bytes);
    QVERIFY(a.waitForFinished(90000));
    QVERIFY2(exitOf(a) == 0, a.readAllStandardError().constData());
    // The new file is left byte for byte and its invoice has no row yet; the next run registers
    // it, making two requests in all.
    QCOMPARE(fileBytes(r.dir.file("odeslat_fa.txt")), bytes);
    QCOMPARE(r.rowsOf("FA2026/117"), 1);
    QCOMPARE(r.rowsOf("FA2026/118"), 0);
    QCOMPARE(r.run(), 0);
    QCOMPARE(r.rowsOf("FA2026/118"), 1);
    QCOMPARE(service.requests(), 2);
    QVERIFY(!QFile::exists(r.dir.file("odeslat_fa.txt")));
}

void TestDropFile::dropFileKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");     // left under the taken name by a run that was killed
    QTest::addColumn<QString>("reason"); // empty: the invoice is accepted
    QTest::newRow("FIFO") << "fifo" << false << "pojmenovaná roura (FIFO)";
    QTest::newRow("FIFO left taken") << "fifo" << true << "pojmenovaná roura (FIFO)";
    QTest::newRow("link to /dev/zero") << "zero" << false << "zařízení";
    QTest::newRow("link to /dev/zero left taken") << "zero" << true << "zařízení";
    QTest::newRow("directory") << "directory" << false << "složka";
    QTest::newRow("link to nothing") << "dangling" << false << "odkaz na neexistující soubor";
    // 300 MB is 300 * 1024 * 1024 = 314572800 bytes against the limit of 65536, and the next row's
    // 65537 is one byte over that limit.
    QTest::newRow("300 MB file") << "huge" << false << "má 314572800 bajtů, nejvýše se přijímá 65536";
    QTest::newRow("64 kB and one byte") << "justover" << false << "má 65537 bajtů";
    // An empty reason marks kinds that must be accepted: a link to a real invoice and a file of
    // exactly the limit.
    QTest::newRow("link to an invoice") << "link" << false << "";
    QTest::newRow("64 kB invoice") << "justunder" << false << "";
}

// Whatever another program (or an attacker) leaves under the drop file's name, the run ends
// at once with a clear reason, reads nothing unbounded, stores nothing, and puts the thing
// aside so the next invoice goes through.
void TestDropFile::dropFileKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    QFETCH(QString, reason);
    EetTestService service({}, true);
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // A row marked taken puts the thing under the claimed name, as a killed run would leave it,
    // instead of under odeslat_fa.txt.
    const QString target = taken ? claimedDropFile(f.dir.path()) : f.dir.file("odeslat_fa.txt");
    QByteArray invoice = windows1250(invoiceLines());
    if (kind == "fifo") {
        // A FIFO opened for reading blocks while no writer has it open, which the time check below
        // would catch.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", target));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(target));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(f.dir.file("nikde.txt"), target));
    } else if (kind == "huge") {
        // A valid invoice is written first, then the file is stretched to 300 MB.
        QFile big(target);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(invoice) == invoice.size());
        QVERIFY(big.resize(300 * 1024 * 1024)); // sparse: no disk is used
    } else if (kind == "justover" || kind == "justunder") {
        // Lines after the thirteenth are ignored; only the size differs.
        invoice += QByteArray(dropFileMaxBytes - invoice.size() + (kind == "justover" ? 1 : 0), 'x');
        f.write(invoice);
    } else if (kind == "link") {
        QFile real(f.dir.file("faktura.txt"));
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write(invoice);
        real.close();
        // The drop file is a symbolic link to a regular file holding the invoice, and it is
        // accepted.
        QVERIFY(QFile::link(f.dir.file("faktura.txt"), target));
    }
    const QString before = f.dump();
    QElapsedTimer clock;
    clock.start();
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    // Every kind must end within 10 s; reading /dev/zero or a FIFO without bound would overrun
    // this.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    if (reason.isEmpty()) {
        QCOMPARE(o.status, DropFileOutcome::Done);
        QCOMPARE(service.requests(), 1);
        // An accepted thing no longer stands under its name, and nothing is put aside.
        QVERIFY(!nameTaken(target));
        QVERIFY(asideFiles(f.dir.path()).isEmpty());
        return;
    }
    QCOMPARE(o.status, DropFileOutcome::Refused);
    QCOMPARE(o.exitCode(), 2);
    QVERIFY2(o.message.contains(reason), qPrintable(o.message));
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.dump(), before);
    // A refusal sends nothing, stores nothing and prompts the operator once.
    QCOMPARE(service.requests(), 0);
    // Put aside under a name of its own, with the reason beside it.
    QVERIFY(!nameTaken(target));
    QVERIFY(!nameTaken(claimedDropFile(f.dir.path())));
    const QStringList aside = asideFiles(f.dir.path());
    // Two entries: the thing under its put-aside name and, sorted right after it, that name plus
    // ".txt" holding the reason; the message names the first.
    QCOMPARE(aside.size(), 2);
    QVERIFY2(aside[1] == aside[0] + ".txt", qPrintable(aside.join(", ")));
    QVERIFY2(o.message.contains(aside[0]), qPrintable(o.message));
    QVERIFY(QString::fromUtf8(fileBytes(f.dir.file(aside[1]))).contains(reason));

    // The folder is not blocked: the next invoice goes through.
    f.write(windows1250(invoiceLines()));
    // With the name free again the next invoice is Done, and it is the service's first request.
    const DropFileOutcome next = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(next.status, DropFileOutcome::Done);
    QCOMPARE(service.requests(), 1);
}

// A FIFO as the drop file does not hold "vornix /jo": it ends with status 2 and the next run
// registers the next invoice.
void TestDropFile::silentRunNotBlockedByFifo()
{
    EetTestService service;
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    // A FIFO stands in the drop file's place before the executable starts.
    QCOMPARE(::mkfifo(QFile::encodeName(r.dir.file("odeslat_fa.txt")).constData(), 0600), 0);
    // Like run() but with a 15 s limit; a run still blocked then is killed, waited for and
    // reported as -1.
    const auto runBounded = [&](QByteArray* err) {
        QProcess p;
        r.start(p);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        *err = p.readAllStandardError();
        return exitOf(p);
    };
    QByteArray err;
    QCOMPARE(runBounded(&err), 2);
    QVERIFY2(err.contains("FIFO"), err.constData());
    // Each message once on stderr.
    QCOMPARE(err.count("pojmenovaná roura"), 1);
    // After the refusal, an ordinary invoice written under the same name is registered by the next
    // run.
    r.write(windows1250(invoiceLines()));
    QCOMPARE(runBounded(&err), 0);
    QCOMPARE(r.rowsOf("FA2026/117"), 1);
}

void TestDropFile::refusedBeforeStoring_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("settings"); // an update of eet_nast; %1 is a certificate made for the row
    QTest::addColumn<QString>("cert");     // expired, future, garbage or empty
    QTest::addColumn<QString>("reason");
    const QStringList good = invoiceLines();
    QStringList l = good;
    // Characters the number may not hold, one of them accented, are refused with the attribute's
    // name porad_cis.
    l[0] = "F1C14@Ř";
    QTest::newRow("number with @ and Ř") << l << ""
                                         << ""
                                         << "porad_cis";
    l = good;
    l[0] = "FA 2026+117";
    QTest::newRow("number with +") << l << ""
                                   << ""
                                   << "porad_cis";
    l = good;
    // Totals of 100 000 000 in either sign are refused on celk_trzba, and a VAT base of that size
    // on zakl_dan1.
    l[4] = "100000000";
    QTest::newRow("total 100 000 000") << l << ""
                                       << ""
                                       << "celk_trzba";
    l = good;
    l[4] = "-100000000";
    QTest::newRow("total -100 000 000") << l << ""
                                        << ""
                                        << "celk_trzba";
    l = good;
    l[6] = "100000000.00";
    QTest::newRow("VAT base 100 000 000") << l << ""
                                          << ""
                                          << "zakl_dan1";
    // From here on the invoice is good and one setting is broken; the update runs on eet_nast
    // before the file is written.
    QTest::newRow("wrong password") << good << "update eet_nast set certheslo = 'spatne'"
                                    << ""
                                    << "Chybné heslo";
    QTest::newRow("missing certificate") << good << "update eet_nast set certsoubor = '/nikde/cert.p12'"
                                         << ""
                                         << "nenalezen";
    QTest::newRow("no certificate") << good << "update eet_nast set certsoubor = ''"
                                    << ""
                                    << "Není zadán soubor certifikátu";
    // %1 is replaced by the file certificateOfKind makes for the cert column: garbage, expired or
    // not yet valid.
    QTest::newRow("broken certificate") << good << "update eet_nast set certsoubor = '%1'"
                                        << "garbage"
                                        << "PKCS#12";
    QTest::newRow("expired certificate") << good << "update eet_nast set certsoubor = '%1'"
                                         << "expired"
                                         << "skončila";
    QTest::newRow("certificate not valid yet") << good << "update eet_nast set certsoubor = '%1'"
                                               << "future"
                                               << "platí až od";
    QTest::newRow("bad DIČ") << good << "update eet_nast set dic = 'CZ12'"
                             << ""
                             << "DIČ";
    QTest::newRow("bad premises") << good << "update eet_nast set idprovoz = 'x1'"
                                  << ""
                                  << "id_provoz";
    QTest::newRow("bad register") << good << "update eet_nast set idkasa = 'K@1'"
                                  << ""
                                  << "id_pokl";
    // An empty address and a plain http address are both refused before sending.
    QTest::newRow("empty address") << good << "update eet_nast set url = '', url_v3 = ''"
                                   << ""
                                   << "adres";
    QTest::newRow("plain http address") << good << "update eet_nast set url = 'http://example.com/v3'"
                                        << ""
                                        << "Nezabezpečené";
}

// What EET would certainly refuse is refused before anything is stored: the invoice keeps its
// file (status 2), the database stays as it was and nothing is sent.
void TestDropFile::refusedBeforeStoring()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, settings);
    QFETCH(QString, cert);
    QFETCH(QString, reason);
    EetTestService service({}, true);
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    // certFile is used only when settings contain %1; rows with an empty cert column have no %1.
    QString certFile = certificateOfKind(f.dir.path(), cert);
    if (!settings.isEmpty())
        f.peek().exec(settings.contains("%1") ? settings.arg(certFile) : settings);
    const QByteArray bytes = windows1250(lines);
    f.write(bytes);
    const QString before = f.dump();
    // Status 2 with the reason, table and file unchanged, no request and no print: the refusal
    // comes before any row is written.
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Refused);
    QCOMPARE(o.exitCode(), 2);
    QVERIFY2(o.message.contains(reason), qPrintable(o.message));
    QCOMPARE(f.dump(), before);
    QCOMPARE(fileBytes(f.dir.file("odeslat_fa.txt")), bytes);
    QCOMPARE(service.requests(), 0);
    QVERIFY(f.printed.isEmpty());
}

void TestDropFile::invoiceIsNotTillReceipt_data()
{
    // Whether the till's receipt with the same number already has a FIK and a sending date, or has
    // neither.
    QTest::addColumn<bool>("tillRegistered");
    QTest::newRow("till receipt with FIK") << true;
    QTest::newRow("till receipt unsent") << false;
}

// The invoice number identifies an invoice among invoices only: a till receipt of the same
// number is another sale, neither answered for the invoice nor sent in its place.
void TestDropFile::invoiceIsNotTillReceipt()
{
    QFETCH(bool, tillRegistered);
    EetTestService service({}, true);
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    QString tillId;
    {
        Peek p = f.peek();
        // A till receipt numbered 260002, with faktura left empty; both bound values are NULL when
        // it is unsent.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby, dat_odesl, fik) "
               "values ('K1', 700, '260002', 'Nocleh', '2026-12-11 09:00:00', ?, ?)",
               {tillRegistered ? QVariant("2026-12-11 09:00:01") : QVariant(),
                tillRegistered ? QVariant("fik-pokladna") : QVariant()});
        // max(id) is the row just inserted.
        tillId = p.scalar("select max(id) from eet").toString();
    }
    QStringList lines = invoiceLines();
    // The invoice gets the same number as the till receipt.
    lines[0] = "260002";
    f.write(windows1250(lines));
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(o.status, DropFileOutcome::Done);
    QCOMPARE(o.exitCode(), 0);
    // The invoice gets its own row with faktura 'A' and its own total 1210, sent in one request,
    // in both rows of the table.
    QVERIFY(o.id != tillId);
    QCOMPARE(service.requests(), 1);
    Peek p = f.peek();
    const auto invoice =
        p.rows("select celk_trzba, fik, faktura, zprava_xml from eet where id = ?", {o.id}).value(0);
    QCOMPARE(invoice.value(0).toInt(), 1210);
    QVERIFY(!invoice.value(1).toString().isEmpty());
    QCOMPARE(invoice.value(2).toString(), QString("A"));
    QVERIFY(invoice.value(3).toString().contains("celk_trzba=\"1210.00\""));
    // The till's receipt is as it was.
    const auto till =
        p.rows("select celk_trzba, fik, dat_odesl, faktura from eet where id = ?", {tillId}).value(0);
    // The till row keeps its 700, its FIK or lack of one, its sending date or lack of one, and an
    // empty faktura.
    QCOMPARE(till.value(0).toInt(), 700);
    QCOMPARE(till.value(1).toString(), tillRegistered ? QString("fik-pokladna") : QString());
    QCOMPARE(till.value(2).isNull(), !tillRegistered);
    QVERIFY(till.value(3).isNull());

    // The same invoice again is the invoice's own row: registered, not sent again.
    f.write(windows1250(lines));
    // A second run with the same file finds the invoice's own row and stops at AlreadyRegistered
    // with that id, sending nothing.
    const DropFileOutcome again = processDropFile(*f.till, f.dir.path(), quickTiming());
    QCOMPARE(again.status, DropFileOutcome::AlreadyRegistered);
    QCOMPARE(again.id, o.id);
    QCOMPARE(service.requests(), 1);
}

void TestDropFile::silentRunDatabasePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // Status 1 for a database path that is not a plain file; status 2 for an empty file, which is
    // refused before the invoice is stored.
    QTest::newRow("FIFO") << "fifo" << 1 << "pojmenovaná roura (FIFO)";
    QTest::newRow("directory") << "directory" << 1 << "složka";
    QTest::newRow("link to /dev/zero") << "zero" << 1 << "zařízení";
    QTest::newRow("link to nothing") << "dangling" << 1 << "odkaz na neexistující soubor";
    // A new database has no EET settings: the invoice is refused before it is stored.
    QTest::newRow("0-byte database") << "empty" << 2 << "nebyla uložena ani odeslána";
}

// "vornix /jo" on a database path that is not a plain file ends at once with status 1; an
// empty database file never takes the invoice on default settings.
void TestDropFile::silentRunDatabasePaths()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, reason);
    EetTestService service;
    ProgramRun r(service.url());
    service.trustIn(r.dir.path());
    const QString db = r.dir.dbFile();
    // The prepared database is removed and its path replaced by the thing under test.
    QVERIFY(QFile::remove(db));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(db).constData(), 0600), 0);
    else if (kind == "directory")
        QVERIFY(QDir().mkdir(db));
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", db));
    else if (kind == "dangling")
        QVERIFY(QFile::link(r.dir.file("nikde.db3"), db));
    else if (kind == "empty") {
        // Opening for writing creates an empty file, closed when e goes out of scope.
        QFile e(db);
        QVERIFY(e.open(QIODevice::WriteOnly));
    }
    const QByteArray bytes = windows1250(invoiceLines());
    r.write(bytes);
    QProcess p;
    r.start(p);
    // A run still going after 15 s fails the test, after being killed and waited for.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(5000);
        QFAIL("vornix /jo did not end");
    }
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(exitOf(p), status);
    QVERIFY2(QString::fromUtf8(err).contains(reason), err.constData());
    // In every case the drop file stays as it was.
    QCOMPARE(fileBytes(r.dir.file("odeslat_fa.txt")), bytes);
    if (kind == "empty")
        QCOMPARE(r.rowsOf("FA2026/117"), 0);
    // A dangling link must not lead the run to create the file it points at.
    if (kind == "dangling")
        QVERIFY(!QFile::exists(r.dir.file("nikde.db3")));
}

// A program folder the run cannot use (its lock cannot be made) is a run that did not start:
// status 1, the file stays.
void TestDropFile::silentRunReadOnlyFolder()
{
    EetTestService service;
    DropFixture f(service.url());
    service.trustIn(f.dir.path());
    const QByteArray bytes = windows1250(invoiceLines());
    f.write(bytes);
    // A folder the process may not write to leaves the lock file uncreatable; a folder in the
    // lock's place does the same for every user (root included).
    QVERIFY(QDir().mkdir(eetSendLockFile(f.dir.path())));
    const QString before = f.dump();
    const DropFileOutcome o = processDropFile(*f.till, f.dir.path(), quickTiming());
    // A lock path that cannot be created gives FolderUnusable, exit 1, with file and table
    // untouched.
    QCOMPARE(o.status, DropFileOutcome::FolderUnusable);
    QCOMPARE(o.exitCode(), 1);
    QCOMPARE(fileBytes(f.dir.file("odeslat_fa.txt")), bytes);
    QCOMPARE(f.dump(), before);
}

// The operator presses "EET" on the invoice's receipt while "vornix /jo" is sending it: the
// button leaves it to the run, the service gets one message, and the printed code is the
// stored one.
void TestDropFile::buttonWhileInvoiceRunSends()
{
    EetTestService slow({"--delay", "3000"}, true);
    ProgramRun r(slow.url());
    slow.trustIn(r.dir.path());
    r.patientClient();
    r.write(windows1250(invoiceLines()));
    QProcess run;
    r.start(run);
    // Polls until the run has sent its message; the 3 s delay keeps it waiting for the answer
    // while the operator acts.
    QTRY_VERIFY_WITH_TIMEOUT(r.sent("FA2026/117"), 15000);
    const QString id =
        Peek(r.dir.dbFile()).scalar("select id from eet where uctenka_cislo = 'FA2026/117'").toString();
    QString refusal;
    {
        // The operator side uses its own connection named "operator"; the nested blocks destroy
        // the Till and then d before removeDatabase, which Qt wants to find no live handle to the
        // connection.
        QSqlDatabase d = db::open(r.dir.dbFile(), "operator");
        {
            ScriptedPrompt prompt;
            FixedClock clock(QDateTime::currentDateTime());
            // A Till on that connection with a scripted prompt and a fixed clock, opened on the
            // invoice's row as the operator would have it on screen.
            Till till(d, prompt, clock);
            till.showSteps();
            till.session.aktualni_id = id;
            till.current.open(id);
            // eetButton must refuse with a VornixError saying the receipt is being sent; its text
            // is kept for the check after the connection is closed.
            try {
                eetButton(till);
            } catch (const VornixError& e) {
                refusal = e.text();
            }
        }
        d.close();
    }
    QSqlDatabase::removeDatabase("operator");
    QVERIFY2(refusal.contains("právě odesílá"), qPrintable(refusal));
    QVERIFY(run.waitForFinished(30000));
    const QByteArray err = run.readAllStandardError();
    QCOMPARE(exitOf(run), 0);
    // One request in all shows the button sent nothing; the stored message is the first sending,
    // odesila is empty after the run, and the PDF shows the stored FIK.
    QCOMPARE(slow.requests(), 1);
    Peek p(r.dir.dbFile());
    const auto row = p.rows("select fik, zprava_xml, odesila from eet where id = ?", {id}).value(0);
    const QString fik = row.value(0).toString();
    QVERIFY2(!fik.isEmpty(), err.constData());
    QVERIFY(row.value(1).toString().contains("prvni_zaslani=\"true\""));
    QVERIFY(row.value(2).isNull());
    const QStringList pdfs = QDir(r.dir.file("tisk")).entryList({"*.pdf"});
    QCOMPARE(pdfs.size(), 1);
    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", r.dir.file("tisk/" + pdfs.first()), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(fik), qPrintable(printed + "\n" + fik));
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(TestDropFile)
#include "tst_dropfile.moc"
