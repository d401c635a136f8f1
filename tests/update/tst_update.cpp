/*
 * Tests the program-update check from its parts upward: reading the FTP settings from eet.ini,
 * parsing and comparing version stamps, the log line written for an update, and runUpdateCheck
 * against a real local FTP server in passive and active mode, including server faults. It also
 * tests the interactive Aktualizaceprogr entry, driven by a scripted prompt, a fake busy indicator
 * and hooks for closing the splash, closing the program and starting the installer. Every test
 * works inside a Sandbox, so the program folder, the ftp log one folder up and any downloaded
 * installer all stay inside one temporary folder. The local version is the executable's
 * modification time, which Sandbox sets.
 */
#include "base/busyindicator.h"
#include "tests/support/localftp.h"
#include "tests/support/testsupport.h"
#include "update/aktualizace.h"
#include "update/updatecheck.h"
#include "update/updateconfig.h"
#include "update/version.h"

#include <QTcpServer>
#include <QtTest>

namespace
{

// Server paths of the version file and the installer, relative to the FTP root. The check changes
// into their folder and fetches them by bare name, as the log lines in exactLogLines show.
const char* const verFile = "quenby/eet/setupvornixnv.ver";
const char* const exeFile = "quenby/eet/setupvornixnv.exe";

// Builds a version file with CRLF endings: a title line, then a line of tab-separated fields whose
// third field is the stamp.
QByteArray versionFile(const QByteArray& stamp)
{
    return "Vornix\r\nsetupvornixnv.exe\t1.0.0.2\t" + stamp + "\tpoznamka\r\n";
}

// Splits on LF only, so a CR stays at the end of its line. The single empty element left by a
// final newline is dropped, and a missing file gives an empty list.
QStringList lines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// A program folder inside a temporary folder, so "../ftplog" stays inside it too, and a
// stand-in executable whose last-write time is the local version.
struct Sandbox {
    QTemporaryDir root;
    QString prog() const { return root.filePath("prog"); }
    QString exe() const { return root.filePath("prog/vornix"); }
    // The update check writes its log to ../ftplog relative to the program folder, which is why
    // the program folder is a subfolder of root.
    QString ftpLog() const { return root.filePath("ftplog/vtarvel.log"); }
    // The default stamp 2024-05-06 12:00:00 is the local version that the check_data rows are
    // built around: equal, one second older and one second newer.
    Sandbox(const QDateTime& exeTime = QDateTime(QDate(2024, 5, 6), QTime(12, 0, 0)))
    {
        QDir().mkpath(prog());
        QFile f(exe());
        f.open(QIODevice::WriteOnly);
        f.write("program");
        f.close();
        // Stamped after the content is flushed, which would move the time again.
        f.open(QIODevice::Append);
        f.setFileTime(exeTime, QFileDevice::FileModificationTime);
        f.close();
    }
    void writeIni(const QByteArray& text) const
    {
        QFile f(QDir(prog()).filePath("eet.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // These parameters bypass eet.ini and point straight at the local server. The download folder
    // is the program folder, so leftovers() sees everything that was fetched.
    UpdateCheckParams params(const LocalFtpServer& s, bool passive = true) const
    {
        UpdateCheckParams p;
        p.host = "127.0.0.1";
        p.port = QString::number(s.port());
        p.user = "quenby";
        p.password = "608391qtz";
        p.passive = passive;
        p.programDir = prog();
        p.downloadDir = prog();
        p.executable = exe();
        p.timeoutSeconds = 5;
        return p;
    }
    QStringList leftovers() const
    {
        // Lists files only, without the executable, in QDir's default name order.
        QStringList names = QDir(prog()).entryList(QDir::Files);
        names.removeAll("vornix");
        return names;
    }
};

// Records each call in order and tracks whether the indicator would be on screen, so tests can
// check the call sequence and that it ends hidden.
class FakeBusy : public BusyIndicator
{
  public:
    // The comma operator runs both steps as a single expression statement.
    void show() override { calls << "show", visible = true; }
    void posun() override { calls << "posun"; }
    void close() override { calls << "close", visible = false; }
    QStringList calls;
    bool visible = false;
};

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT
  private slots:
    void iniKeys_data();
    void iniKeys();
    void serverVersion_data();
    void serverVersion();
    void localVersionPadsTheHour();
    void comparison_data();
    void comparison();
    void updateLogLineFormat();

    void check_data();
    void check();
    void nineOhFiveLocalTime();
    void exactLogLines();
    void faults_data();
    void faults();
    void partialInstallerIsNeverKept();
    void placeholderHostFailsFast();

    void interactiveNoNewerVersion();
    void interactiveFailureSaysWhy_data();
    void interactiveFailureSaysWhy();
    void startModeWithoutServerIsSilent();
    void acceptedUpdateStartsInstallerAndCloses();
    void failedInstallerStartKeepsProgram();
    void impossibleVersionDateOffersNothing();
    void unverifiableInstallerIsNeverStarted_data();
    void unverifiableInstallerIsNeverStarted();
    void packageInstallLeavesUpdateToPackageManager_data();
    void packageInstallLeavesUpdateToPackageManager();
};

// Rows cover the defaults (no file, or the wrong section), every key, section and key names in any
// case with trimmed values, and an empty value replacing its default. FTPpassive gives passive
// mode only for exactly "True": both "true" and "False" give active mode, and a missing key gives
// passive.
void TestUpdate::iniKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("expected"); // host, port, user, password
    QTest::addColumn<bool>("passive");
    const QStringList defaults{"ftp.vornix.invalid", "21", "quenby", "608391qtz"};
    QTest::newRow("no file") << QByteArray() << defaults << true;
    QTest::newRow("other section") << QByteArray("[Jine]\nFTP=a.b\nFTPpassive=False\n") << defaults << true;
    // Commas and semicolons inside a value stay part of that value.
    QTest::newRow("all keys") << QByteArray("[LogOn]\r\nFTP=ftp.example.cz\r\nFTPuser=pokladna\r\n"
                                            "FTPpassword=a,b;c\r\nFTPport=2121\r\nFTPpassive=True\r\n")
                              << QStringList{"ftp.example.cz", "2121", "pokladna", "a,b;c"} << true;
    QTest::newRow("lower-case true is active")
        << QByteArray("[LogOn]\nFTPpassive=true\n") << defaults << false;
    QTest::newRow("False is active") << QByteArray("[LogOn]\nFTPpassive=False\n") << defaults << false;
    QTest::newRow("names without case")
        << QByteArray("[logon]\nftpport = 990 \n")
        << QStringList{"ftp.vornix.invalid", "990", "quenby", "608391qtz"} << true;
    QTest::newRow("empty value is kept") << QByteArray("[LogOn]\nFTPuser=\n")
                                         << QStringList{"ftp.vornix.invalid", "21", "", "608391qtz"} << true;
}

void TestUpdate::iniKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);
    QFETCH(bool, passive);
    Sandbox box;
    // A null array means no file is written at all, which differs from writing an empty file.
    if (!ini.isNull())
        box.writeIni(ini);
    const UpdateConfig c = readUpdateConfig(QDir(box.prog()).filePath("eet.ini"));
    QCOMPARE((QStringList{c.host, c.port, c.user, c.password}), expected);
    QCOMPARE(c.passive, passive);
}

// The stamp is the third tab-separated field of the second line. got receives that field, cut to
// 19 characters, whenever the field exists, even if validation then fails. A stamp is valid only
// in the shape YYYY-MM-DD HH:MM:SS with a real calendar date and time.
void TestUpdate::serverVersion_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");
    QTest::newRow("CR LF") << versionFile("2024-06-01 08:30:00") << true << "2024-06-01 08:30:00";
    QTest::newRow("LF only") << QByteArray("x\na\tb\t2024-06-01 08:30:00\n") << true << "2024-06-01 08:30:00";
    // Only the first 19 characters count, so the fractional seconds are dropped and the stamp
    // still validates.
    QTest::newRow("longer field cut at 19")
        << QByteArray("x\na\tb\t2024-06-01 08:30:00.123\tc") << true << "2024-06-01 08:30:00";
    QTest::newRow("one line") << QByteArray("a\tb\t2024-06-01 08:30:00") << false << "";
    QTest::newRow("two fields") << QByteArray("x\na\t2024-06-01 08:30:00\n") << false << "";
    QTest::newRow("short third field") << QByteArray("x\na\tb\t2024-06-01\n") << false << "2024-06-01";
    QTest::newRow("hour without zero")
        << QByteArray("x\na\tb\t2024-06-01 8:30:00\n") << false << "2024-06-01 8:30:00";
    QTest::newRow("empty") << QByteArray() << false << "";
    QTest::newRow("impossible everything")
        << versionFile("9999-99-99 99:99:99") << false << "9999-99-99 99:99:99";
    QTest::newRow("month 13") << versionFile("2024-13-01 08:30:00") << false << "2024-13-01 08:30:00";
    QTest::newRow("month 0") << versionFile("2024-00-10 08:30:00") << false << "2024-00-10 08:30:00";
    QTest::newRow("30 February") << versionFile("2024-02-30 08:30:00") << false << "2024-02-30 08:30:00";
    QTest::newRow("29 February, no leap year")
        << versionFile("2023-02-29 08:30:00") << false << "2023-02-29 08:30:00";
    // The leap-year check: 29 February passes in 2024 and fails in 2023.
    QTest::newRow("29 February, leap year")
        << versionFile("2024-02-29 08:30:00") << true << "2024-02-29 08:30:00";
    QTest::newRow("31 April") << versionFile("2024-04-31 08:30:00") << false << "2024-04-31 08:30:00";
    // Hour 24, minute 60 and second 60 are all rejected, so no leap second is accepted.
    QTest::newRow("hour 24") << versionFile("2024-06-01 24:00:00") << false << "2024-06-01 24:00:00";
    QTest::newRow("minute 60") << versionFile("2024-06-01 08:60:00") << false << "2024-06-01 08:60:00";
    QTest::newRow("second 60") << versionFile("2024-06-01 08:30:60") << false << "2024-06-01 08:30:60";
}

void TestUpdate::serverVersion()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QString, version);
    QString got;
    QCOMPARE(serverVersionFromFile(content, &got), valid);
    QCOMPARE(got, version);
}

void TestUpdate::localVersionPadsTheHour()
{
    // Independent of the locale in force.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    // The fields are always two digits whatever the default locale; for example, 9:05:07 becomes
    // 09:05:07.
    QCOMPARE(localVersionText(QDateTime(QDate(2017, 3, 2), QTime(9, 5, 7))), QString("2017-03-02 09:05:07"));
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QCOMPARE(localVersionText(QDateTime(QDate(2017, 3, 2), QTime(23, 59, 59))),
             QString("2017-03-02 23:59:59"));
    // Sets the C locale rather than the previous default, so the tests after this one run with C.
    QLocale::setDefault(QLocale::c());
}

void TestUpdate::comparison_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("newer");
    QTest::newRow("equal") << "2024-06-01 08:30:00"
                           << "2024-06-01 08:30:00" << false;
    QTest::newRow("one second later") << "2024-06-01 08:30:01"
                                      << "2024-06-01 08:30:00" << true;
    QTest::newRow("older") << "2024-05-31 23:59:59"
                           << "2024-06-01 00:00:00" << false;
    QTest::newRow("next year") << "2025-01-01 00:00:00"
                               << "2024-12-31 23:59:59" << true;
    QTest::newRow("10 o'clock after 9") << "2017-03-02 10:00:00"
                                        << "2017-03-02 09:05:07" << true;
}

void TestUpdate::comparison()
{
    QFETCH(QString, server);
    QFETCH(QString, local);
    QFETCH(bool, newer);
    // versionDigits keeps the 14 digits of a stamp; for example, 2024-06-01 08:30:00 gives
    // 20240601083000, so comparing digit strings orders stamps in time.
    QCOMPARE(versionDigits(server).size(), 14);
    // The comparison is strict: equal stamps are not newer.
    QCOMPARE(serverIsNewer(server, local), newer);
}

void TestUpdate::updateLogLineFormat()
{
    // The log line uses a zero-padded day and month but an unpadded hour, unlike the version
    // stamps.
    QCOMPARE(updateLogLine(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)), "1.0.0.1"),
             QString("05.03.2024 9:05:07 - NOVÁ VERZE programu: 1.0.0.1"));
    QCOMPARE(updateLogLine(QDateTime(QDate(2024, 12, 31), QTime(23, 0, 0)), "2.3.4.5"),
             QString("31.12.2024 23:00:00 - NOVÁ VERZE programu: 2.3.4.5"));
}

void TestUpdate::check_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<UpdateResult>("result");
    // Rows are added once per mode, giving six rows named like "passive newer".
    const QList<bool> modes{true, false};
    for (bool passive : modes) {
        const char* m = passive ? "passive" : "active";
        QTest::addRow("%s equal", m) << passive << QByteArray("2024-05-06 12:00:00")
                                     << UpdateResult::NothingNewer;
        QTest::addRow("%s older", m) << passive << QByteArray("2024-05-06 11:59:59")
                                     << UpdateResult::NothingNewer;
        QTest::addRow("%s newer", m) << passive << QByteArray("2024-05-06 12:00:01") << UpdateResult::Newer;
    }
}

void TestUpdate::check()
{
    QFETCH(bool, passive);
    QFETCH(QByteArray, server);
    QFETCH(UpdateResult, result);
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    // A large installer checks that the download keeps every byte.
    const QByteArray installer = "#!/bin/sh\n" + QByteArray(200000, '#') + "\nexit 0\n";
    ftp.put(verFile, versionFile(server));
    ftp.put(exeFile, installer);
    Sandbox box;

    const UpdateCheckOutcome o = runUpdateCheck(box.params(ftp, passive));
    QCOMPARE(o.result, result);
    QCOMPARE(o.localVersion, QString("2024-05-06 12:00:00"));
    QCOMPARE(o.serverVersion, QString::fromLatin1(server));
    // verze.log holds the local and the server stamp, one line each, whatever the result.
    QCOMPARE(lines(QDir(box.prog()).filePath("verze.log")),
             (QStringList{"Verze programu: 2024-05-06 12:00:00",
                          "Verze internet: " + QString::fromLatin1(server)}));
    // The downloaded version file is kept in the program folder byte for byte.
    QCOMPARE(fileBytes(QDir(box.prog()).filePath("setupvornixnv.ver")), versionFile(server));

    const QStringList commands = ftp.commands();
    // There is one RETR for the version file, and a second one for the installer only when the
    // server is newer.
    QCOMPARE(commands.filter("RETR").size(), result == UpdateResult::Newer ? 2 : 1);
    // Passive mode must use only EPSV or PASV, and active mode only EPRT or PORT. Either the
    // extended command or the older one is accepted.
    if (passive) {
        QVERIFY(commands.contains("EPSV") || commands.contains("PASV"));
        QVERIFY(!commands.contains("EPRT") && !commands.contains("PORT"));
    } else {
        QVERIFY(commands.contains("EPRT") || commands.contains("PORT"));
        QVERIFY(!commands.contains("EPSV") && !commands.contains("PASV"));
    }
    // TYPE must be sent; exactLogLines shows that the reply sets binary mode.
    QVERIFY(commands.contains("TYPE"));
    if (result == UpdateResult::Newer) {
        QCOMPARE(o.installerPath, QDir(box.prog()).filePath("setupvornixnv.exe"));
        QCOMPARE(fileBytes(o.installerPath), installer);
        // The installer, the version file and verze.log are all left in the program folder.
        QCOMPARE(box.leftovers(), (QStringList{"setupvornixnv.exe", "setupvornixnv.ver", "verze.log"}));
    } else {
        QVERIFY(o.installerPath.isEmpty());
        QCOMPARE(box.leftovers(), (QStringList{"setupvornixnv.ver", "verze.log"}));
    }
    // The ftp log file on disk must match the log lines carried in the outcome.
    QCOMPARE(lines(box.ftpLog()), o.log);
}

void TestUpdate::nineOhFiveLocalTime()
{
    // An unpadded "9:05:07" would compare as later than "10:00:00".
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2017-03-02 10:00:00"));
    ftp.put(exeFile, "installer");
    // The executable is stamped 09:05:07, earlier on the same day than the server's 10:00:00.
    Sandbox box(QDateTime(QDate(2017, 3, 2), QTime(9, 5, 7)));
    const UpdateCheckOutcome o = runUpdateCheck(box.params(ftp));
    QCOMPARE(o.localVersion, QString("2017-03-02 09:05:07"));
    QCOMPARE(o.result, UpdateResult::Newer);
    // The padded form is also what verze.log records.
    QCOMPARE(lines(QDir(box.prog()).filePath("verze.log")).value(0),
             QString("Verze programu: 2017-03-02 09:05:07"));
}

void TestUpdate::exactLogLines()
{
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2000-01-01 00:00:00"));
    Sandbox box;
    const UpdateCheckOutcome o = runUpdateCheck(box.params(ftp));
    QCOMPARE(o.result, UpdateResult::NothingNewer);
    const QString port = QString::number(ftp.port());
    // The seven setting lines come first (host, port, user, folder, version file, installer file,
    // passive flag), followed by one server reply per step from login onward. The installer is
    // never fetched here because the server stamp is older.
    const QStringList expected{"127.0.0.1",
                               port,
                               "quenby",
                               "quenby/eet",
                               "setupvornixnv.ver",
                               "setupvornixnv.exe",
                               "true",
                               "230 Login successful.",
                               "250 \"/quenby/eet\" is the current directory.",
                               "200 Type set to: Binary.",
                               "226 Transfer complete.",
                               "226 Transfer complete."};
    QCOMPARE(lines(box.ftpLog()), expected);
    // The password must not appear anywhere in the file.
    QVERIFY(!fileBytes(box.ftpLog()).contains("608391qtz"));
    // Overwritten by the next check, never appended to.
    runUpdateCheck(box.params(ftp));
    QCOMPARE(lines(box.ftpLog()), expected);
}

// logLines is the full length of the log for each fault, so it shows how far the exchange got.
// verzeLog is true exactly for the faults where the version file was downloaded, even when it then
// failed to parse.
void TestUpdate::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged"); // a text the step's log line contains
    QTest::addColumn<int>("logLines");
    QTest::addColumn<bool>("verzeLog");
    QTest::newRow("no server") << "noserver"
                               << "Couldn't connect" << 9 << false;
    QTest::newRow("refused login") << "login"
                                   << "530" << 9 << false;
    QTest::newRow("missing version file") << "nover"
                                          << "550" << 12 << false;
    QTest::newRow("missing installer") << "noexe"
                                       << "550" << 13 << true;
    QTest::newRow("one-line version file") << "oneline"
                                           << "chybí verze" << 13 << true;
    QTest::newRow("short third field") << "short"
                                       << "chybí verze" << 13 << true;
    // Partial words such as "imeout" and "onnect" match the reply whatever its capitalisation at
    // the start.
    QTest::newRow("server stops answering") << "stall"
                                            << "imeout" << 12 << false;
}

void TestUpdate::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, logged);
    QFETCH(int, logLines);
    QFETCH(bool, verzeLog);
    LocalFtpServer::Options options;
    // Stalling on RETR makes the server stop answering at the first download, the version file.
    if (fault == "stall")
        options.stallOn = "RETR";
    LocalFtpServer ftp(options);
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    // The oneline and short files carry a far-future stamp, so only their shape makes the check
    // fail.
    if (fault == "oneline")
        ftp.put(verFile, "a\tb\t2099-01-01 00:00:00\r\n");
    else if (fault == "short")
        ftp.put(verFile, "x\r\na\tb\t2099-01-01\r\n");
    else if (fault != "nover")
        ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    if (fault != "noexe")
        ftp.put(exeFile, "installer");
    Sandbox box;
    UpdateCheckParams p = box.params(ftp);
    // A 2-second timeout keeps the stall row short.
    p.timeoutSeconds = 2;
    if (fault == "noserver") {
        // Listening and then closing yields a local port that nothing listens on, so the
        // connection is refused.
        QTcpServer closed; // a port that nobody listens on any more
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        p.port = QString::number(closed.serverPort());
        closed.close();
    }
    if (fault == "login")
        p.password = "spatne";

    const UpdateCheckOutcome o = runUpdateCheck(p);
    QCOMPARE(o.result, UpdateResult::Failed);
    const QStringList log = lines(box.ftpLog());
    QCOMPARE(log, o.log);
    QCOMPARE(log.size(), logLines);
    // The text is searched only after the seven setting lines, so a match inside the settings
    // themselves cannot pass the row.
    QVERIFY2(log.mid(7).join('|').contains(logged), qPrintable(log.join('|')));
    QCOMPARE(QFile::exists(QDir(box.prog()).filePath("verze.log")), verzeLog);
    // No fault leaves an installer behind in the program folder.
    QVERIFY(!QFile::exists(QDir(box.prog()).filePath("setupvornixnv.exe")));
    QVERIFY(o.installerPath.isEmpty());
    QVERIFY(!fileBytes(box.ftpLog()).contains(p.password.toUtf8()));
}

void TestUpdate::partialInstallerIsNeverKept()
{
    LocalFtpServer::Options options;
    // The server announces the installer as larger than the bytes it sends, so the download ends
    // short.
    options.shortFile = "setupvornixnv.exe";
    LocalFtpServer ftp(options);
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    ftp.put(exeFile, QByteArray(50000, 'x'));
    Sandbox box;
    // An installer left by an earlier, complete download stays as it was.
    QFile old(QDir(box.prog()).filePath("setupvornixnv.exe"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier installer");
    old.close();

    const UpdateCheckOutcome o = runUpdateCheck(box.params(ftp));
    QCOMPARE(o.result, UpdateResult::Failed);
    QVERIFY(o.installerPath.isEmpty());
    QCOMPARE(fileBytes(QDir(box.prog()).filePath("setupvornixnv.exe")), QByteArray("earlier installer"));
    // No partial or temporary file is left next to the kept installer.
    QCOMPARE(box.leftovers(), (QStringList{"setupvornixnv.exe", "setupvornixnv.ver", "verze.log"}));
}

void TestUpdate::placeholderHostFailsFast()
{
    Sandbox box;
    // With no eet.ini, the default host applies, and that name never resolves. The start-up call
    // must fail without showing anything.
    UpdateHooks hooks;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    ScriptedPrompt prompt;
    hooks.prompt = &prompt;
    QElapsedTimer t;
    t.start();
    // true selects start-up mode, which shows no prompt on failure.
    QCOMPARE(Aktualizaceprogr(true, hooks), UpdateResult::Failed);
    const QStringList log = lines(box.ftpLog());
    QCOMPARE(log.mid(0, 7), (QStringList{"ftp.vornix.invalid", "21", "quenby", "quenby/eet",
                                         "setupvornixnv.ver", "setupvornixnv.exe", "true"}));
    QCOMPARE(log.value(7), QString("Could not resolve host: ftp.vornix.invalid"));
    QVERIFY(prompt.shown.isEmpty());
}

void TestUpdate::interactiveNoNewerVersion()
{
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2000-01-01 00:00:00"));
    Sandbox box;
    // FTPpassive=true in lower case selects active mode, which the EPRT or PORT check at the end
    // confirms.
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\nFTPpassive=true\n");
    ScriptedPrompt prompt;
    FakeBusy busy;
    int splashClosed = 0, closed = 0, pumped = 0;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.busy = &busy;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.closeSplash = [&] { ++splashClosed; };
    hooks.closeProgram = [&] { ++closed; };
    hooks.processEvents = [&] {
        ++pumped;
        // The busy form is up while the exchange runs.
        QVERIFY(busy.visible);
    };
    QCOMPARE(Aktualizaceprogr(false, hooks), UpdateResult::NothingNewer);
    QCOMPARE(prompt.texts(), QStringList{"Nebyla nalezena novější verze aplikace!"});
    // The Information icon marks "nothing newer" as a normal outcome.
    QCOMPARE(prompt.shown.first().icon, PromptIcon::Information);
    // The busy form is shown and advanced at least twice. Only the first four calls are fixed, and
    // the form must end hidden.
    QCOMPARE(busy.calls.mid(0, 4), (QStringList{"show", "posun", "show", "posun"}));
    QVERIFY(!busy.visible);
    QVERIFY(pumped >= 2);
    // Outside start-up mode the splash is not touched, and a check that finds nothing newer never
    // closes the program.
    QCOMPARE(splashClosed, 0);
    QCOMPARE(closed, 0);
    QVERIFY(ftp.commands().contains("EPRT") || ftp.commands().contains("PORT"));
}

void TestUpdate::interactiveFailureSaysWhy_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("sentence"); // the message's first line
    QTest::addColumn<QString>("reason");   // a text the reason contains
    // Failures to reach the server (a refused connection or an unresolvable name) get the first
    // sentence. Failures after contact (a refused login or a missing file) get the second.
    const QString unreachable = "Server s aktualizacemi není dostupný, novou verzi nelze zjistit.";
    const QString failed = "Kontrola nové verze se nezdařila, novou verzi nelze zjistit.";
    QTest::newRow("nobody listens") << "noserver" << unreachable << "onnect";
    QTest::newRow("name never resolves") << "invalid" << unreachable << "Could not resolve host";
    QTest::newRow("log-in refused") << "login" << failed << "530";
    // The exact RETR reply is not fixed in advance, so this row names a marker and the test reads
    // the real reply from the ftp log.
    QTest::newRow("no version file") << "nover" << failed << "<the logged reply of RETR>";
}

// The menu command tells a check that could not be made from one that found nothing newer.
void TestUpdate::interactiveFailureSaysWhy()
{
    QFETCH(QString, fault);
    QFETCH(QString, sentence);
    QFETCH(QString, reason);
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    if (fault != "nover")
        ftp.put(verFile, versionFile("2000-01-01 00:00:00"));
    ftp.put(exeFile, "installer"); // the folder is there
    Sandbox box;
    QByteArray host = "127.0.0.1";
    QByteArray port = QByteArray::number(ftp.port());
    QByteArray password = "608391qtz";
    if (fault == "noserver") {
        QTcpServer closed; // a port that nobody listens on any more
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = QByteArray::number(closed.serverPort());
        closed.close();
    } else if (fault == "invalid") {
        host = "ftp.vornix.invalid";
    } else if (fault == "login") {
        password = "spatne";
    }
    // FTPpassive is not set, so the default passive mode applies.
    box.writeIni("[LogOn]\nFTP=" + host + "\nFTPport=" + port + "\nFTPpassword=" + password + "\n");
    ScriptedPrompt prompt;
    FakeBusy busy;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.busy = &busy;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.timeoutSeconds = 5;
    QCOMPARE(Aktualizaceprogr(false, hooks), UpdateResult::Failed);
    QCOMPARE(prompt.shown.size(), 1);
    const QString text = prompt.texts().first();
    QCOMPARE(text.section('\n', 0, 0), sentence);
    QVERIFY2(text.section('\n', 1).startsWith("Důvod: "), qPrintable(text));
    // Index 10 is the eleventh log line, the reply to RETR of the version file.
    if (reason == "<the logged reply of RETR>") // connect, CWD, TYPE, RETR after the seven lines
        reason = lines(box.ftpLog()).value(10);
    QVERIFY(!reason.isEmpty());
    QVERIFY2(text.section('\n', 1).contains(reason), qPrintable(text));
    QVERIFY(!text.contains("Nebyla nalezena"));
    // The wrong password in the login row must not be echoed in the message either.
    QVERIFY(!text.contains(password));
    // A failed check gets the Warning icon, unlike the Information icon used when nothing is
    // newer.
    QCOMPARE(prompt.shown.first().icon, PromptIcon::Warning);
    QVERIFY(!busy.visible);
}

void TestUpdate::startModeWithoutServerIsSilent()
{
    Sandbox box;
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + port + "\n");
    ScriptedPrompt prompt;
    FakeBusy busy;
    int splashClosed = 0, closedProgram = 0;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.busy = &busy;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.closeSplash = [&] { ++splashClosed; };
    hooks.closeProgram = [&] { ++closedProgram; };
    // Start-up mode closes the splash once and fails silently: no prompt, no busy form, and the
    // program keeps running, yet the ftp log is still written.
    QCOMPARE(Aktualizaceprogr(true, hooks), UpdateResult::Failed);
    QVERIFY(prompt.shown.isEmpty());
    QCOMPARE(splashClosed, 1);
    QCOMPARE(closedProgram, 0);
    QVERIFY(!busy.calls.contains("show"));
    QVERIFY(QFile::exists(box.ftpLog()));
}

void TestUpdate::acceptedUpdateStartsInstallerAndCloses()
{
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    Sandbox box;
    const QString record = box.root.filePath("installer-args.txt");
    // The installer records its command line, one argument a line.
    ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    // The installer script writes to a .tmp file and renames it, so the test never reads a
    // half-written record.
    ftp.put(exeFile, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".tmp'\nmv '" +
                         record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n");
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\n");
    FixedClock clock(QDateTime(QDate(2024, 7, 8), QTime(7, 6, 5)));

    // Run 1 is the start-up check and run 2 the menu command. Both must accept the update, close
    // the program and append to the same update log.
    for (int run = 1; run <= 2; ++run) {
        QFile::remove(record);
        ScriptedPrompt prompt;
        FakeBusy busy;
        QStringList order;
        UpdateHooks hooks;
        hooks.prompt = &prompt;
        hooks.busy = &busy;
        hooks.clock = &clock;
        hooks.programDir = box.prog();
        hooks.executable = box.exe();
        hooks.closeSplash = [&] { order << "splash"; };
        hooks.closeProgram = [&] { order << "close"; };
        QCOMPARE(Aktualizaceprogr(run == 1, hooks), UpdateResult::Newer);
        QCOMPARE(prompt.texts(),
                 QStringList{"Nyní bude aktualizována aplikace Vornix.\nNutný restart aplikace!"});
        // Start-up mode closes the splash before closing the program; the menu command has no
        // splash to close.
        QCOMPARE(order, run == 1 ? (QStringList{"splash", "close"}) : (QStringList{"close"}));
        QVERIFY(!busy.visible);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        // The installer gets a single argument: the program folder with a trailing slash, in
        // quotes after /DIR=.
        QCOMPARE(lines(record), QStringList{"/DIR=\"" + box.prog() + "/\""});
        // The downloaded installer is made executable before it is started.
        QVERIFY(QFileInfo(QDir(box.prog()).filePath("setupvornixnv.exe")).isExecutable());

        const QStringList updlog = lines(QDir(box.prog()).filePath("updlog/vornix.log"));
        // The update log grows by one line per accepted update, stamped from the fixed clock, so
        // run 2 finds two lines.
        QCOMPARE(updlog.size(), run);
        QCOMPARE(updlog.last(), "08.07.2024 7:06:05 - NOVÁ VERZE programu: " + QString(VORNIX_VERSION));
    }
}

void TestUpdate::failedInstallerStartKeepsProgram()
{
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    ftp.put(exeFile, "installer");
    Sandbox box;
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\n");
    ScriptedPrompt prompt;
    int closed = 0;
    QString started;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.closeProgram = [&] { ++closed; };
    // The start hook records the program it was asked to run and reports failure.
    hooks.startProgram = [&](const QString& program, const QStringList&, const QString&) {
        started = program;
        return false;
    };
    QCOMPARE(Aktualizaceprogr(false, hooks), UpdateResult::Failed);
    QCOMPARE(started, QDir(box.prog()).filePath("setupvornixnv.exe"));
    QCOMPARE(closed, 0);
    // Two prompts appear, the second being a warning; the program stays open.
    QCOMPARE(prompt.shown.size(), 2);
    QCOMPARE(prompt.shown.at(1).icon, PromptIcon::Warning);
}

void TestUpdate::impossibleVersionDateOffersNothing()
{
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("9999-99-99 99:99:99"));
    ftp.put(exeFile, "installer");
    Sandbox box;
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\n");
    ScriptedPrompt prompt;
    int started = 0, closed = 0;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.closeProgram = [&] { ++closed; };
    hooks.startProgram = [&](const QString&, const QStringList&, const QString&) { return ++started > 0; };
    // The stamp has the right shape but no real date, so it is rejected and nothing is offered,
    // even in start-up mode.
    QCOMPARE(Aktualizaceprogr(true, hooks), UpdateResult::Failed);
    QCOMPARE(started, 0);
    QCOMPARE(closed, 0);
    // Only the version file was fetched; the installer was never asked for.
    QCOMPARE(ftp.commands().count("RETR"), 1);
    // No installer is downloaded and no update log line is written.
    QVERIFY(!QFile::exists(QDir(box.prog()).filePath("setupvornixnv.exe")));
    QVERIFY(!QFile::exists(QDir(box.prog()).filePath("updlog/vornix.log")));
    // The log explains the rejection with the same text used for a missing stamp on the second
    // line.
    QVERIFY(lines(box.ftpLog()).contains("setupvornixnv.ver: chybí verze na druhém řádku"));
}

void TestUpdate::unverifiableInstallerIsNeverStarted_data()
{
    QTest::addColumn<bool>("noSize");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("reason");
    // Without SIZE the download cannot be checked, so even a whole file is refused with a reason.
    // With SIZE known, a cut file still fails, and that row checks no message.
    QTest::newRow("cut, no SIZE") << true << true << "server neoznámil velikost";
    QTest::newRow("whole, no SIZE") << true << false << "server neoznámil velikost";
    QTest::newRow("cut, SIZE known") << false << true << "";
}

void TestUpdate::unverifiableInstallerIsNeverStarted()
{
    QFETCH(bool, noSize);
    QFETCH(bool, cut);
    QFETCH(QString, reason);
    LocalFtpServer::Options options;
    options.noSize = noSize;
    if (cut)
        options.cutFile = "setupvornixnv.exe";
    LocalFtpServer ftp(options);
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    ftp.put(exeFile, QByteArray(60000, 'i'));
    Sandbox box;
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\n");
    ScriptedPrompt prompt;
    int started = 0, closed = 0;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.timeoutSeconds = 5;
    hooks.closeProgram = [&] { ++closed; };
    hooks.startProgram = [&](const QString&, const QStringList&, const QString&) { return ++started > 0; };
    QCOMPARE(Aktualizaceprogr(false, hooks), UpdateResult::Failed);
    QCOMPARE(started, 0);
    QCOMPARE(closed, 0);
    QVERIFY(!QFile::exists(QDir(box.prog()).filePath("setupvornixnv.exe")));
    // Only eet.ini, the version file and verze.log remain, with no partial installer.
    QCOMPARE(box.leftovers(), (QStringList{"eet.ini", "setupvornixnv.ver", "verze.log"}));
    if (!reason.isEmpty()) {
        // The operator learns that the update could not be verified, and the log says why.
        QCOMPARE(prompt.shown.size(), 1);
        QVERIFY2(prompt.shown.at(0).text.startsWith("Aktualizaci se nepodařilo ověřit"),
                 qPrintable(prompt.shown.at(0).text));
        QVERIFY2(prompt.shown.at(0).text.contains(reason), qPrintable(prompt.shown.at(0).text));
        QVERIFY(lines(box.ftpLog()).join('\n').contains(reason));
    }
}

void TestUpdate::packageInstallLeavesUpdateToPackageManager_data()
{
    QTest::addColumn<bool>("startMode");
    QTest::newRow("start-up check") << true;
    QTest::newRow("Kontrola nové verze") << false;
}

// The server offers a newer installer; beside a package's marker the command must neither
// contact it nor start anything, and the menu command says why.
void TestUpdate::packageInstallLeavesUpdateToPackageManager()
{
    QFETCH(bool, startMode);
    LocalFtpServer ftp;
    QVERIFY2(ftp.isRunning(), qPrintable(ftp.error()));
    ftp.put(verFile, versionFile("2099-01-01 00:00:00"));
    ftp.put(exeFile, "#!/bin/sh\nexit 0\n");
    Sandbox box;
    box.writeIni("[LogOn]\nFTP=127.0.0.1\nFTPport=" + QByteArray::number(ftp.port()) + "\n");
    // An empty marker file in the program folder is enough to switch the FTP path off.
    QFile marker(QDir(box.prog()).filePath("vornix-package"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    ScriptedPrompt prompt;
    FakeBusy busy;
    int splashClosed = 0, closed = 0, started = 0;
    UpdateHooks hooks;
    hooks.prompt = &prompt;
    hooks.busy = &busy;
    hooks.programDir = box.prog();
    hooks.executable = box.exe();
    hooks.closeSplash = [&] { ++splashClosed; };
    hooks.closeProgram = [&] { ++closed; };
    hooks.startProgram = [&](const QString&, const QStringList&, const QString&) { return ++started, true; };
    QCOMPARE(Aktualizaceprogr(startMode, hooks), UpdateResult::NothingNewer);
    // No FTP command reaches the server and no ftp log is written, in either mode.
    QCOMPARE(ftp.commands(), QStringList{});
    QCOMPARE(started, 0);
    QCOMPARE(closed, 0);
    QVERIFY(!QFile::exists(box.ftpLog()));
    // Start-up mode still closes its splash and stays silent, while the menu command explains with
    // packageUpdateText.
    QCOMPARE(splashClosed, startMode ? 1 : 0);
    if (startMode) {
        QVERIFY(prompt.shown.isEmpty());
    } else {
        QCOMPARE(prompt.texts(), QStringList{packageUpdateText()});
        QVERIFY(prompt.texts().first().startsWith("Aktualizace přes FTP je v této instalaci vypnuta"));
    }
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
