// Completion ("náhled": numbering, VAT split, post; no preview paint) on databases of 1,000 and
// 1,000,000 receipts. The search dialog's benchmarks are in bench_search.cpp.
#include "bench/benchdata.h"
#include "receipts/completion.h"
#include "receipts/loading.h"
#include "till/till.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace
{

// A scratch copy of the benchmark database, so the benchmark's own receipts never spoil the cache.
QString scratchCopy(int receipts)
{
    const QString source = benchDatabase(receipts);
    const QString copy = source + QStringLiteral(".scratch");
    QFile::remove(copy);
    QFile::copy(source, copy);
    return copy;
}

void BM_Nahled(benchmark::State& state)
{
    const QString file = scratchCopy(static_cast<int>(state.range(0)));
    BenchClock clock;
    BenchPrompt prompt;
    {
        QSqlDatabase db = db::open(file, QStringLiteral("bench"));
        db::exec(db, QStringLiteral("update eet_nast set platce_dph = 'A'"));
        Till till(db, prompt, clock);
        till.showSteps();
        for (auto _ : state) {
            state.PauseTiming();
            till.novaUctenka();
            till.current.setValue(QStringLiteral("celk_trzba"), 121);
            till.current.setValue(QStringLiteral("ucelplatby"), QStringLiteral("Ubytování"));
            state.ResumeTiming();
            nahled(till, QStringLiteral("121"), QStringLiteral("Ubytování"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    QFile::remove(file);
}

} // namespace

BENCHMARK(BM_Nahled)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

VORNIX_BENCHMARK_MAIN()
