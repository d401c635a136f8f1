/*
 * Tests how the database layer opens and prepares SQLite files in a temporary program folder. Each
 * test builds a file with Peek, opens it through Opened, runs db::prepare, then reopens it with
 * Peek to check the schema and rows. The tests cover several cases: upgrade of a baseline file,
 * repeat runs, creation of an empty or missing file, and refusal of files that are not the
 * program's, which must stay byte-for-byte unchanged. A trigger forces a step to fail, to check
 * that each step is all-or-nothing. Opened always closes in an inner scope before Peek reads the
 * result.
 */
#include "base/eetinterface.h"
#include "base/error.h"
#include "db/columns.h"
#include "db/database.h"
#include "db/settingsrow.h"
#ifdef VORNIX_HAS_EETCLIENT
#include "eetclient/transport.h"
#endif
#include "tests/support/childprocess.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

namespace
{

// The settings row and the receipt columns that the upgrade adds, as stored.
QVariantList settingsAfterUpgrade(Peek& p)
{
    // Takes the first row only; with no row, value(0) yields an empty list, so the comparison
    // fails instead of indexing out of range.
    return p.rows("select jedn_rezim, platce_dph, dph1, dph2, dph3, dphz, od_do, rozpis from eet_nast")
        .value(0);
}

QStringList columns(Peek& p, const QString& table)
{
    QStringList out;
    for (const auto& r : p.rows(QStringLiteral("select name from pragma_table_info('%1')").arg(table)))
        out << r.value(0).toString();
    return out;
}

// Wraps db::open under one fixed connection name, so only one Opened may exist at a time.
struct Opened {
    QSqlDatabase db;
    explicit Opened(const QString& file) : db(db::open(file, QStringLiteral("under_test"))) {}
    ~Opened()
    {
        db.close();
        // The handle is dropped before removeDatabase, because Qt warns about, and keeps, a
        // connection that a live QSqlDatabase still refers to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("under_test"));
    }
};

} // namespace

// QtTest runs the private slots in declaration order, and each *_data slot supplies rows to the
// slot of the same name without that suffix.
class TestDatabase : public QObject
{
    Q_OBJECT
  private slots:
    void upgradesOldDatabase();
    void testsOnlyDph1();
    void keepsExistingRozpis();
    void upgradeIsIdempotent();
    void freshEmptyFileGetsBaseline();
    void missingFileGetsBaseline();
    void refusesNonDatabase();
    void refusesMissingBaselineTable_data();
    void refusesMissingBaselineTable();
    void refusesForeignTablesOfSameName_data();
    void refusesForeignTablesOfSameName();
    void failedStepLeavesNoHalf();
    void failedStepAtProgramStartThenCleanStart();
    void displayExpressions();
    void reconnectsClosedConnection();
    void upgradesPreviousSchemaForEet2_data();
    void upgradesPreviousSchemaForEet2();
    void failedEet2StepLeavesNoHalf();
    void interfaceFromUrl_data();
    void interfaceFromUrl();
    void namedColumnsExist_data();
    void namedColumnsExist();
};

void TestDatabase::upgradesOldDatabase()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        Peek p(dir.dbFile());
        // Two receipts already exist before the upgrade, so the defaults it writes into existing
        // rows can be told apart from those of new rows.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo) values ('K1', 100, '240001')");
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo) values ('K1', 200, '240002')");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
        // A row inserted after prepare shows whether a value comes from an update of old rows or
        // from a column default.
        db::exec(o.db, "insert into eet (idkasa, celk_trzba) values ('K1', 0)");
    }
    Peek p(dir.dbFile());
    // The expected settings row, in the order of the select: two 'N' flags, rates 21, 15, 10 and
    // 21, od_do 'A', rozpis 'N'.
    QCOMPARE(settingsAfterUpgrade(p), (QVariantList{"N", "N", 21, 15, 10, 21, "A", "N"}));
    const auto rows = p.rows("select dph, zaklad_dph, suma_dph, idprovoz from eet order by id");
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i][0].toInt(), 0);
        QCOMPARE(rows[i][1].toDouble(), 0.0);
        QCOMPARE(rows[i][2].toDouble(), 0.0);
        QCOMPARE(rows[i][3].toString(), QString("11"));
    }
    // idprovoz "11" is written only into rows that existed at upgrade time; the added column
    // itself has no default.
    QVERIFY2(rows[2][3].isNull(), "rows inserted after the upgrade have idprovoz NULL");
    // The baseline eet table has 34 columns (index 33 is chyba), so mid(34) lists exactly the
    // appended ones, in the order they are added.
    QCOMPARE(columns(p, "eet").mid(34), (QStringList{"dph", "zaklad_dph", "suma_dph", "idprovoz", "eet_verze",
                                                     "test_odpoved", "transakce"}));
    // The baseline eet_nast table has 15 columns (pocet_tisku at index 14), so mid(15) is
    // everything the upgrades appended.
    QCOMPARE(columns(p, "eet_nast").mid(15),
             (QStringList{"jedn_rezim", "platce_dph", "dph1", "dph2", "dph3", "dphz", "od_do", "rozpis",
                          "url_v3", "dic_v3", "idprovoz_v3", "certsoubor_v3", "certheslo_v3"}));
    // SQLite keeps the statement text without its closing semicolon.
    QCOMPARE(p.scalar("select sql from sqlite_master where name = 'rozpis'").toString() + ";",
             db::rozpisCreateStatement());
    // Pins the exact text, line by line, so that the stored sql above and the statement cannot
    // both drift unnoticed.
    QCOMPARE(
        db::rozpisCreateStatement().split('\n'),
        (QStringList{"CREATE TABLE \"rozpis\" (", "\"id\"  INTEGER NOT NULL,",
                     "\"uctenka_cislo\"  VARCHAR(20),", "\"polozka\"  VARCHAR(50),", "\"cena\"  REAL(10,2),",
                     "\"ks\"  REAL(6,2),", "\"suma\"  REAL(10,2),", "PRIMARY KEY (\"id\")", ");"}));
}

void TestDatabase::testsOnlyDph1()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        Peek p(dir.dbFile());
        // Only dph1 is added by hand, to show which column prepare uses to decide that the rate
        // step is already done.
        p.exec("alter table eet_nast add column dph1 INTEGER");
        p.exec("update eet_nast set dph1 = 20");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    const QStringList cols = columns(p, "eet_nast");
    QVERIFY(cols.contains("dph1"));
    QVERIFY(!cols.contains("dph2"));
    QVERIFY(!cols.contains("dph3"));
    QVERIFY(!cols.contains("dphz"));
    QCOMPARE(p.scalar("select dph1 from eet_nast").toInt(), 20);
    // dph1 stays at its hand-added place, the other rate columns are never added, and the later
    // steps append after it.
    QCOMPARE(cols.mid(15), (QStringList{"dph1", "jedn_rezim", "platce_dph", "od_do", "rozpis", "url_v3",
                                        "dic_v3", "idprovoz_v3", "certsoubor_v3", "certheslo_v3"}));
}

void TestDatabase::keepsExistingRozpis()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    // A rozpis table of a foreign shape, with one row, must survive prepare untouched.
    const QString own = "CREATE TABLE rozpis (x TEXT, y INTEGER)";
    {
        Peek p(dir.dbFile());
        p.exec(own);
        p.exec("insert into rozpis values ('a', 1)");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    // The stored sql is compared exactly, so a drop and re-create would fail even if the columns
    // matched.
    QCOMPARE(p.scalar("select sql from sqlite_master where name = 'rozpis'").toString(), own);
    QCOMPARE(p.scalar("select count(*) from rozpis").toInt(), 1);
}

void TestDatabase::upgradeIsIdempotent()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    QString schemaBefore;
    QVariantList settingsBefore;
    {
        Peek p(dir.dbFile());
        // Ordering by name makes the concatenated schema text comparable between the two reads.
        for (const auto& r : p.rows("select sql from sqlite_master order by name"))
            schemaBefore += r[0].toString() + '\n';
        settingsBefore = p.rows("select * from eet_nast").value(0);
    }
    {
        Opened o(dir.dbFile());
        // total_changes counts rows inserted, updated or deleted on this connection, so equal
        // counts mean the second prepare wrote no data. Schema changes are not counted, hence the
        // sqlite_master comparison below.
        const int before = db::scalar(o.db, "select total_changes()").toInt();
        db::prepare(o.db);
        QCOMPARE(db::scalar(o.db, "select total_changes()").toInt(), before);
    }
    Peek p(dir.dbFile());
    QString schemaAfter;
    for (const auto& r : p.rows("select sql from sqlite_master order by name"))
        schemaAfter += r[0].toString() + '\n';
    QCOMPARE(schemaAfter, schemaBefore);
    QCOMPARE(p.rows("select * from eet_nast").value(0), settingsBefore);
}

void TestDatabase::freshEmptyFileGetsBaseline()
{
    TempProgramFolder dir;
    // A zero-byte file counts as a new database, not as a foreign file.
    QFile f(dir.dbFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    // 41 = 34 baseline columns + 4 receipt columns + 3 EET 2.0 columns; likewise 28 = 15 + 8
    // setting columns + 5 v3 columns.
    QCOMPARE(columns(p, "eet").size(), 41);
    QCOMPARE(columns(p, "eet").first(), QString("id"));
    QCOMPARE(columns(p, "eet").at(33), QString("chyba"));
    QCOMPARE(columns(p, "eet").mid(38), (QStringList{"eet_verze", "test_odpoved", "transakce"}));
    QCOMPARE(columns(p, "eet_nast").size(), 28);
    QCOMPARE(columns(p, "eet_nast").at(14), QString("pocet_tisku"));
    // A new file gets exactly one settings row, with the defaults checked below.
    QCOMPARE(p.scalar("select count(*) from eet_nast").toInt(), 1);
    const auto row = p.rows("select idkasa, idprovoz, url, timeout, overeni, uctenkova, pocet_tisku, ucel, "
                            "platce_dph, rozpis from eet_nast")
                         .value(0);
    QCOMPARE(row.value(0).toString(), QString("1"));
    QCOMPARE(row.value(1).toString(), QString("1"));
    // A new till starts on EET 2.0: the v3 service is abolished.
    QCOMPARE(row.value(2).toString(), QString("https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"));
    // Only a lower bound is fixed for timeout, so the default may rise without breaking the test.
    QVERIFY(row.value(3).toInt() >= 1000);
    QCOMPARE(row.value(4).toString(), QString("0"));
    QCOMPARE(row.value(5).toString(), QString("N"));
    QCOMPARE(row.value(6).toInt(), 1);
    QVERIFY(!row.value(7).toString().isEmpty());
    QCOMPARE(row.value(8).toString(), QString("N"));
    QCOMPARE(row.value(9).toString(), QString("N"));
    // rozpis is created for a new file as well, not only on upgrade.
    QVERIFY(p.scalar("select count(*) from sqlite_master where name = 'rozpis'").toInt() == 1);
}

void TestDatabase::missingFileGetsBaseline()
{
    TempProgramFolder dir;
    // Confirms the folder really starts without the file, so prepare is what creates it.
    QVERIFY(!QFile::exists(dir.dbFile()));
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    QCOMPARE(p.scalar("select count(*) from eet_nast").toInt(), 1);
}

void TestDatabase::refusesNonDatabase()
{
    TempProgramFolder dir;
    // The text plus 5000 filler bytes is far larger than a SQLite header, so the file cannot be
    // mistaken for an empty one.
    QByteArray content("Toto je textový soubor, ne databáze.\n");
    content += QByteArray(5000, 'x');
    {
        QFile f(dir.dbFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        // Refusal already happens at open time, inside the Opened constructor, before prepare is
        // ever called.
        Opened o(dir.dbFile());
        QFAIL("a text file was opened as a database");
    } catch (const VornixError& e) {
        // The message must name the database file and carry the refusal wording checked below.
        QVERIFY2(e.text().contains("eetlite.db3"), qPrintable(e.text()));
        QVERIFY2(e.text().contains("není databáze"), qPrintable(e.text()));
    }
    // Refusing must not touch the file, not even its header.
    QCOMPARE(fileBytes(dir.dbFile()), content);
}

void TestDatabase::refusesMissingBaselineTable_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("missing");
    // Each row creates a single table; missing is the table the error must name, in the quotes the
    // message uses.
    QTest::newRow("no eet") << "CREATE TABLE eet_nast (id INTEGER PRIMARY KEY, ucel TEXT)"
                            << "eet";
    QTest::newRow("no eet_nast") << "CREATE TABLE eet (id INTEGER PRIMARY KEY, celk_trzba INTEGER)"
                                 << "eet_nast";
    // With neither table present, the expected name is eet, so eet is checked before eet_nast.
    QTest::newRow("other table only") << "CREATE TABLE zakaznici (id INTEGER PRIMARY KEY)"
                                      << "eet";
}

void TestDatabase::refusesMissingBaselineTable()
{
    QFETCH(QString, create);
    QFETCH(QString, missing);
    TempProgramFolder dir;
    {
        Peek p(dir.dbFile());
        p.exec(create);
    }
    // The raw bytes are taken after Peek has closed, so the comparison sees the file as prepare
    // found it.
    const QByteArray before = fileBytes(dir.dbFile());
    {
        Opened o(dir.dbFile());
        try {
            db::prepare(o.db);
            QFAIL("a database without a baseline table was accepted");
        } catch (const VornixError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("„%1“").arg(missing)), qPrintable(e.text()));
        }
    }
    QCOMPARE(fileBytes(dir.dbFile()), before);
}

void TestDatabase::refusesForeignTablesOfSameName_data()
{
    QTest::addColumn<QString>("eet");
    QTest::addColumn<QString>("nast");
    QTest::addColumn<QString>("missing");
    // A table named eet without idkasa is judged foreign, even though eet_nast here is checked no
    // further.
    QTest::newRow("foreign eet") << "CREATE TABLE eet (id INTEGER PRIMARY KEY, nazev TEXT)"
                                 << "CREATE TABLE eet_nast (id INTEGER PRIMARY KEY, ucel TEXT)"
                                 << "„eet“ nemá sloupec „idkasa“";
    // An empty eet column selects the other branch of the test: the program's own eet plus an
    // eet_nast that lacks only pocet_tisku.
    QTest::newRow("eet_nast without pocet_tisku")
        << ""
        << "CREATE TABLE eet_nast (id INTEGER PRIMARY KEY, uzivatel VARCHAR(80), ucel VARCHAR(80), dic "
           "VARCHAR(12), idprovoz VARCHAR(10), idkasa VARCHAR(10), url VARCHAR(255), timeout INTEGER, "
           "certheslo VARCHAR(50), certsoubor VARCHAR(50), overeni VARCHAR(1), zahlavi VARCHAR(255), "
           "zapati VARCHAR(255), uctenkova VARCHAR(1))"
        << "„eet_nast“ nemá sloupec „pocet_tisku“";
}

void TestDatabase::refusesForeignTablesOfSameName()
{
    QFETCH(QString, eet);
    QFETCH(QString, nast);
    QFETCH(QString, missing);
    TempProgramFolder dir;
    // An empty eet value means a baseline eet table with only eet_nast replaced.
    if (eet.isEmpty()) {
        // The program's own eet table, a foreign eet_nast.
        makeBaselineDatabase(dir.dbFile());
        Peek p(dir.dbFile());
        p.exec("drop table eet_nast");
        p.exec(nast);
    } else {
        Peek p(dir.dbFile());
        p.exec(eet);
        p.exec(nast);
        // A row in the foreign eet makes sure that refusal does not depend on the table being
        // empty.
        p.exec("insert into eet (nazev) values ('cizí')");
    }
    const QByteArray before = fileBytes(dir.dbFile());
    {
        Opened o(dir.dbFile());
        try {
            db::prepare(o.db);
            QFAIL("a foreign database was accepted");
        } catch (const VornixError& e) {
            // The error must name the missing column and also contain the wording that says the
            // file was left as it was.
            QVERIFY2(e.text().contains(missing) && e.text().contains("beze změny"), qPrintable(e.text()));
        }
    }
    QCOMPARE(fileBytes(dir.dbFile()), before);
}

namespace
{
// A database whose receipt step fails half way: its second statement hits a trigger.
void makeFailingUpgrade(const QString& file)
{
    makeBaselineDatabase(file);
    Peek p(file);
    // The row matters: a row trigger on update fires only if the upgrade's update finds a row to
    // change.
    p.exec("insert into eet (celk_trzba, uctenka_cislo) values (121, '26-0001')");
    // RAISE(ABORT) undoes the current statement and returns its message as the error, so the
    // message can later be found in stderr.
    p.exec("create trigger vx_test_porucha before update on eet begin select raise(abort, 'porucha disku'); "
           "end");
}

// Checks that the receipt step completed, using the receipt that makeFailingUpgrade inserted.
void checkCompleteUpgrade(const QString& file)
{
    Peek p(file);
    const QStringList cols = columns(p, "eet");
    for (const char* c : {"dph", "zaklad_dph", "suma_dph", "idprovoz"})
        QVERIFY2(cols.contains(c), c);
    const auto r =
        p.rows("select dph, zaklad_dph, suma_dph, idprovoz from eet where uctenka_cislo = '26-0001'")
            .value(0);
    QCOMPARE(r.value(0).toInt(), 0);
    QCOMPARE(r.value(2).toDouble(), 0.0);
    QVERIFY(!r.value(2).isNull());
    QCOMPARE(r.value(3).toString(), QString("11"));
}
} // namespace

void TestDatabase::failedStepLeavesNoHalf()
{
    TempProgramFolder dir;
    makeFailingUpgrade(dir.dbFile());
    {
        Opened o(dir.dbFile());
        // prepare must let the trigger's failure out as a VornixError instead of carrying on.
        QVERIFY_THROWS_EXCEPTION(VornixError, db::prepare(o.db));
    }
    {
        Peek p(dir.dbFile());
        // The failed step left nothing of itself; the steps before it are complete.
        const QStringList cols = columns(p, "eet");
        // The added columns are gone, although the ALTERs ran before the failing update, so the
        // whole receipt step is undone together.
        QVERIFY(!cols.contains("dph"));
        QVERIFY(!cols.contains("zaklad_dph"));
        // rozpis 'N' comes from the earlier settings step, which was kept, so each step commits on
        // its own.
        QCOMPARE(p.scalar("select rozpis from eet_nast").toString(), QString("N"));
        // Once the trigger is gone, the next prepare must resume at the failed step and finish.
        p.exec("drop trigger vx_test_porucha");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    checkCompleteUpgrade(dir.dbFile());
}

void TestDatabase::failedStepAtProgramStartThenCleanStart()
{
    TempProgramFolder dir;
    makeFailingUpgrade(dir.dbFile());
    // Returns the program's exit code, -1 if it does not finish within 60 seconds (it is killed),
    // or -2 if it crashed. stderr is captured only when it finished.
    const auto start = [&](QByteArray* err) {
        // The silent invoice run without a file: the program starts, prepares its database and ends.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program finds its data folder through VORNIX_HOME, so it prepares the test's
        // database.
        env.insert("VORNIX_HOME", dir.path());
        // The display variables are removed so that the start cannot open a window and must run
        // without a GUI.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        endWithTestProcess(p);
        // The program is found through VORNIX_PROGRAM_DIR and started with the /jo argument.
        p.start(qEnvironmentVariable("VORNIX_PROGRAM_DIR") + "/vornix", {"/jo"});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    QByteArray err;
    // A failing step must stop the start with a nonzero code and pass the database error text to
    // stderr.
    QVERIFY(start(&err) != 0);
    QVERIFY2(err.contains("porucha disku"), err.constData());
    {
        Peek p(dir.dbFile());
        QVERIFY(!columns(p, "eet").contains("dph"));
        p.exec("drop trigger vx_test_porucha");
    }
    // After the trigger is removed, a second start must succeed and finish the upgrade.
    QCOMPARE(start(&err), 0);
    checkCompleteUpgrade(dir.dbFile());
}

void TestDatabase::displayExpressions()
{
    TempProgramFolder dir;
    Opened o(dir.dbFile());
    db::prepare(o.db);
    // dat_prijeti is left NULL so that the third expression can be checked on a missing value.
    db::exec(
        o.db,
        "insert into eet (celk_trzba, oddata, dat_trzby) values (5, '2024-03-05', '2024-03-05 07:08:09')");
    // In SQLite a double-quoted word that names no column is taken as a string, so "." is a
    // literal dot. For example, substr('2024-03-05',9,2) is '05', (6,2) is '03' and (1,4) is
    // '2024', giving 05.03.2024.
    QSqlQuery q = db::exec(
        o.db,
        "select substr(oddata,9,2) || \".\" || substr(oddata,6,2) || \".\" || substr(oddata,1,4) as prodd, "
        "substr(dat_trzby,9,2) || \".\" || substr(dat_trzby,6,2) || \".\" || substr(dat_trzby,1,4) || \" \" "
        "|| "
        "substr(dat_trzby,12,8) as updatt, substr(dat_prijeti ,9,2) || \".\" || substr(dat_prijeti,6,2) as "
        "updatp from eet");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("05.03.2024"));
    QCOMPARE(q.value(1).toString(), QString("05.03.2024 07:08:09"));
    // Concatenation with NULL yields NULL, so an unset dat_prijeti shows as nothing rather than as
    // dots.
    QVERIFY(q.value(2).isNull());
}

void TestDatabase::reconnectsClosedConnection()
{
    TempProgramFolder dir;
    Opened o(dir.dbFile());
    db::prepare(o.db);
    // The connection is closed on purpose: db::scalar must reopen it by itself and still return
    // the single settings row.
    o.db.close();
    QCOMPARE(db::scalar(o.db, "select count(*) from eet_nast").toInt(), 1);
}

namespace
{
// A database as the program left it before EET 2.0: every earlier upgrade step done, with a
// receipt that was registered, one that was sent without success and one never sent.
void makePreviousDatabase(const QString& file, const QString& url)
{
    makeBaselineDatabase(file);
    Peek p(file);
    for (const char* s :
         {"create table rozpis (id INTEGER NOT NULL, uctenka_cislo VARCHAR(20), polozka VARCHAR(50), "
          "cena REAL(10,2), ks REAL(6,2), suma REAL(10,2), PRIMARY KEY (id))",
          "alter table eet_nast add column jedn_rezim VARCHAR(1)",
          "alter table eet_nast add column platce_dph VARCHAR(1)",
          "alter table eet_nast add column dph1 INTEGER", "alter table eet_nast add column dph2 INTEGER",
          "alter table eet_nast add column dph3 INTEGER", "alter table eet_nast add column dphz INTEGER",
          "alter table eet_nast add column od_do VARCHAR(1)",
          "alter table eet_nast add column rozpis VARCHAR(1)",
          "update eet_nast set jedn_rezim = 'N', platce_dph = 'N', dph1 = 21, dph2 = 15, dph3 = 10, dphz = "
          "21, "
          "od_do = 'A', rozpis = 'N'",
          "alter table eet add column dph INTEGER", "alter table eet add column zaklad_dph REAL(8,2)",
          "alter table eet add column suma_dph REAL(8,2)", "alter table eet add column idprovoz VARCHAR(20)",
          "insert into eet (celk_trzba, uctenka_cislo, dat_trzby, dat_odesl, fik, pkp) values (100, "
          "'260001', "
          "'2026-11-02 10:00:00', '2026-11-02 10:00:01', 'b3a09b52-7c87-4014-a496-4c7a53cf9125-ff', 'PKP')",
          "insert into eet (celk_trzba, uctenka_cislo, dat_trzby, dat_odesl, chyba) values (200, '260002', "
          "'2026-11-02 11:00:00', '2026-11-02 11:00:01', 'timeout')",
          "insert into eet (celk_trzba, uctenka_cislo, dat_trzby) values (300, '260003', '2026-11-02 "
          "12:00:00')"})
        p.exec(s);
    // The URL is bound as a parameter, so each data row can vary it while the other v3 settings
    // stay fixed.
    p.exec("update eet_nast set url = ?, dic = 'CZ00000019', idprovoz = '273', certsoubor = 'v3.p12', "
           "certheslo = 'eet'",
           {url});
}
} // namespace

void TestDatabase::upgradesPreviousSchemaForEet2_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("keepsV3");
    // keepsV3 is true exactly for the rows whose URL is an interface 3 service; only those
    // settings are copied into the _v3 columns.
    QTest::newRow("v3 playground") << "https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3" << true;
    QTest::newRow("v3 production") << "https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3" << true;
    QTest::newRow("v4 playground") << "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4" << false;
    QTest::newRow("local v4 service") << "http://127.0.0.1:8443/eet/services/EETServiceSOAP/v4/" << false;
}

void TestDatabase::upgradesPreviousSchemaForEet2()
{
    QFETCH(QString, url);
    QFETCH(bool, keepsV3);
    TempProgramFolder dir;
    makePreviousDatabase(dir.dbFile(), url);
    QStringList eetBefore, nastBefore;
    QList<QVariantList> rowsBefore;
    {
        Peek p(dir.dbFile());
        eetBefore = columns(p, "eet");
        nastBefore = columns(p, "eet_nast");
        // Full rows are saved before the upgrade, to show that no existing value changes.
        rowsBefore = p.rows("select * from eet order by id");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    // An older program reads its columns by name and by position: both stay as they were.
    QCOMPARE(columns(p, "eet").mid(0, eetBefore.size()), eetBefore);
    QCOMPARE(columns(p, "eet").mid(eetBefore.size()),
             (QStringList{"eet_verze", "test_odpoved", "transakce"}));
    QCOMPARE(columns(p, "eet_nast").mid(0, nastBefore.size()), nastBefore);
    const auto rows = p.rows("select * from eet order by id");
    QCOMPARE(rows.size(), rowsBefore.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].mid(0, rowsBefore[i].size()), rowsBefore[i]);
    // Receipts sent so far went under interface 3; the never-sent one has no interface yet.
    const auto state = p.rows("select uctenka_cislo, eet_verze, test_odpoved from eet order by id");
    // The first two receipts both have dat_odesl set and get 3; the third was never sent and stays
    // NULL.
    QCOMPARE(state[0][1].toInt(), 3);
    QCOMPARE(state[1][1].toInt(), 3);
    QVERIFY(state[2][1].isNull());
    for (const auto& r : state)
        QVERIFY(r[2].isNull());
    const auto v3 =
        p.rows("select url_v3, dic_v3, idprovoz_v3, certsoubor_v3, certheslo_v3 from eet_nast").value(0);
    // For a v4 or local v4 URL the v3 columns stay NULL, so the settings row carries no stale
    // interface 3 data.
    if (keepsV3) {
        QCOMPARE(v3, (QVariantList{url, "CZ00000019", "273", "v3.p12", "eet"}));
    } else {
        for (const QVariant& v : v3)
            QVERIFY(v.isNull());
    }
    // The storno copy and the printing scratch table are built from "select * from eet".
    p.exec("create table eet_tu as select * from eet where 0");
    QCOMPARE(columns(p, "eet_tu"), columns(p, "eet"));
}

void TestDatabase::failedEet2StepLeavesNoHalf()
{
    TempProgramFolder dir;
    // An interface 3 URL is used so that, once the step succeeds, url_v3 has a value to check.
    makePreviousDatabase(dir.dbFile(), "https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3");
    {
        Peek p(dir.dbFile());
        // The trigger aborts the EET 2.0 step's update of existing receipts.
        p.exec(
            "create trigger vx_test_porucha before update on eet begin select raise(abort, 'porucha disku'); "
            "end");
    }
    {
        Opened o(dir.dbFile());
        QVERIFY_THROWS_EXCEPTION(VornixError, db::prepare(o.db));
    }
    {
        Peek p(dir.dbFile());
        // All three checks must hold: columns added to eet and to eet_nast vanish together, so
        // that step is one transaction across both tables.
        QVERIFY(!columns(p, "eet").contains("eet_verze"));
        QVERIFY(!columns(p, "eet").contains("test_odpoved"));
        QVERIFY(!columns(p, "eet_nast").contains("url_v3"));
        p.exec("drop trigger vx_test_porucha");
    }
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    // On retry the two sent receipts get interface 3 and the URL moves into url_v3.
    QCOMPARE(p.scalar("select count(*) from eet where eet_verze = 3").toInt(), 2);
    QCOMPARE(p.scalar("select url_v3 from eet_nast").toString(),
             QString("https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3"));
}

void TestDatabase::interfaceFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("version");
    // The rows pin the rule. A v4 path, or the v4 host with any port, in upper case or with no
    // path, gives 4, and a trailing slash does not matter. A v3 path wins over the v4 host, while
    // /v4 only in the query, or an empty URL, gives 3.
    QTest::newRow("v4 production") << "https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4" << 4;
    QTest::newRow("v4 playground with port")
        << "https://pg.trzbyeet.gov.cz:443/eet/services/EETServiceSOAP/v4" << 4;
    QTest::newRow("v4 host without path") << "https://PG.trzbyeet.gov.cz/" << 4;
    QTest::newRow("local v4, trailing slash") << "http://127.0.0.1:5000/v4/" << 4;
    QTest::newRow("v3 playground") << "https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3" << 3;
    QTest::newRow("local v3") << "http://localhost:5000/v3" << 3;
    QTest::newRow("v4 host, v3 path") << "https://trzbyeet.gov.cz/eet/v3" << 3;
    QTest::newRow("empty") << "" << 3;
    QTest::newRow("v4 only in the query") << "http://localhost/x?p=/v4" << 3;
}

void TestDatabase::interfaceFromUrl()
{
    QFETCH(QString, url);
    QFETCH(int, version);
    // eetif::interfaceForUrl is the rule that the settings upgrade applies, so keepsV3 in the
    // upgrade test follows these rows.
    QCOMPARE(eetif::interfaceForUrl(url), version);
#ifdef VORNIX_HAS_EETCLIENT
    // The component chooses its interface by the same rule.
    if (!url.isEmpty())
        QCOMPARE(eet::protocolForUrl(url.toStdString()), version);
#endif
}

// Every name of db/columns.h is a column of the database the program prepares, so a misspelt
// constant cannot read an empty value unnoticed.
void TestDatabase::namedColumnsExist_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // Row names read table.column; col::id and col::uctenka_cislo are checked in both eet and
    // rozpis.
    QTest::newRow("eet.id") << QString("eet") << col::id;
    QTest::newRow("eet.idkasa") << QString("eet") << col::idkasa;
    QTest::newRow("eet.uuid_zpravy") << QString("eet") << col::uuid_zpravy;
    QTest::newRow("eet.dat_odesl") << QString("eet") << col::dat_odesl;
    QTest::newRow("eet.uctenka_cislo") << QString("eet") << col::uctenka_cislo;
    QTest::newRow("eet.jmeno") << QString("eet") << col::jmeno;
    QTest::newRow("eet.ucelplatby") << QString("eet") << col::ucelplatby;
    QTest::newRow("eet.oddata") << QString("eet") << col::oddata;
    QTest::newRow("eet.dodata") << QString("eet") << col::dodata;
    QTest::newRow("eet.dat_trzby") << QString("eet") << col::dat_trzby;
    QTest::newRow("eet.celk_trzba") << QString("eet") << col::celk_trzba;
    QTest::newRow("eet.zakl_nepodl_dph") << QString("eet") << col::zakl_nepodl_dph;
    QTest::newRow("eet.zakl_dan1") << QString("eet") << col::zakl_dan1;
    QTest::newRow("eet.dan1") << QString("eet") << col::dan1;
    QTest::newRow("eet.zakl_dan2_sniz1") << QString("eet") << col::zakl_dan2_sniz1;
    QTest::newRow("eet.dan2_sniz1") << QString("eet") << col::dan2_sniz1;
    QTest::newRow("eet.zakl_dan3_sniz2") << QString("eet") << col::zakl_dan3_sniz2;
    QTest::newRow("eet.dan3_sniz2") << QString("eet") << col::dan3_sniz2;
    QTest::newRow("eet.cest_sluz") << QString("eet") << col::cest_sluz;
    QTest::newRow("eet.pouzit_zboz1") << QString("eet") << col::pouzit_zboz1;
    QTest::newRow("eet.pouzit_zboz2") << QString("eet") << col::pouzit_zboz2;
    QTest::newRow("eet.pouzit_zboz3") << QString("eet") << col::pouzit_zboz3;
    QTest::newRow("eet.urceno_cerp_zuct") << QString("eet") << col::urceno_cerp_zuct;
    QTest::newRow("eet.cerp_zuct") << QString("eet") << col::cerp_zuct;
    QTest::newRow("eet.rezim") << QString("eet") << col::rezim;
    QTest::newRow("eet.pkpplain") << QString("eet") << col::pkpplain;
    QTest::newRow("eet.pkp") << QString("eet") << col::pkp;
    QTest::newRow("eet.bkp") << QString("eet") << col::bkp;
    QTest::newRow("eet.fik") << QString("eet") << col::fik;
    QTest::newRow("eet.dat_prijeti") << QString("eet") << col::dat_prijeti;
    QTest::newRow("eet.zprava_xml") << QString("eet") << col::zprava_xml;
    QTest::newRow("eet.chyba") << QString("eet") << col::chyba;
    QTest::newRow("eet.dph") << QString("eet") << col::dph;
    QTest::newRow("eet.zaklad_dph") << QString("eet") << col::zaklad_dph;
    QTest::newRow("eet.suma_dph") << QString("eet") << col::suma_dph;
    QTest::newRow("eet.idprovoz") << QString("eet") << col::idprovoz;
    QTest::newRow("rozpis.id") << QString("rozpis") << col::id;
    QTest::newRow("rozpis.uctenka_cislo") << QString("rozpis") << col::uctenka_cislo;
    QTest::newRow("rozpis.polozka") << QString("rozpis") << col::polozka;
    QTest::newRow("rozpis.cena") << QString("rozpis") << col::cena;
    QTest::newRow("rozpis.ks") << QString("rozpis") << col::ks;
    QTest::newRow("rozpis.suma") << QString("rozpis") << col::suma;
    QTest::newRow("eet_nast.idprovoz") << QString("eet_nast") << col::idprovoz;
    QTest::newRow("eet_nast.uzivatel") << QString("eet_nast") << col::uzivatel;
    QTest::newRow("eet_nast.ucel") << QString("eet_nast") << col::ucel;
    QTest::newRow("eet_nast.dic") << QString("eet_nast") << col::dic;
    QTest::newRow("eet_nast.url") << QString("eet_nast") << col::url;
    QTest::newRow("eet_nast.timeout") << QString("eet_nast") << col::timeout;
    QTest::newRow("eet_nast.certheslo") << QString("eet_nast") << col::certheslo;
    QTest::newRow("eet_nast.certsoubor") << QString("eet_nast") << col::certsoubor;
    QTest::newRow("eet_nast.overeni") << QString("eet_nast") << col::overeni;
    QTest::newRow("eet_nast.zahlavi") << QString("eet_nast") << col::zahlavi;
    QTest::newRow("eet_nast.zapati") << QString("eet_nast") << col::zapati;
    QTest::newRow("eet_nast.uctenkova") << QString("eet_nast") << col::uctenkova;
    QTest::newRow("eet_nast.pocet_tisku") << QString("eet_nast") << col::pocet_tisku;
    QTest::newRow("eet_nast.jedn_rezim") << QString("eet_nast") << col::jedn_rezim;
    QTest::newRow("eet_nast.platce_dph") << QString("eet_nast") << col::platce_dph;
    QTest::newRow("eet_nast.dph1") << QString("eet_nast") << col::dph1;
    QTest::newRow("eet_nast.dph2") << QString("eet_nast") << col::dph2;
    QTest::newRow("eet_nast.dph3") << QString("eet_nast") << col::dph3;
    QTest::newRow("eet_nast.dphz") << QString("eet_nast") << col::dphz;
    QTest::newRow("eet_nast.od_do") << QString("eet_nast") << col::od_do;
    QTest::newRow("eet_nast.rozpis") << QString("eet_nast") << col::rozpis;
    // The array constants are checked element by element. addRow takes a printf-style format, and
    // %zu matches size_t.
    for (size_t i = 0; i < col::eetAmounts.size(); ++i)
        QTest::addRow("eet amount %zu", i) << QString("eet") << col::eetAmounts[i];
    for (size_t i = 0; i < col::vatByRate.size(); ++i) {
        // Each vatByRate entry pairs a base column with a tax column, and both must exist in eet.
        QTest::addRow("eet vat base %zu", i) << QString("eet") << col::vatByRate[i].base;
        QTest::addRow("eet vat %zu", i) << QString("eet") << col::vatByRate[i].vat;
    }
    for (size_t i = 0; i < col::rates.size(); ++i)
        QTest::addRow("eet_nast rate %zu", i) << QString("eet_nast") << col::rates[i];
}

void TestDatabase::namedColumnsExist()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    // Every data row builds its own freshly prepared database, so rows cannot affect one another.
    TempProgramFolder dir;
    {
        Opened o(dir.dbFile());
        db::prepare(o.db);
    }
    Peek p(dir.dbFile());
    // The failure message names the missing table.column, so a misspelt constant is reported
    // directly.
    QVERIFY2(columns(p, table).contains(column), qPrintable(table + "." + column));
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication, with no GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
