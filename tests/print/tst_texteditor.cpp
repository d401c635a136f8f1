/*
 * Drives the built-in text editor dialog as an operator would, and checks what reaches the file or
 * the database. editFileInDialog and the ReceiptPrinting header and footer actions block in a
 * modal dialog. So each test first creates a DialogDriver, whose timer finds the dialog once it is
 * shown and runs the test's typing and button click. File cases check exact bytes, line-end style
 * and modification time, while database cases read the stored column as a blob.
 */
#include "print/ui/printing.h"
#include "print/ui/receiptprinting.h"
#include "printfixture.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

// Runs `act` on the built-in editor dialog as soon as it is on screen (it runs modally).
class DialogDriver
{
  public:
    // The timer fires every 10 ms, also inside the modal dialog's event loop, so the driver must
    // exist before the blocking call. It stops on the first match, so the action runs once and
    // shown stays 1.
    explicit DialogDriver(std::function<void(QDialog*)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Other modal widgets, and this dialog before it is visible, are skipped until the
            // next tick.
            if (!d || d->objectName() != "TextEditorDialog" || !d->isVisible())
                return;
            m_timer.stop();
            ++shown;
            m_act(d);
        });
        m_timer.start(10);
    }
    int shown = 0;

  private:
    std::function<void(QDialog*)> m_act;
    QTimer m_timer;
};

QPushButton* button(QDialog* d, const QString& text)
{
    // Buttons are matched on their exact visible text, so tests name them as the dialog labels
    // them.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// What a person does: types at the end of the text and clicks a button.
void typeAndClick(QDialog* d, const QString& typed, const QString& buttonText)
{
    auto* edit = d->findChild<QPlainTextEdit*>("TextEdit");
    QVERIFY(edit);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    for (const QChar c : typed) {
        // A newline is sent as the Return key and ASCII characters through keyClicks. Any other
        // letter goes as a key event with no key code and the letter as its text.
        if (c == '\n')
            QTest::keyClick(edit, Qt::Key_Return);
        else if (c.unicode() < 0x80)
            QTest::keyClicks(edit, QString(c));
        else // a Czech letter from the keyboard: a key event carrying its text
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QPushButton* b = button(d, buttonText);
    QVERIFY2(b, qPrintable(buttonText));
    QTest::mouseClick(b, Qt::LeftButton);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray stored(PrintFixture& f, const QString& column)
{
    // The cast to blob returns the raw stored bytes, so line ends and encoding are compared
    // exactly.
    return db::scalar(f.db, QString("select cast(%1 as blob) from eet_nast").arg(column)).toByteArray();
}

} // namespace

class TestTextEditor : public QObject
{
    Q_OBJECT
  private slots:
    void cancelWritesNothing();
    void saveKeepsLineEnds_data();
    void saveKeepsLineEnds();
    void headerRoundTripsCzech();
    void footerCancelKeepsStoredBytes();
    void terminalEditorWithoutTerminalUsesBuiltIn();
};

void TestTextEditor::cancelWritesNothing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("zahl.ini");
    const QByteArray before = "Penzion U Lípy\r\nHlavní 1\r\n";
    writeFile(file, before);
    // The file time is moved three days back, so any rewrite, even with identical bytes in the
    // same second, would change the modification time checked below.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(file);
        // QFile::setFileTime needs an open file, and opening for append leaves the contents as
        // they are.
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QDateTime mtime = QFileInfo(file).lastModified();
    DialogDriver driver([](QDialog* d) { typeAndClick(d, "\nnový řádek", "Zrušit"); });
    QVERIFY(!editFileInDialog(file, "Text záhlaví", nullptr));
    QCOMPARE(driver.shown, 1);
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(QFileInfo(file).lastModified(), mtime);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"zahl.ini"}); // no temporary left
}

void TestTextEditor::saveKeepsLineEnds_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The typed "\nc" takes the line-end style already in the file. A file with no final break
    // keeps its last line unterminated.
    QTest::newRow("CR LF stays CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\nc\r\n");
    QTest::newRow("LF stays LF") << QByteArray("a\nb\n") << QByteArray("a\nb\nc\n");
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\nc");
    // An empty file has no style to copy, so only "c" is typed, and it is saved with CR LF and a
    // final break.
    QTest::newRow("empty file gets CR LF") << QByteArray("") << QByteArray("c\r\n");
}

void TestTextEditor::saveKeepsLineEnds()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("zapa.ini");
    writeFile(file, before);
    DialogDriver driver([&](QDialog* d) { typeAndClick(d, before.isEmpty() ? "c" : "\nc", "Uložit"); });
    QVERIFY(editFileInDialog(file, "Text zápatí", nullptr));
    QCOMPARE(driver.shown, 1);
    QCOMPARE(fileBytes(file), after);
}

// "Text záhlaví" as the menu runs it, with no external editor chosen: the built-in editor
// shows the stored Czech text and stores what the operator typed, each line ending CR LF.
void TestTextEditor::headerRoundTripsCzech()
{
    PrintFixture f;
    // An empty external editor setting makes the header action use the built-in dialog.
    settings::setExternalEditor("");
    db::exec(f.db, "update eet_nast set zahlavi = ?", {QString("Penzion U Lípy\r\nHlavní 1, Brno")});
    QWidget window;
    ReceiptPrinting printing(*f.till, nullptr, &window);
    QString shownText;
    QString title;
    DialogDriver driver([&](QDialog* d) {
        title = d->windowTitle();
        shownText = d->findChild<QPlainTextEdit*>("TextEdit")->toPlainText();
        typeAndClick(d, "\nDěkujeme, přijďte zas", "Uložit");
    });
    printing.textZahlavi();
    QCOMPARE(driver.shown, 1);
    QCOMPARE(title, QString("Text záhlaví"));
    // The dialog shows the stored CR LF text with LF line ends.
    QCOMPARE(shownText, QString("Penzion U Lípy\nHlavní 1, Brno"));
    QCOMPARE(stored(f, "zahlavi"),
             QString("Penzion U Lípy\r\nHlavní 1, Brno\r\nDěkujeme, přijďte zas\r\n").toUtf8());
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestTextEditor::footerCancelKeepsStoredBytes()
{
    PrintFixture f;
    settings::setExternalEditor("");
    const QByteArray footer = "Děkujeme\r\nza návštěvu"; // no final line end
    // The cast stores the bytes as text with no final line end, and cancelling must leave them
    // unchanged.
    db::exec(f.db, "update eet_nast set zapati = cast(? as text)", {footer});
    QWidget window;
    ReceiptPrinting printing(*f.till, nullptr, &window);
    DialogDriver driver([](QDialog* d) { typeAndClick(d, "xyz", "Zrušit"); });
    printing.textZapati();
    QCOMPARE(driver.shown, 1);
    QCOMPARE(stored(f, "zapati"), footer);
}

void TestTextEditor::terminalEditorWithoutTerminalUsesBuiltIn()
{
    // With a terminal present the configured editor would be used, and the dialog would never
    // appear.
    if (hasTerminal())
        QSKIP("this run has a terminal; the refusal needs a process without one (as under ctest)");
    PrintFixture f;
    settings::setExternalEditor("vi");
    QCOMPARE(settings::externalEditor(), QString("vi"));
    QWidget window;
    ReceiptPrinting printing(*f.till, nullptr, &window);
    QString note;
    DialogDriver driver([&](QDialog* d) {
        if (auto* l = d->findChild<QLabel*>("EditorNote"))
            note = l->text();
        typeAndClick(d, "", "Zrušit");
    });
    printing.textZahlavi();
    QCOMPARE(driver.shown, 1);
    QVERIFY2(note.contains("„vi“") && note.contains("terminálu"), qPrintable(note));
    // The setting is cleared and checked, so "vi" does not outlast this test.
    settings::setExternalEditor("");
    QCOMPARE(settings::externalEditor(), QString());
}

QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
