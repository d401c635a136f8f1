// The close-time resend of 1,000 unsent receipts against the local EET test service over
// loopback HTTP: receipts per second, each a full registration (build, sign, send, check the
// signed answer, store).
#include "base/busyindicator.h"
#include "base/clock.h"
#include "bench/benchdata.h"
#include "db/database.h"
#include "eet/registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{

// resendUnsent is handed this indicator. All three overrides do nothing, so its progress calls add
// nothing to the measured time.
class NoBusy : public BusyIndicator
{
  public:
    void show() override {}
    void posun() override {}
    void close() override {}
};

// The service's answer CA goes to eet-ca.pem in programFolder, where the till looks for it.
QString startService(QProcess& p, const QString& programFolder)
{
    // Quiet: nobody reads its per-request log here, and a full pipe would stall it.
    p.start(QStringLiteral(VORNIX_PROGRAM_DIR "/eet-testservice"),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--quiet"),
             QStringLiteral("--answer-ca-out"), programFolder + QStringLiteral("/eet-ca.pem")});
    // Polls standard output up to 100 times, waiting up to 100 ms each, about ten seconds in all.
    // Everything read so far is split again on each pass, because the "url " line can arrive in
    // pieces. An empty result means the service gave no address, and the caller skips the
    // benchmark.
    p.waitForStarted();
    QByteArray out;
    for (int i = 0; i < 100; ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("url "))
                return QString::fromUtf8(line.mid(4).trimmed());
    }
    return QString();
}

// Waits up to 60 s for the script to finish, then takes the last line of its standard output as
// the certificate's path.
QString demoCert(const QString& dir)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral(VORNIX_SOURCE_DIR "/scripts/make-demo-cert.sh"), dir});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput().trimmed().split('\n').last());
}

void BM_ResendThousand(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("VORNIX_HOME", dir.path().toLocal8Bit()); // the program folder of the registrations
    QProcess service;
    const QString url = startService(service, dir.path());
    if (url.isEmpty()) {
        state.SkipWithError("eet-testservice did not start");
        return;
    }
    const QString cert = demoCert(dir.path());
    Clock clock;
    NoBusy busy;
    int sent = 0;
    // Each pass builds a new database of 1000 unsent receipts while the timer is paused, so only
    // resendUnsent is measured.
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = dir.filePath(QStringLiteral("eetlite.db3"));
        QFile::remove(file);
        {
            QSqlDatabase db = db::open(file, QStringLiteral("bench"));
            db::prepare(db);
            // Points the settings row at the local service's URL and the demo certificate, with a
            // timeout of 5000.
            db::exec(db,
                     QStringLiteral("update eet_nast set url = ?, certsoubor = ?, certheslo = 'eet', "
                                    "dic = 'CZ1212121218', idprovoz = '11', idkasa = 'K1', timeout = 5000"),
                     {url, cert});
            // The 1000 inserts share one transaction, so the setup is one write instead of a
            // thousand.
            db::Transaction t(db);
            // Numbers are "26" plus i padded to four digits: i = 7 gives "260007" and i = 1000
            // gives "261000". Each row is inserted without a FIK, which is the column counted
            // afterwards.
            for (int i = 1; i <= 1000; ++i)
                db::exec(db,
                         QStringLiteral(
                             "insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby, "
                             "zakl_dan1, dan1) values ('K1', 121, ?, 'Nocleh', '2026-12-11 10:00:00', "
                             "100, 21)"),
                         {QStringLiteral("26%1").arg(i, 4, 10, QLatin1Char('0'))});
            t.commit();
            state.ResumeTiming();
            sent = resendUnsent(db, clock, busy);
            // The count runs with the timer paused. If fewer than 1000 receipts got a FIK, the run
            // is marked as an error instead of reporting a rate.
            state.PauseTiming();
            const int fiks =
                db::scalar(db, QStringLiteral("select count(*) from eet where fik NOTNULL")).toInt();
            if (fiks != 1000)
                state.SkipWithError("not every receipt got a FIK");
            // The connection is closed and its handle leaves scope before removeDatabase, because
            // Qt warns when a connection that is still in use is removed.
            db.close();
            state.ResumeTiming();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
    // Items are iterations times the value resendUnsent returned in the last pass.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sent);
    // kill() and then waitForFinished(), so the service process is reaped before the benchmark
    // ends.
    service.kill();
    service.waitForFinished();
}

} // namespace

BENCHMARK(BM_ResendThousand)->Iterations(1)->Unit(benchmark::kSecond);

VORNIX_BENCHMARK_MAIN()
