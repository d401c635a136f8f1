/*
 * Runs the program's update command: it reads the FTP settings and runs the update check, and on a
 * newer version it logs it, starts the downloaded installer and closes the program. All contact
 * with the window goes through UpdateHooks, where each hook is optional, and the text builders
 * supply the messages shown. The busy form is shown only in interactive mode, and BusyCloser
 * closes it on every way out, an exception included. In start mode the splash is closed once the
 * check ends or throws.
 */
#include "update/aktualizace.h"

#include "base/busyindicator.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "platform/detached.h"
#include "update/updatecheck.h"
#include "update/updateconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

namespace
{

// Closes the busy form however the command ends (an exception included).
struct BusyCloser {
    BusyIndicator* busy;
    ~BusyCloser()
    {
        if (busy)
            busy->close();
    }
};

void pump(const UpdateHooks& h)
{
    if (h.processEvents)
        h.processEvents();
}

bool appendLine(const QString& file, const QString& line)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8() + '\n';
    // True only when every byte of the line was written; a failed open or a short write returns
    // false.
    return f.write(bytes) == bytes.size();
}

} // namespace

QString updateNoticeText()
{
    return QStringLiteral("Nyní bude aktualizována aplikace Vornix.") + QLatin1Char('\n') +
           QStringLiteral("Nutný restart aplikace!");
}

QString updateLogLine(const QDateTime& now, const QString& version)
{
    // The C locale keeps the format independent of system settings: day and month have two digits
    // and the hour has no padding, as in 9:07:03.
    const QLocale c = QLocale::c();
    return c.toString(now.date(), QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           c.toString(now.time(), QStringLiteral("H:mm:ss")) + QStringLiteral(" - NOVÁ VERZE programu: ") +
           version;
}

QString updateFailureText(const UpdateCheckOutcome& outcome)
{
    // An empty failure text still yields a reason.
    const QString reason = outcome.failure.isEmpty() ? QStringLiteral("neznámá chyba") : outcome.failure;
    // unreachable selects the wording for a server that never answered.
    if (outcome.unreachable)
        return QStringLiteral("Server s aktualizacemi není dostupný, novou verzi nelze zjistit.\nDůvod: %1")
            .arg(reason);
    return QStringLiteral("Kontrola nové verze se nezdařila, novou verzi nelze zjistit.\nDůvod: %1")
        .arg(reason);
}

QString packageUpdateText()
{
    return QStringLiteral("Aktualizace přes FTP je v této instalaci vypnuta: Vornix byl nainstalován "
                          "balíčkem systému a novou verzi instaluje správce balíčků (například apt).");
}

UpdateResult Aktualizaceprogr(bool startMode, const UpdateHooks& h)
{
    // A package install is updated by the system's package manager: its installer could not
    // write the system's folders, and the executable's time says nothing about the version.
    const QString executable =
        h.executable.isEmpty() ? QCoreApplication::applicationFilePath() : h.executable;
    if (isPackageInstall(executable)) {
        if (startMode) {
            if (h.closeSplash)
                h.closeSplash();
        } else if (h.prompt) {
            h.prompt->message(packageUpdateText());
        }
        return UpdateResult::NothingNewer;
    }

    BusyCloser closer{h.busy};
    if (!startMode && h.busy) {
        h.busy->show();
        h.busy->posun();
    }
    // Lets the busy form paint before the config read and the check run.
    pump(h);

    const QString dir = h.programDir.isEmpty() ? programFolder() : h.programDir;
    // Settings come from eet.ini in the program folder, or in the folder the hooks give.
    const UpdateConfig config = readUpdateConfig(QDir(dir).filePath(QStringLiteral("eet.ini")));

    UpdateCheckParams params;
    params.host = config.host;
    params.port = config.port;
    params.user = config.user;
    params.password = config.password;
    params.passive = config.passive;
    params.timeoutSeconds = h.timeoutSeconds;
    params.programDir = dir;
    // The installer is downloaded into the program folder itself.
    params.downloadDir = dir;
    params.executable = executable;
    // The check calls this during transfers, so the window keeps answering while files download.
    params.pump = h.processEvents;

    UpdateCheckOutcome outcome;
    try {
        outcome = runUpdateCheck(params);
    } catch (...) {
        // The splash must not outlive the start-up check, whatever happened.
        if (startMode && h.closeSplash)
            h.closeSplash();
        // Rethrown after the splash closes; BusyCloser closes the busy form on the way out.
        throw;
    }

    if (startMode) {
        if (h.closeSplash)
            h.closeSplash();
    } else if (h.busy) {
        h.busy->show();
        h.busy->posun();
        pump(h);
    }

    // runUpdateCheck reports Newer only after the installer was downloaded and its size matched
    // what the server announced; a failed or unverified download turns the result into Failed.
    if (outcome.result == UpdateResult::Newer) {
        QDir(dir).mkpath(QStringLiteral("updlog"));
        const Clock defaultClock;
        const Clock& clock = h.clock ? *h.clock : defaultClock;
        appendLine(QDir(dir).filePath(QStringLiteral("updlog/vornix.log")),
                   updateLogLine(clock.now(), QStringLiteral(VORNIX_VERSION)));
        if (h.busy)
            h.busy->close();
        if (h.prompt)
            h.prompt->message(updateNoticeText());

        // The file just downloaded is the one started, made executable first.
        QFile::setPermissions(outcome.installerPath, QFile::permissions(outcome.installerPath) |
                                                         QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                                         QFile::ExeOther);
        // cleanPath drops any trailing slash, so exactly one is added: a folder /opt/vornix/ gives
        // /DIR="/opt/vornix/".
        const QStringList arguments{QStringLiteral("/DIR=\"%1/\"").arg(QDir::cleanPath(dir))};
        // A hook can replace the detached start, for example in tests.
        const bool started = h.startProgram ? h.startProgram(outcome.installerPath, arguments, dir)
                                            : startDetachedProgram(outcome.installerPath, arguments, dir);
        if (!started) {
            // Closing without a running installer would leave the operator with nothing.
            if (h.prompt)
                h.prompt->show(QStringLiteral("Instalační program %1 se nepodařilo spustit.")
                                   .arg(QDir::toNativeSeparators(outcome.installerPath)),
                               PromptIcon::Warning, {QStringLiteral("OK")});
            return UpdateResult::Failed;
        }
        pump(h);
        if (h.closeProgram)
            h.closeProgram();
        return outcome.result;
    }

    // problem is set only when the installer's size could not be verified; the result is then
    // Failed, and this warning shows in start mode too.
    if (!outcome.problem.isEmpty()) {
        // A newer version exists but its installer could not be checked: say so, start nothing.
        if (h.busy && !startMode)
            h.busy->close();
        if (h.prompt)
            h.prompt->show(outcome.problem, PromptIcon::Warning, {QStringLiteral("OK")});
        return outcome.result;
    }
    // Start mode stays silent when nothing newer is found or the check failed.
    if (!startMode) {
        if (h.busy)
            h.busy->close();
        if (h.prompt) {
            // A failed check found nothing out: it must not read as "nothing newer".
            if (outcome.result == UpdateResult::Failed)
                h.prompt->show(updateFailureText(outcome), PromptIcon::Warning, {QStringLiteral("OK")});
            else
                h.prompt->message(QStringLiteral("Nebyla nalezena novější verze aplikace!"));
        }
    }
    return outcome.result;
}
