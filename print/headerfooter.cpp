#include "print/headerfooter.h"

#include "base/error.h"
#include "base/paths.h"
#include "db/database.h"
#include "print/receiptprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSqlQuery>

#include <unistd.h>

namespace
{

struct KnownEditor {
    const char* program;
    const char* waitOption; // keeps the editor in the foreground until its window closes
};

// Windowed editors an operator may choose, each with the option that keeps it in the
// foreground until its window closes.
const KnownEditor knownEditors[] = {
    {"gnome-text-editor", "--standalone"},
    {"gedit", "--wait"},
    {"xed", "--wait"},
    {"kate", "--block"},
    {"kwrite", nullptr},
    {"mousepad", "--disable-server"},
    {"pluma", nullptr},
    {"featherpad", "--standalone"},
    {"leafpad", nullptr},
    {"l3afpad", nullptr},
    {"geany", "--new-instance"},
    {"gvim", "--nofork"},
    {"code", "--wait"},
    {"xedit", nullptr},
};

} // namespace

bool isWindowedEditor(const QString& program)
{
    const QString name = QFileInfo(program).fileName();
    for (const KnownEditor& e : knownEditors)
        if (name == QLatin1String(e.program))
            return true;
    return false;
}

bool isTerminalEditor(const QStringList& command)
{
    if (command.isEmpty())
        return false;
    static const QStringList terminalOnly{QStringLiteral("vi"),        QStringLiteral("vim"),
                                          QStringLiteral("nvim"),      QStringLiteral("view"),
                                          QStringLiteral("vim.basic"), QStringLiteral("vim.tiny"),
                                          QStringLiteral("nano"),      QStringLiteral("pico"),
                                          QStringLiteral("joe"),       QStringLiteral("jed"),
                                          QStringLiteral("mcedit"),    QStringLiteral("micro"),
                                          QStringLiteral("ne"),        QStringLiteral("ed"),
                                          QStringLiteral("ex"),        QStringLiteral("mg"),
                                          QStringLiteral("kak"),       QStringLiteral("hx"),
                                          QStringLiteral("editor"),    QStringLiteral("sensible-editor")};
    const QString name = QFileInfo(command.first()).fileName();
    const QStringList options = command.mid(1);
    if (name == QLatin1String("vim") || name == QLatin1String("nvim") || name == QLatin1String("vi")) {
        if (options.contains(QStringLiteral("-g"))) // the windowed build of vim
            return false;
    }
    if (terminalOnly.contains(name))
        return true;
    if (name.startsWith(QLatin1String("emacs")))
        return options.contains(QStringLiteral("-nw")) ||
               options.contains(QStringLiteral("--no-window-system")) ||
               options.contains(QStringLiteral("-t")) || options.contains(QStringLiteral("--tty"));
    return false;
}

bool hasTerminal()
{
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

QStringList externalEditorCommand(const QString& configured, bool haveTerminal, QString* refusal)
{
    if (refusal)
        refusal->clear();
    const QStringList cmd = QProcess::splitCommand(configured.trimmed());
    if (cmd.isEmpty())
        return {};
    if (isTerminalEditor(cmd) && !haveTerminal) {
        // It would wait for keys nobody can type, and the till would wait for it for ever.
        if (refusal)
            *refusal = QStringLiteral("Editor „%1“ pracuje jen v terminálu a program žádný nemá; text se "
                                      "upravuje ve vestavěném editoru.")
                           .arg(configured.trimmed());
        return {};
    }
    if (cmd.size() == 1) {
        // A known windowed editor named alone gets its option that keeps it until closed;
        // otherwise it may hand the file to a running instance and return at once.
        const QString name = QFileInfo(cmd.first()).fileName();
        for (const KnownEditor& e : knownEditors)
            if (name == QLatin1String(e.program) && e.waitOption)
                return {cmd.first(), QLatin1String(e.waitOption)};
    }
    return cmd;
}

bool SystemTextEditor::editAndWait(const QString& file)
{
    QStringList args = m_command;
    if (args.isEmpty())
        return false;
    const QString program = args.takeFirst();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args << QDir::toNativeSeparators(file));
    if (!p.waitForStarted(-1))
        return false;
    p.waitForFinished(-1);
    return true;
}

void editStoredText(QSqlDatabase& db, const QString& column, const QString& fileName,
                    TextEditorRunner& editor)
{
    // The value travels as raw bytes: read as a blob, written back as text of the same bytes.
    QSqlQuery q =
        db::exec(db, QStringLiteral("select rowid, cast(%1 as blob) from eet_nast limit 1").arg(column));
    if (!q.next())
        throw VornixError(QStringLiteral("V databázi chybí řádek nastavení."));
    const qlonglong rowid = q.value(0).toLongLong();
    const QByteArray stored = q.value(1).toByteArray();
    q.finish();

    const QString path = programFile(fileName);
    QByteArray written;
    for (const QByteArray& line : splitLines(stored))
        written += line + "\r\n";
    {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(written) != written.size() || !f.commit())
            throw VornixError(QStringLiteral("Soubor „%1“ nelze zapsat: %2")
                                  .arg(QDir::toNativeSeparators(path), f.errorString()));
    }

    editor.editAndWait(path);

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw VornixError(QStringLiteral("Soubor „%1“ nelze přečíst: %2")
                              .arg(QDir::toNativeSeparators(path), f.errorString()));
    const QByteArray edited = f.readAll();
    if (edited == written)
        return;          // closed without saving (or not started): the stored text stays exactly as it was
    QByteArray text(""); // empty, not NULL: an emptied header is stored as an empty text
    for (const QByteArray& line : splitLines(edited))
        text += line + "\r\n";
    db::exec(db, QStringLiteral("update eet_nast set %1 = cast(? as text) where rowid = ?").arg(column),
             {text, rowid});
}
