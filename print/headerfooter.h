#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Runs the operator's text editor on a file and returns when the editing has ended.
class TextEditorRunner
{
  public:
    virtual ~TextEditorRunner() = default;
    // Returns false when no editor could be started (the file is then read back unchanged).
    virtual bool editAndWait(const QString& file) = 0;
};

// The operator's external editor (chosen in the application settings) as a program and its
// options; the file is added last. The environment ($VISUAL, $EDITOR) is never consulted: a
// till started from a desktop menu has no terminal for the editor those usually name.
// Returns an empty command when nothing is chosen or the choice cannot run here (a terminal
// editor without a terminal); then *refusal (when given) says why in a Czech sentence.
QStringList externalEditorCommand(const QString& configured, bool haveTerminal, QString* refusal = nullptr);
// True for editors that open a window of their own (so they can run without a terminal).
bool isWindowedEditor(const QString& program);
// True for a command line that runs an editor inside a terminal (vi, vim, nano, emacs -nw ...).
bool isTerminalEditor(const QStringList& command);
// Whether this process has a terminal an editor could use (standard input and output).
bool hasTerminal();

// Starts an editor command and waits without a time limit.
class SystemTextEditor : public TextEditorRunner
{
  public:
    explicit SystemTextEditor(QStringList command) : m_command(std::move(command)) {}
    bool editAndWait(const QString& file) override;

  private:
    QStringList m_command;
};

// "Text záhlaví" / "Text zápatí": the stored value of `column` ("zahlavi" or "zapati") goes
// line by line, each line followed by CR LF and its bytes unchanged, into `fileName` in the
// program folder ("zahl.ini", "zapa.ini"); after the editor ends the file's lines, each
// followed by CR LF, are stored back. A file the editor left as it was (closed without
// saving, or no editor started) stores nothing: the stored value keeps its exact bytes.
// Throws VornixError on database or file errors.
void editStoredText(QSqlDatabase& db, const QString& column, const QString& fileName,
                    TextEditorRunner& editor);
