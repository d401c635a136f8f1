// Laying out a band that holds one long text (an invoice purpose or a note pasted whole):
// the time of Report::prepare for texts of growing size, to show it grows linearly.
#include "print/report.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace
{

QString longText(qsizetype size)
{
    // Words of varying length with an occasional line break, as pasted text has.
    static const QString words[] = {QStringLiteral("Ubytování "), QStringLiteral("pokoj "),
                                    QStringLiteral("č. 3, "),     QStringLiteral("snídaně "),
                                    QStringLiteral("a "),         QStringLiteral("parkování.\n")};
    QString out;
    out.reserve(size + 16);
    for (int i = 0; out.size() < size; ++i)
        out += words[i % 6];
    out.truncate(size);
    return out;
}

void layoutLongText(benchmark::State& state)
{
    const QString text = longText(state.range(0));
    for (auto _ : state) {
        Report r;
        r.loadFromText(QStringLiteral("#band title\n<p>[ucel]</p>\n"));
        r.setVariable(QStringLiteral("ucel"), text);
        r.prepare();
        benchmark::DoNotOptimize(r.pages().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(layoutLongText)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
