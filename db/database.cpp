/*
 * Opens the program's SQLite file and brings it to the shape the program needs. open looks at the
 * file's first bytes before SQLite touches it, then opens or reuses a named Qt connection and
 * reads the schema once, so an unreadable file fails at once. prepare then checks or creates the
 * oldest tables, adds every later column in steps that are each done whole or not at all, and
 * creates indexes. exec, scalar and Transaction are the helpers for every statement: each failure
 * is thrown as a VornixError whose Czech text also carries the statement, and an uncommitted
 * Transaction rolls back when it goes out of scope.
 */
#include "db/database.h"

#include "base/eetinterface.h"
#include "base/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

namespace db
{

namespace
{

// Prefers the driver's own text and falls back to Qt's. A locked or read-only file gets a Czech
// sentence, with the raw text kept in parentheses.
QString describe(const QSqlError& e)
{
    QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    if (text.contains(QLatin1String("database is locked")))
        return QStringLiteral("databáze je zamčena jiným programem (%1)").arg(text);
    if (text.contains(QLatin1String("readonly")) || text.contains(QLatin1String("read-only")))
        return QStringLiteral("do databáze nelze zapisovat (%1)").arg(text);
    return text;
}

// The oldest shape of the receipts table. A new file is created from it, and baselineColumns reads
// its column list to check an existing file. So each entry must stay "name TYPE", with entries
// separated by a comma and a space.
const char* const baselineEet = "CREATE TABLE eet ("
                                "id INTEGER PRIMARY KEY, "
                                "idkasa VARCHAR(20), "
                                "uuid_zpravy VARCHAR(36), "
                                "dat_odesl VARCHAR(19), "
                                "prvni_zaslani VARCHAR(1), "
                                "uctenka_cislo VARCHAR(20), "
                                "jmeno VARCHAR(50), "
                                "ucelplatby VARCHAR(100), "
                                "oddata VARCHAR(10), "
                                "dodata VARCHAR(10), "
                                "dat_trzby VARCHAR(19), "
                                "celk_trzba INTEGER, "
                                "zakl_nepodl_dph REAL, "
                                "zakl_dan2_sniz1 REAL, "
                                "dan2_sniz1 REAL, "
                                "zakl_dan3_sniz2 REAL, "
                                "dan3_sniz2 REAL, "
                                "zakl_dan1 REAL, "
                                "dan1 REAL, "
                                "cest_sluz REAL, "
                                "pouzit_zboz1 REAL, "
                                "pouzit_zboz2 REAL, "
                                "pouzit_zboz3 REAL, "
                                "celkem_za_prijate_obaly REAL, "
                                "urceno_cerp_zuct INTEGER, "
                                "cerp_zuct INTEGER, "
                                "rezim VARCHAR(1), "
                                "pkpplain VARCHAR(150), "
                                "pkp VARCHAR(350), "
                                "bkp VARCHAR(64), "
                                "fik VARCHAR(100), "
                                "dat_prijeti VARCHAR(19), "
                                "zprava_xml VARCHAR(2048), "
                                "chyba VARCHAR(255))";

// Settings table in its oldest shape. ensureBaseline uses it in the same two ways as the receipts
// table.
const char* const baselineNast = "CREATE TABLE eet_nast ("
                                 "id INTEGER PRIMARY KEY, "
                                 "uzivatel VARCHAR(80), "
                                 "ucel VARCHAR(80), "
                                 "dic VARCHAR(12), "
                                 "idprovoz VARCHAR(10), "
                                 "idkasa VARCHAR(10), "
                                 "url VARCHAR(255), "
                                 "timeout INTEGER, "
                                 "certheslo VARCHAR(50), "
                                 "certsoubor VARCHAR(50), "
                                 "overeni VARCHAR(1), "
                                 "zahlavi VARCHAR(255), "
                                 "zapati VARCHAR(255), "
                                 "uctenkova VARCHAR(1), "
                                 "pocet_tisku INTEGER)";

// The column names of a baseline CREATE TABLE statement.
QStringList baselineColumns(const char* create)
{
    // Example: the text after the first '(' is split at ", ". The entry "id INTEGER PRIMARY KEY"
    // gives "id", and the last entry "chyba VARCHAR(255))" gives "chyba".
    const QString text = QString::fromLatin1(create);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    QStringList out;
    for (const QString& part : text.mid(open + 1).split(QStringLiteral(", ")))
        out << part.section(QLatin1Char(' '), 0, 0);
    return out;
}

void run(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw VornixError(QStringLiteral("Chyba databáze: %1\nPříkaz: %2").arg(describe(q.lastError()), sql));
}

bool pragmaHas(QSqlQuery& q, const QString& table, const QString& column)
{
    run(q, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    bool found = false;
    while (q.next())
        if (q.value(QStringLiteral("name")).toString() == column)
            found = true;
    q.finish();
    return found;
}

} // namespace

// Used by upgrade when the file has no rozpis table yet.
QString rozpisCreateStatement()
{
    return QStringLiteral("CREATE TABLE \"rozpis\" (\n"
                          "\"id\"  INTEGER NOT NULL,\n"
                          "\"uctenka_cislo\"  VARCHAR(20),\n"
                          "\"polozka\"  VARCHAR(50),\n"
                          "\"cena\"  REAL(10,2),\n"
                          "\"ks\"  REAL(6,2),\n"
                          "\"suma\"  REAL(10,2),\n"
                          "PRIMARY KEY (\"id\")\n"
                          ");");
}

QSqlDatabase open(const QString& file, const QString& name)
{
    const QFileInfo info(file);
    if (info.exists()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw VornixError(QStringLiteral("Databázi „%1“ nelze otevřít: %2")
                                  .arg(QDir::toNativeSeparators(file), f.errorString()));
        // An empty file is let through, so SQLite can set it up as a new database. Any other file
        // whose first 16 bytes are not the SQLite header is refused before the driver opens it or
        // writes to it.
        const QByteArray head = f.read(16);
        if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16))
            throw VornixError(QStringLiteral("Soubor „%1“ není databáze SQLite. Soubor zůstal beze změny.")
                                  .arg(QDir::toNativeSeparators(file)));
    } else if (!QFileInfo(info.absolutePath()).isWritable()) {
        throw VornixError(QStringLiteral("Databázi „%1“ nelze založit: do složky nelze zapisovat.")
                              .arg(QDir::toNativeSeparators(file)));
    }

    // A connection that already has this name is reused without opening it, and it is pointed at
    // this file.
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    // Another process holding a lock makes statements wait up to 5000 ms before they fail with
    // "database is locked".
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw VornixError(QStringLiteral("Databázi „%1“ nelze otevřít: %2")
                              .arg(QDir::toNativeSeparators(file), describe(db.lastError())));
    // Reading the schema makes SQLite check the file now rather than at the first command.
    QSqlQuery q(db);
    // On failure the query is finished and the connection closed before throwing, so no open
    // handle is left under this name.
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QString why = describe(q.lastError());
        q.finish();
        db.close();
        throw VornixError(
            QStringLiteral("Databázi „%1“ nelze číst: %2").arg(QDir::toNativeSeparators(file), why));
    }
    return db;
}

void ensureBaseline(QSqlDatabase& db)
{
    const int tables =
        scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'table'")).toInt();
    // A file without tables, new or empty, gets both tables and one settings row with default
    // values. This is one transaction, so a failure leaves the file empty. The fourteen bound
    // values follow the column list in order. prepare still calls upgrade afterwards to add the
    // later columns.
    if (tables == 0) {
        Transaction t(db);
        QSqlQuery q(db);
        run(q, QString::fromLatin1(baselineEet));
        run(q, QString::fromLatin1(baselineNast));
        exec(db,
             QStringLiteral(
                 "insert into eet_nast (uzivatel, ucel, dic, idprovoz, idkasa, url, timeout, certheslo, "
                 "certsoubor, overeni, zahlavi, zapati, uctenkova, pocet_tisku) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QString(), QStringLiteral("Tržba"), QString(), QStringLiteral("1"), QStringLiteral("1"),
              QStringLiteral("https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4"), 3000, QString(),
              QString(), QStringLiteral("0"), QString(), QString(), QStringLiteral("N"), 1});
        t.commit();
        return;
    }
    // The file is only read at this point, so refusing it leaves it unchanged.
    for (const char* table : {"eet", "eet_nast"}) {
        const QVariant found =
            scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?"),
                   {QString::fromLatin1(table)});
        if (found.toInt() == 0)
            throw VornixError(
                QStringLiteral("Databáze „%1“ neobsahuje tabulku „%2“. Databáze zůstala beze změny.")
                    .arg(QDir::toNativeSeparators(db.databaseName()), QString::fromLatin1(table)));
    }
    // Tables of these names alone do not make the file this program's: every column of the
    // oldest shape must be there before anything is written.
    const struct {
        const char* table;
        const char* create;
    } baselines[] = {{"eet", baselineEet}, {"eet_nast", baselineNast}};
    for (const auto& b : baselines) {
        const QString table = QString::fromLatin1(b.table);
        QStringList present;
        QSqlQuery q = exec(db, QStringLiteral("select name from pragma_table_info(?)"), {table});
        while (q.next())
            present << q.value(0).toString();
        q.finish();
        for (const QString& column : baselineColumns(b.create))
            if (!present.contains(column, Qt::CaseInsensitive))
                throw VornixError(QStringLiteral("Databáze „%1“ není databází tohoto programu: tabulka „%2“ "
                                                 "nemá sloupec „%3“. Databáze zůstala beze změny.")
                                      .arg(QDir::toNativeSeparators(db.databaseName()), table, column));
    }
}

void upgrade(QSqlDatabase& db)
{
    QSqlQuery q(db);
    const auto nast = QStringLiteral("eet_nast");
    const auto eet = QStringLiteral("eet");

    // The rozpis table exists if table_info returns at least one row.
    run(q, QStringLiteral("PRAGMA table_info(rozpis)"));
    const bool hasRozpis = q.next();
    q.finish();
    if (!hasRozpis) {
        Transaction t(db);
        run(q, rozpisCreateStatement());
        t.commit();
    }

    // A step is known to be done by its first column, so each step runs whole or not at all:
    // its column additions and updates share one transaction, and a failure (or the end of the
    // process) in the middle leaves the database as before the step, for the next start.
    auto step = [&](const QString& table, const QString& column,
                    std::initializer_list<const char*> statements) {
        // Only the step's first column is checked. The dph step, for example, adds dph, zaklad_dph
        // and suma_dph, so all three have to share this transaction, or a half-done step would
        // look finished.
        if (pragmaHas(q, table, column))
            return;
        Transaction t(db);
        for (const char* s : statements)
            run(q, QString::fromUtf8(s));
        q.finish();
        t.commit();
    };
    step(nast, QStringLiteral("jedn_rezim"),
         {"alter table eet_nast add column jedn_rezim VARCHAR(1)", "update eet_nast set jedn_rezim = \"N\""});
    step(nast, QStringLiteral("platce_dph"),
         {"alter table eet_nast add column platce_dph VARCHAR(1)", "update eet_nast set platce_dph = \"N\""});
    step(nast, QStringLiteral("dph1"),
         {"alter table eet_nast add column dph1 INTEGER", "update eet_nast set dph1 = 21",
          "alter table eet_nast add column dph2 INTEGER", "update eet_nast set dph2 = 15",
          "alter table eet_nast add column dph3 INTEGER", "update eet_nast set dph3 = 10",
          "alter table eet_nast add column dphz INTEGER", "update eet_nast set dphz = 21"});
    step(nast, QStringLiteral("od_do"),
         {"alter table eet_nast add column od_do VARCHAR(1)", "update eet_nast set od_do = \"A\""});
    step(nast, QStringLiteral("rozpis"),
         {"alter table eet_nast add column rozpis VARCHAR(1)", "update eet_nast set rozpis = \"N\""});
    // Receipts that are already stored get 0 in the new VAT columns.
    step(eet, QStringLiteral("dph"),
         {"alter table eet add column dph INTEGER", "update eet set dph = 0",
          "alter table eet add column zaklad_dph REAL(8,2)", "update eet set zaklad_dph = 0.00",
          "alter table eet add column suma_dph REAL(8,2)", "update eet set suma_dph = 0.00"});
    step(eet, QStringLiteral("idprovoz"),
         {"alter table eet add column idprovoz VARCHAR(20)", "update eet set idprovoz = \"11\""});

    // EET 2.0: each receipt remembers the interface its attempts went under (receipts sent
    // so far all went under 3) and whether the confirming answer was a test answer; the POK
    // takes the FIK's column. The settings keep what a receipt of interface 3 needs to be
    // sent again after the endpoint moved to interface 4. Only columns are added, so an
    // older program still opens the database and finds its columns where they were.
    if (!pragmaHas(q, eet, QStringLiteral("eet_verze"))) {
        // This cannot use step, because settings rows have to be read between the column additions
        // and the updates. Its first column, eet_verze, marks the whole block as done.
        Transaction t(db);
        for (const char* s : {"alter table eet add column eet_verze INTEGER",
                              "update eet set eet_verze = 3 where dat_odesl NOTNULL",
                              "alter table eet add column test_odpoved VARCHAR(1)",
                              "alter table eet_nast add column url_v3 VARCHAR(255)",
                              "alter table eet_nast add column dic_v3 VARCHAR(12)",
                              "alter table eet_nast add column idprovoz_v3 VARCHAR(10)",
                              "alter table eet_nast add column certsoubor_v3 VARCHAR(255)",
                              "alter table eet_nast add column certheslo_v3 VARCHAR(50)"})
            run(q, QString::fromUtf8(s));
        q.finish();
        // The matching row ids are collected first and the reading query is finished before any
        // update runs on the same table. Only rows whose url interfaceForUrl maps to 3 get their
        // current settings copied into the _v3 columns.
        QSqlQuery rows(db);
        run(rows, QStringLiteral("select rowid, url from eet_nast"));
        QList<qlonglong> v3Rows;
        while (rows.next())
            if (eetif::interfaceForUrl(rows.value(1).toString()) == 3)
                v3Rows << rows.value(0).toLongLong();
        rows.finish();
        for (const qlonglong row : v3Rows) {
            // Any failure throws past t, which rolls the whole block back. eet_verze is then still
            // missing, so the next start repeats the block.
            if (!q.prepare(
                    QStringLiteral("update eet_nast set url_v3 = url, dic_v3 = dic, idprovoz_v3 = idprovoz, "
                                   "certsoubor_v3 = certsoubor, certheslo_v3 = certheslo where rowid = ?")))
                throw VornixError(QStringLiteral("Chyba databáze: %1").arg(describe(q.lastError())));
            q.addBindValue(row);
            if (!q.exec())
                throw VornixError(QStringLiteral("Chyba databáze: %1").arg(describe(q.lastError())));
        }
        q.finish();
        t.commit();
    }
    // The service's tracing id of the last answer, error or failed exchange of a receipt
    // (X-Global-Transaction-Id): the support of the Financial Administration finds a message by it.
    step(eet, QStringLiteral("transakce"), {"alter table eet add column transakce VARCHAR(64)"});
}

void ensureIndexes(QSqlDatabase& db)
{
    // Equality look-ups only (working row, unsent receipts, numbering, list range): an index
    // scan of equal keys returns rows in row order, so no unordered query changes its order.
    QSqlQuery q(db);
    // IF NOT EXISTS lets this run on every start.
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_eet_celk_trzba ON eet (celk_trzba)"));
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_eet_uctenka_cislo ON eet (uctenka_cislo)"));
    // SQLite uses an expression index only for a query that writes the same trim(uctenka_cislo)
    // expression.
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_eet_cislo_trim ON eet (trim(uctenka_cislo))"));
    // An existing rozpis table may lack uctenka_cislo, and an index on a missing column would
    // fail.
    if (pragmaHas(q, QStringLiteral("rozpis"), QStringLiteral("uctenka_cislo")))
        run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_rozpis_cislo ON rozpis (uctenka_cislo)"));
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_eet_dat_trzby ON eet (dat_trzby)"));
    run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS vx_eet_fik ON eet (fik)"));
}

void prepare(QSqlDatabase& db)
{
    // The baseline check comes first, so a foreign file is refused before any write. Indexes come
    // last, because the rozpis table they may use is created in upgrade.
    ensureBaseline(db);
    upgrade(db);
    ensureIndexes(db);
}

bool hasColumn(QSqlDatabase& db, const QString& table, const QString& column)
{
    QSqlQuery q(db);
    return pragmaHas(q, table, column);
}

QSqlQuery exec(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    // A connection that was closed is opened again before the statement runs.
    if (!db.isOpen() && !db.open())
        throw VornixError(QStringLiteral("Databázi nelze znovu otevřít: %1").arg(describe(db.lastError())));
    QSqlQuery q(db);
    // Forward-only reading keeps the driver from caching the rows already read.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw VornixError(QStringLiteral("Chyba databáze: %1\nPříkaz: %2").arg(describe(q.lastError()), sql));
    // Values are bound to the ? marks by position, in list order.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw VornixError(QStringLiteral("Chyba databáze: %1\nPříkaz: %2").arg(describe(q.lastError()), sql));
    return q;
}

QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    // Returns the first column of the first row, or a null QVariant if there are no rows. select
    // count(*) always returns one row.
    QSqlQuery q = exec(db, sql, values);
    if (q.next())
        return q.value(0);
    return QVariant();
}

// QSqlDatabase is a handle, so taking it by value still works on the caller's connection.
Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.isOpen() && !m_db.open())
        throw VornixError(QStringLiteral("Databázi nelze znovu otevřít: %1").arg(describe(m_db.lastError())));
    if (!m_db.transaction())
        throw VornixError(QStringLiteral("Transakci nelze zahájit: %1").arg(describe(m_db.lastError())));
}

Transaction::~Transaction()
{
    // Any exception between construction and commit() undoes everything done inside the
    // transaction.
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw VornixError(QStringLiteral("Transakci nelze potvrdit: %1").arg(describe(m_db.lastError())));
    // This is set only after a successful commit, so a failed commit still rolls back in the
    // destructor.
    m_done = true;
}

} // namespace db
