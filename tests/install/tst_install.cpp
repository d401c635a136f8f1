/*
 * Tests how the templates and help of an installed program folder are copied into a per-user data
 * folder. `Installed` builds a fake read-only install tree in a temporary directory, then
 * `fillUserFolder` is run against a user folder, and the returned list of copied names is compared
 * along with the resulting file contents. The cases cover a first start, keeping the trader's
 * existing files, refreshing the help only when the installed copy is newer, error messages for
 * unusable targets, and resolving the user data folder from HOME and XDG_DATA_HOME. A last case
 * detects the package marker beside the executable.
 */
#include "base/paths.h"

#include <QtTest>

#include <stdexcept>

namespace
{

// Truncates and writes the file. A QVERIFY failure here returns only from this helper, so the
// calling test records the failure and keeps running.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& time = {})
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
    f.close();
    // The file is reopened because `setFileTime` works only on an open file. This happens after
    // close, so the write itself cannot overwrite the chosen modification time afterwards.
    if (time.isValid()) {
        QVERIFY(f.open(QIODevice::Append));
        f.setFileTime(time, QFileDevice::FileModificationTime);
    }
}

// A missing file reads as a visible marker instead of an empty array, so it cannot match an
// expected empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An installed program folder as the package lays it out, read-only like under /usr/lib.
struct Installed {
    QTemporaryDir root;
    QString dir() const { return root.filePath("lib/vornix"); }
    QString file(const QString& n) const { return dir() + "/" + n; }
    // The default help time must equal `installed` in helpIsRefreshedOnlyWhenNewer_data, or the
    // "same age kept" row would test a different case.
    explicit Installed(const QDateTime& helpTime = QDateTime(QDate(2026, 3, 1), QTime(8, 0)))
    {
        QDir().mkpath(dir());
        writeFile(file("vornix"), "program");
        // The empty package marker is what `isPackageInstall` detects. firstStartFillsTheFolder
        // checks that it is never copied to the user.
        writeFile(file("vornix-package"), "");
        writeFile(file("uctenka.vxr"), "installed receipt");
        writeFile(file("seznam.vxr"), "installed list");
        writeFile(file("README.md"), "templates readme");
        writeFile(file("vornix.pdf"), "help v2", helpTime);
        // Permissions are dropped only after every write, since `writeFile` needs write access.
        // Each file becomes readable by all and writable by none.
        for (const QString& n : QDir(dir()).entryList(QDir::Files))
            QFile::setPermissions(file(n), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
};

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

  private slots:
    void firstStartFillsTheFolder();
    void tradersFilesAreKept();
    void helpIsRefreshedOnlyWhenNewer_data();
    void helpIsRefreshedOnlyWhenNewer();
    void unwritableFolderIsReported();
    void userDataFolderFollowsXdg_data();
    void userDataFolderFollowsXdg();
    void packageMarkerBesideExecutable();
};

void TestInstall::firstStartFillsTheFolder()
{
    Installed inst;
    QTemporaryDir home;
    const QString user = home.filePath("share/vornix");
    const QStringList copied = fillUserFolder(inst.dir(), user);
    // The comparison is order-sensitive, so it fixes the order in which `fillUserFolder` reports
    // the copies, not only the set of names.
    QCOMPARE(copied, (QStringList{"seznam.vxr", "uctenka.vxr", "README.md", "vornix.pdf"}));
    QCOMPARE(readFile(user + "/uctenka.vxr"), QByteArray("installed receipt"));
    QCOMPARE(readFile(user + "/vornix.pdf"), QByteArray("help v2"));
    // Neither the executable nor the marker is the trader's data.
    QCOMPARE(QDir(user).entryList(QDir::Files),
             (QStringList{"README.md", "seznam.vxr", "uctenka.vxr", "vornix.pdf"}));
    // The copies are the trader's to edit in the designer, though the installed files are not.
    QVERIFY(QFileInfo(user + "/uctenka.vxr").isWritable());
    // A second start finds everything in place.
    QCOMPARE(fillUserFolder(inst.dir(), user), QStringList{});
}

void TestInstall::tradersFilesAreKept()
{
    Installed inst;
    QTemporaryDir user;
    writeFile(user.filePath("uctenka.vxr"), "trader's own receipt");
    writeFile(user.filePath("eetlite.db3"), "database");
    writeFile(user.filePath("vornix.INI"), "[Tiskarna]");
    // Only the three names missing from the user folder are returned. Files the install does not
    // have, such as the database and INI, are left as they are.
    QCOMPARE(fillUserFolder(inst.dir(), user.path()), (QStringList{"seznam.vxr", "README.md", "vornix.pdf"}));
    QCOMPARE(readFile(user.filePath("uctenka.vxr")), QByteArray("trader's own receipt"));
    QCOMPARE(readFile(user.filePath("eetlite.db3")), QByteArray("database"));
    QCOMPARE(readFile(user.filePath("vornix.INI")), QByteArray("[Tiskarna]"));
    QCOMPARE(readFile(user.filePath("seznam.vxr")), QByteArray("installed list"));
    // Copies go through a name with ".part" appended, as the blocking folder in
    // unwritableFolderIsReported shows. None may be left behind.
    QVERIFY(!QFile::exists(user.filePath("uctenka.vxr.part")));
}

void TestInstall::helpIsRefreshedOnlyWhenNewer_data()
{
    QTest::addColumn<QDateTime>("userHelpTime");
    QTest::addColumn<QByteArray>("expected");
    const QDateTime installed(QDate(2026, 3, 1), QTime(8, 0));
    // Only a strictly newer installed copy replaces the user's help. An equal or later user time
    // keeps "help v1".
    QTest::newRow("older copy replaced") << installed.addDays(-30) << QByteArray("help v2");
    QTest::newRow("same age kept") << installed << QByteArray("help v1");
    QTest::newRow("newer copy kept") << installed.addDays(1) << QByteArray("help v1");
}

void TestInstall::helpIsRefreshedOnlyWhenNewer()
{
    QFETCH(QDateTime, userHelpTime);
    QFETCH(QByteArray, expected);
    Installed inst;
    QTemporaryDir user;
    writeFile(user.filePath("vornix.pdf"), "help v1", userHelpTime);
    fillUserFolder(inst.dir(), user.path());
    QCOMPARE(readFile(user.filePath("vornix.pdf")), expected);
    // A refreshed copy carries the installed one's time, so the next start leaves it alone.
    QCOMPARE(fillUserFolder(inst.dir(), user.path()), QStringList{});
}

// Faults that hold for root as well: a file where the folder should be, a folder where a copy
// is to be written.
void TestInstall::unwritableFolderIsReported()
{
    Installed inst;
    QTemporaryDir tmp;
    writeFile(tmp.filePath("blocked"), "a file, not a folder");
    // A directory under the temporary copy's name makes the copy fail even for root. In the first
    // case, the plain file "blocked" likewise stops the folder from being created.
    QDir().mkpath(tmp.filePath("user/seznam.vxr.part"));
    const struct {
        QString folder;
        QString start;
        QString names;
    } cases[] = {
        {tmp.filePath("blocked/vornix"), "Složku ", "blocked/vornix"},
        {tmp.filePath("user"), "Soubor ", "seznam.vxr"},
    };
    // If nothing is thrown, `message` stays empty and the QVERIFY2 below fails.
    for (const auto& c : cases) {
        QString message;
        try {
            fillUserFolder(inst.dir(), c.folder);
        } catch (const std::runtime_error& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.startsWith(c.start) && message.contains(c.names), qPrintable(message));
    }
    // Nothing of the failed copy under the real name.
    QVERIFY(!QFile::exists(tmp.filePath("user/seznam.vxr")));
}

void TestInstall::userDataFolderFollowsXdg_data()
{
    QTest::addColumn<QByteArray>("xdg");
    // "HOME" is a placeholder that is replaced by the temporary home path before the comparison.
    QTest::addColumn<QString>("expected"); // relative to HOME, or absolute
    QTest::newRow("unset") << QByteArray() << "HOME/.local/share/vornix";
    QTest::newRow("set") << QByteArray("/srv/data") << "/srv/data/vornix";
    // A relative XDG_DATA_HOME is ignored, as the XDG Base Directory rules require, so the HOME
    // default applies.
    QTest::newRow("relative ignored") << QByteArray("data") << "HOME/.local/share/vornix";
}

void TestInstall::userDataFolderFollowsXdg()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    QTemporaryDir home;
    // The environment is restored before QCOMPARE. A failing comparison returns at once and would
    // otherwise leave HOME changed for later tests.
    const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    if (xdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg);
    const QString got = userDataFolder();
    qputenv("HOME", oldHome);
    if (oldXdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
    QCOMPARE(got, QString(expected).replace("HOME", home.path()));
}

void TestInstall::packageMarkerBesideExecutable()
{
    Installed inst;
    // The marker file written by `Installed` makes this a package install. A folder with only the
    // executable is not.
    QVERIFY(isPackageInstall(inst.file("vornix")));
    QTemporaryDir plain;
    writeFile(plain.filePath("vornix"), "program");
    QVERIFY(!isPackageInstall(plain.filePath("vornix")));
}

// No GUI application object is needed for these path functions.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
