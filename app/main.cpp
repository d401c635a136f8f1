#include "app/application.h"
#include "app/stderrprompt.h"
#include "base/paths.h"
#include "platform/focusedtext.h"
#include "ui/czech.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{

// Without a display Qt would abort with a message about reinstalling; say what is needed instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char* const noDisplayText =
    "vornix: Vornix potřebuje grafické prostředí (proměnná DISPLAY ani WAYLAND_DISPLAY není nastavena).\n"
    "        Spusťte ho v grafickém sezení, nebo bez obrazovky pod virtuálním X serverem:\n"
    "            xvfb-run -a vornix            (ukázka ze zdrojů: xvfb-run -a bash scripts/run.sh)\n"
    "        Přepínač /jo (faktura ze souboru odeslat_fa.txt) obrazovku nepotřebuje.\n"
    "vornix: Vornix needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
    "        Start it in a desktop session, or without a screen under a virtual X server:\n"
    "            xvfb-run -a vornix            (the demo from the sources: xvfb-run -a bash scripts/run.sh)\n"
    "        The /jo switch (invoice from the file odeslat_fa.txt) needs no screen.\n";

} // namespace

int main(int argc, char* argv[])
{
    // The silent invoice run may be started by a service without a display: fall back to
    // the offscreen platform instead of failing.
    bool silent = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "/jo") == 0)
            silent = true;
    if (!hasDisplay()) {
        if (!silent) {
            std::fputs(noDisplayText, stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornix"));
    QApplication::setApplicationVersion(QStringLiteral(VORNIX_VERSION));
    useCzechStandardDialogs(app);

    // A package install keeps the program read-only under the system's folders: the trader's
    // data lives in a per-user folder, filled with the templates and the help on first start.
    if (isPackageInstall(QCoreApplication::applicationFilePath())) {
        if (qEnvironmentVariableIsEmpty("VORNIX_HOME"))
            qputenv("VORNIX_HOME", QFile::encodeName(userDataFolder()));
        try {
            fillUserFolder(QCoreApplication::applicationDirPath(), programFolder());
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "vornix: %s\n", e.what());
            return 1;
        }
    }
    // Ctrl+Alt+E reads other programs' text fields over the desktop's accessibility bus; they
    // show themselves there only while accessibility is on.
    if (!silent)
        enableDesktopAccessibility();

    Clock clock;
    StderrPrompt stderrPrompt;
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    Application vornix(QApplication::arguments().mid(1), clock, silent && headless ? &stderrPrompt : nullptr);
    vornix.start();
    return app.exec();
}
