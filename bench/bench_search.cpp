// The search dialog's first results ("Hledat": the dialog opens and the operator has typed a
// payer's name) on databases of 1,000 and 1,000,000 receipts. The rows are read as the list
// needs them, so the time should hardly grow with the database. Beside it, the full read of
// every row (what the dialog did before) and the sqlite3 command-line tool on the same rows.
#include "bench/benchdata.h"
#include "receipts/loading.h"
#include "ui/searchdialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace
{

void firstResults(benchmark::State& state, const QString& needle, bool parts)
{
    const QString file = benchDatabase(static_cast<int>(state.range(0)));
    {
        QSqlDatabase db = db::open(file, QStringLiteral("bench"));
        int rows = 0;
        for (auto _ : state) {
            SearchModel model;
            model.setSource(searchPages(db));
            model.filter(needle, parts);
            rows = model.rowCount();
            benchmark::DoNotOptimize(rows);
            if (!model.error().isEmpty()) {
                state.SkipWithError(qPrintable(model.error()));
                break;
            }
        }
        state.counters["first_rows"] = rows;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

// Opening the dialog: the first rows of all receipts.
void BM_SearchFirstOpen(benchmark::State& state)
{
    firstResults(state, QString(), true);
}

// A payer's name typed ("host 12": about one receipt in fifty).
void BM_SearchFirstPayer(benchmark::State& state)
{
    firstResults(state, QStringLiteral("host 12"), true);
}

// Every row read at once.
void BM_SearchFullLoad(benchmark::State& state)
{
    const QString file = benchDatabase(static_cast<int>(state.range(0)));
    {
        QSqlDatabase db = db::open(file, QStringLiteral("bench"));
        size_t rows = 0;
        for (auto _ : state) {
            const auto entries = loadSearchEntries(db);
            rows = static_cast<size_t>(entries.size());
            benchmark::DoNotOptimize(entries.data());
        }
        state.counters["rows"] = static_cast<double>(rows);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

// The same statement in the sqlite3 command-line tool, output discarded; process start-up
// is measured separately and taken off.
void BM_SearchFullSqliteCli(benchmark::State& state)
{
    const QString file = benchDatabase(static_cast<int>(state.range(0)));
    const auto run = [&](const QString& sql) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("sqlite3"), {file, sql});
        p.waitForFinished(-1);
        return t.nsecsElapsed() / 1e9;
    };
    const double empty = run(QStringLiteral("select 1"));
    for (auto _ : state)
        state.SetIterationTime(std::max(0.0, run(searchSql()) - empty));
}

// Building the million-receipt database itself.
void BM_GenerateDatabase(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchDatabase(static_cast<int>(state.range(0)));
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_GenerateDatabase)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstOpen)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstPayer)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFullLoad)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFullSqliteCli)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

VORNIX_BENCHMARK_MAIN()
