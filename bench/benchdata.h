#pragma once

#include "base/clock.h"
#include "base/prompt.h"
#include "db/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>

// The benchmark process's own temporary folder (removed when the process ends), so that runs
// side by side never share or spoil each other's databases.
inline QString benchFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vornix-bench-XXXXXX"));
    return dir.path();
}

// Builds (once per process) a program database with `receipts` receipts: 300 of them in the
// current month of the benchmark clock (11 December 2026), the rest spread evenly from
// 1 January 2016 to 30 November 2026, each registered and numbered yy0001.. per year. One
// statement generates them (a recursive CTE inside one transaction): a million take seconds.
inline QString benchDatabase(int receipts)
{
    const QString dir = benchFolder() + QStringLiteral("/db-%1").arg(receipts);
    const QString file = dir + QStringLiteral("/eetlite.db3");
    if (QFile::exists(file))
        return file;
    QDir().mkpath(dir);
    const QString conn = QStringLiteral("bench-build");
    {
        QSqlDatabase db = db::open(file, conn);
        db::prepare(db);
        std::fprintf(stderr, "building benchmark database of %d receipts in %s\n", receipts, qPrintable(dir));
        db::exec(db, QStringLiteral("delete from eet"));
        const int recent = std::min(300, receipts);
        const int older = receipts - recent;
        const qint64 start = QDateTime(QDate(2016, 1, 1), QTime(8, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 end = QDateTime(QDate(2026, 11, 30), QTime(18, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 recentStart = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).toSecsSinceEpoch();
        db::Transaction t(db);
        // The values are the benchmark's own numbers, written into the statement as integers.
        const QString sql =
            QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1), "
                "t(i, at) as (select i, case when i < %2 then %3 + %4 * i / %5 "
                "else %6 + (i - %2) * 2400 end from n), "
                "r(i, at, yy, seq) as (select i, datetime(at, 'unixepoch'), substr(strftime('%Y', at, "
                "'unixepoch'), 3, 2), "
                "row_number() over (partition by strftime('%Y', at, 'unixepoch') order by i) from t) "
                "insert into eet (idkasa, uuid_zpravy, dat_odesl, uctenka_cislo, jmeno, ucelplatby, oddata, "
                "dodata, dat_trzby, celk_trzba, pkp, bkp, fik, dat_prijeti, dph, zaklad_dph, suma_dph) "
                "select 'K1', 'uuid-' || i, at, yy || substr('0000' || seq, -4, 4), 'Host ' || (i % 5000), "
                "'Ubytování', date(at), date(at, '+1 day'), at, 100 + i % 4000, 'pkp', 'bkp', 'fik-' || i, "
                "at, 0, 0, 0 from r order by i")
                .arg(receipts)
                .arg(older)
                .arg(start)
                .arg(older > 1 ? end - start : 0)
                .arg(std::max(1, older - 1))
                .arg(recentStart);
        db::exec(db, sql);
        t.commit();
        db::exec(db, QStringLiteral("ANALYZE"));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return file;
}

// The benchmarks' clock stands on 11 December 2026, 10:00; their prompt answers every question
// with its first button.
class BenchClock : public Clock
{
  public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 11), QTime(10, 0)); }
};

class BenchPrompt : public Prompt
{
  public:
    int show(const QString&, PromptIcon, const QStringList&) override { return 1; }
};

// main() of a benchmark program that needs a Qt application object.
#define VORNIX_BENCHMARK_MAIN()                                                                              \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
