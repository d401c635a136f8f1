/*
 * Tests the choice of printers kept in the program's INI file and the editing of the stored header
 * (zahlavi) and footer (zapati) through an external editor. FakeChooser stands in for the printer
 * dialog: it records the index the dialog opened on and returns a scripted answer. NoEditor stands
 * in for the editor: it records the file and bytes it was given and can rewrite them with LF line
 * ends. Each test first builds a PrintFixture, so the INI file and the database live in a fresh
 * temporary program folder. editorChoice checks how the configured editor string becomes a command
 * line.
 */
#include "print/headerfooter.h"
#include "print/printerchoice.h"
#include "printfixture.h"

#include <QSettings>
#include <QtTest>

namespace
{

struct FakeChooser : PrinterChooser {
    // Three names, so indexes 0 to 2 are in range and 7 is not.
    QStringList printers{"Epson TM", "HP LaserJet", "Canon"};
    // An empty answer acts as a cancelled dialog.
    std::optional<int> answer;
    // -99 shows whether choose was called at all; a call overwrites it with the index the dialog
    // opened on.
    int shownOn = -99;
    QStringList printerNames() override { return printers; }
    std::optional<int> choose(const QStringList&, int current) override
    {
        shownOn = current;
        return answer;
    }
};

// An "editor" that does nothing (closed without saving), could not be started, or saves the
// text it was given with LF line ends.
struct NoEditor : TextEditorRunner {
    bool started = true;
    bool saveWithLf = false;
    QString file;
    QByteArray seen;
    bool editAndWait(const QString& f) override
    {
        file = f;
        // Read before any rewrite, so seen holds exactly what editStoredText wrote to the file.
        seen = fileBytes(f);
        if (saveWithLf) {
            QFile out(f);
            // Turns each CRLF into LF, the way a Unix editor would save it.
            if (out.open(QIODevice::WriteOnly))
                out.write(QByteArray(seen).replace("\r\n", "\n"));
        }
        // false plays an editor that could not be started.
        return started;
    }
};

QByteArray stored(PrintFixture& f, const QString& column)
{
    // The blob cast returns the stored bytes unchanged, so encoding and line ends are compared
    // exactly, with no text conversion.
    return db::scalar(f.db, QString("select cast(%1 as blob) from eet_nast").arg(column)).toByteArray();
}

} // namespace

class TestHeaderFooter : public QObject
{
    Q_OBJECT
  private slots:
    void iniKeys_data();
    void iniKeys();
    void storedIndexOutsideListOpensOnDefault();
    void fileHoldsStoredBytes_data();
    void fileHoldsStoredBytes();
    void editorScriptRoundTrip();
    void editorChoice_data();
    void editorChoice();
};

void TestHeaderFooter::iniKeys_data()
{
    // Columns: the INI key, the index stored before (invalid means none), the chooser's answer
    // (invalid means cancel) and the index expected afterwards (-1 means nothing stored).
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("after");
    QTest::newRow("receipt printer, first") << "Index2" << QVariant() << QVariant(0) << 0;
    QTest::newRow("receipt printer, cancel keeps") << "Index2" << QVariant(2) << QVariant() << 2;
    QTest::newRow("receipt printer, cancel, none stored") << "Index2" << QVariant() << QVariant() << -1;
    QTest::newRow("overview printer") << "Index" << QVariant(0) << QVariant(1) << 1;
}

void TestHeaderFooter::iniKeys()
{
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, answer);
    QFETCH(int, after);
    PrintFixture f;
    if (before.isValid())
        writePrinterIndex(key, before.toInt());
    FakeChooser c;
    if (answer.isValid())
        c.answer = answer.toInt();
    choosePrinter(key, c);
    // The chooser opens on the stored index, or on -1 when none is stored.
    QCOMPARE(c.shownOn, before.isValid() ? before.toInt() : -1);
    QCOMPARE(readPrinterIndex(key), after);
    // The file is a plain INI file in the program folder, named after the executable.
    const QString ini = programIniFile();
    QCOMPARE(QFileInfo(ini).fileName(), QCoreApplication::applicationName() + ".INI");
    QCOMPARE(QFileInfo(ini).absolutePath(), QFileInfo(f.folder.path()).absoluteFilePath());
    // Only an index that was stored is looked for in the file's [Tiskarna] section as key=index.
    if (after >= 0)
        QVERIFY(fileBytes(ini).contains(QString("[Tiskarna]").toUtf8()));
    if (after >= 0)
        QVERIFY(fileBytes(ini).contains(QString("%1=%2").arg(key).arg(after).toUtf8()));
    // The other key is untouched.
    const QString other = key == "Index" ? "Index2" : "Index";
    // Each fixture has a new folder, so the key that was not chosen reads as -1.
    QCOMPARE(readPrinterIndex(other), -1);
}

void TestHeaderFooter::storedIndexOutsideListOpensOnDefault()
{
    PrintFixture f;
    // 7 lies beyond the three printers of FakeChooser.
    writePrinterIndex(receiptPrinterKey, 7);
    FakeChooser c;
    choosePrinter(receiptPrinterKey, c);
    // An index outside the list opens the chooser on -1, and the cancel that follows keeps 7
    // stored.
    QCOMPARE(c.shownOn, -1);
    QCOMPARE(readPrinterIndex(receiptPrinterKey), 7);
    // An index out of range maps to an empty name, while index 1 maps to the second printer, "HP
    // LaserJet".
    QCOMPARE(printerForIndex(7, c.printers), QString());
    QCOMPARE(printerForIndex(1, c.printers), QString("HP LaserJet"));
}

void TestHeaderFooter::fileHoldsStoredBytes_data()
{
    // value is what the column holds, file is what the editor receives, and saved is what is
    // stored after an LF save. The rows show that each line of the file ends in CRLF, LF-only
    // lines become CRLF, bytes that are not valid UTF-8 pass unchanged, and an empty value gives
    // an empty file.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved"); // stored after the same text was saved in the editor
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("");
    QTest::newRow("one line without break")
        << QByteArray("Penzion") << QByteArray("Penzion\r\n") << QByteArray("Penzion\r\n");
    QTest::newRow("czech utf-8") << QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1\r\nB")
                                 << QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1\r\nB\r\n")
                                 << QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1\r\nB\r\n");
    QTest::newRow("malformed bytes kept")
        << QByteArray("a\xc5\r\n\xff") << QByteArray("a\xc5\r\n\xff\r\n") << QByteArray("a\xc5\r\n\xff\r\n");
    QTest::newRow("lf only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
}

void TestHeaderFooter::fileHoldsStoredBytes()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    // Runs the same checks for both columns, each with its own file name.
    for (const auto& [column, name] :
         {std::pair<QString, QString>{"zahlavi", "zahl.ini"}, {"zapati", "zapa.ini"}}) {
        // Closed without saving, not started at all, or saved again with LF line ends.
        for (const char* how : {"closed", "not started", "saved"}) {
            PrintFixture f;
            // The value is bound as bytes and cast to text, so the column holds text even when the
            // bytes are not valid UTF-8.
            db::exec(f.db, QString("update eet_nast set %1 = cast(? as text)").arg(column), {value});
            NoEditor editor;
            editor.started = QByteArray(how) != "not started";
            editor.saveWithLf = QByteArray(how) == "saved";
            editStoredText(f.db, column, name, editor);
            QCOMPARE(editor.file, f.folder.file(name));
            QCOMPARE(editor.seen, file);
            // A file left as written stores nothing: not even a line end is added.
            QCOMPARE(stored(f, column), editor.saveWithLf ? saved : value);
            // Whatever the editor did, the column keeps the type text.
            QCOMPARE(db::scalar(f.db, QString("select typeof(%1) from eet_nast").arg(column)).toString(),
                     QString("text"));
        }
    }
}

void TestHeaderFooter::editorScriptRoundTrip()
{
    PrintFixture f;
    db::exec(f.db, "update eet_nast set zahlavi = ?, zapati = ?",
             {QString("Stará\r\nBrno"), QString("Díky")});
    // The editor: a script that replaces the first line and appends one, ending lines with LF.
    const QString script = f.folder.file("editor.sh");
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // The script sleeps before it writes, so its text can only come back if the file is read after
    // the process has ended.
    s.write("#!/bin/sh\nsleep 0.2\nprintf 'Nov\\303\\241 \"hlavi\\304\\215ka\" "
            "[Zapati1]\\nBrno\\nt\\305\\231et\\303\\255\\n' > \"$1\"\n");
    s.close();
    // Owner execute permission lets the script be run as the editor command.
    s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SystemTextEditor editor(externalEditorCommand(script, false));
    editStoredText(f.db, "zahlavi", "zahl.ini", editor);
    // The LF lines the script wrote are stored with CRLF, the last one included, and the footer
    // keeps its old value.
    QCOMPARE(stored(f, "zahlavi"), QString("Nová \"hlavička\" [Zapati1]\r\nBrno\r\ntřetí\r\n").toUtf8());
    QCOMPARE(stored(f, "zapati"), QString("Díky").toUtf8());
}

void TestHeaderFooter::editorChoice_data()
{
    // Columns: the configured editor string, whether a terminal is available, the expected program
    // and arguments (empty means the built-in editor) and whether a refusal message is expected.
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing chosen: built-in") << "" << false << QStringList{} << false;
    QTest::newRow("blank: built-in") << "   " << true << QStringList{} << false;
    QTest::newRow("windowed gets its wait option")
        << "gedit" << false << QStringList{"gedit", "--wait"} << false;
    QTest::newRow("own options kept") << "kate -n" << false << QStringList{"kate", "-n"} << false;
    QTest::newRow("quoted path") << "\"/opt/my editor/texty\" --wait" << false
                                 << QStringList{"/opt/my editor/texty", "--wait"} << false;
    QTest::newRow("vi without terminal") << "vi" << false << QStringList{} << true;
    QTest::newRow("vim path without terminal") << "/usr/bin/vim" << false << QStringList{} << true;
    QTest::newRow("nano without terminal") << "nano -w" << false << QStringList{} << true;
    QTest::newRow("emacs -nw without terminal") << "emacs -nw" << false << QStringList{} << true;
    QTest::newRow("windowed emacs") << "emacs" << false << QStringList{"emacs"} << false;
    QTest::newRow("vim -g is windowed") << "vim -g" << false << QStringList{"vim", "-g"} << false;
    QTest::newRow("nano with a terminal") << "nano" << true << QStringList{"nano"} << false;
}

// Only the operator's choice decides; a terminal editor never runs where nobody can type.
void TestHeaderFooter::editorChoice()
{
    QFETCH(QString, configured);
    QFETCH(bool, terminal);
    QFETCH(QStringList, command);
    QFETCH(bool, refused);
    // VISUAL and EDITOR are set so that the rows expecting the built-in editor show that both are
    // ignored.
    qputenv("VISUAL", "vim");
    qputenv("EDITOR", "gedit");
    // Filled beforehand so the test can tell that a call without refusal empties it.
    QString refusal = "x";
    QCOMPARE(externalEditorCommand(configured, terminal, &refusal), command);
    QCOMPARE(!refusal.isEmpty(), refused);
    // The refusal text contains "terminálu" and the configured editor without surrounding blanks.
    if (refused)
        QVERIFY2(refusal.contains("terminálu") && refusal.contains(configured.trimmed()),
                 qPrintable(refusal));
    qunsetenv("VISUAL");
    qunsetenv("EDITOR");
}

QTEST_MAIN(TestHeaderFooter)
#include "tst_headerfooter.moc"
