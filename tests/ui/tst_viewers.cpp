/*
 * Tests both paths of the document viewer: handing a file to a desktop opener, and falling back to
 * its own window when no opener accepts the file. The opener is supplied either per viewer through
 * the constructor or process-wide through setDesktopOpener. cleanup() clears the process-wide
 * opener after each test and closes any help or text window still open, so one test's opener and
 * windows do not carry over into the next.
 */
#include "tests/support/testsupport.h"
#include "ui/viewers.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace
{

QString builtGuide()
{
    // The built guide is looked for in the program folder named by the build environment.
    return qEnvironmentVariable("VORNIX_PROGRAM_DIR") + "/vornix.html";
}

// Only visible top-level widgets of type W count, so windows that are hidden but not yet deleted
// are ignored.
template <typename W> QList<W*> openWindows()
{
    QList<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            out << t;
    return out;
}

} // namespace

class TestViewers : public QObject
{
    Q_OBJECT
  private slots:
    void cleanup();
    void helpWithoutOpenerShowsGuide();
    void helpWithOpenerOpensNoWindow();
    void textWithoutOpenerIsReadOnlyAndCopyable();
};

void TestViewers::cleanup()
{
    // Windows are closed here, not deleted. A help window deletes itself on close, as the Esc
    // check in the first test shows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<HelpWindow*>(w) || qobject_cast<TextViewWindow*>(w))
            w->close();
    DocumentViewer::setDesktopOpener({});
}

void TestViewers::helpWithoutOpenerShowsGuide()
{
    // The program folder of the build carries the guide as HTML beside the PDF.
    QVERIFY2(QFile::exists(builtGuide()), qPrintable(builtGuide()));
    QWidget owner;
    QStringList asked;
    // This per-viewer opener records each file it is asked to open and refuses it, which forces
    // the built-in HTML help window.
    DocumentViewer viewer(&owner, [&](const QString& f) {
        asked << f;
        return false; // no desktop opener on this system
    });
    const QString pdf = QFileInfo(builtGuide()).absolutePath() + "/vornix.pdf";
    HelpWindow* w = viewer.showHelp(pdf, builtGuide());
    QVERIFY(w);
    // The PDF is offered to the opener first, exactly once, before the HTML fallback is used.
    QCOMPARE(asked, QStringList{pdf});
    QTRY_VERIFY(w->isVisible());
    QCOMPARE(openWindows<HelpWindow>().size(), 1);
    QCOMPARE(w->objectName(), QString("HelpWindow"));
    const QString text = w->browser()->toPlainText();
    QVERIFY2(text.contains("Vornix – pokladna s evidencí tržeb"), qPrintable(text.left(200)));
    QVERIFY(text.contains("Hlavní okno"));
    QVERIFY(w->isWindow());
    // The help window is a top-level window yet parented to the owner, so Qt deletes it together
    // with the owner.
    QCOMPARE(w->parentWidget(), &owner);
    // Esc closes it, and it frees itself.
    QPointer<HelpWindow> gone(w);
    QTest::keyClick(w->browser(), Qt::Key_Escape);
    // The QPointer turns null only once the window is deleted, which proves the window deleted
    // itself rather than merely hiding.
    QTRY_VERIFY(gone.isNull());
}

void TestViewers::helpWithOpenerOpensNoWindow()
{
    QWidget owner;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("vornix.pdf");
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    int opened = 0;
    // A process-wide opener that counts requests for this PDF and accepts them. The viewer below
    // is given no opener of its own, so it uses this one.
    DocumentViewer::setDesktopOpener([&](const QString& file) {
        opened += file == pdf;
        return true;
    });
    DocumentViewer viewer(&owner);
    // When the opener accepts the file, showHelp returns null and no help window appears.
    QCOMPARE(viewer.showHelp(pdf, builtGuide()), nullptr);
    QCOMPARE(opened, 1);
    QVERIFY(openWindows<HelpWindow>().isEmpty());
}

void TestViewers::textWithoutOpenerIsReadOnlyAndCopyable()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("odeslane.xml");
    // CRLF endings and Czech letters check that the view decodes UTF-8 and shows lines separated
    // by plain newlines.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Trzba>\r\n"
                           "  <Poznamka>Příliš žluťoučký kůň</Poznamka>\r\n</Trzba>\r\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    QWidget owner;
    // Refusing every file forces the built-in text window.
    DocumentViewer::setDesktopOpener([](const QString&) { return false; });
    DocumentViewer viewer(&owner);
    TextViewWindow* w = viewer.showText(file);
    QVERIFY(w);
    QTRY_VERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QString("odeslane.xml"));
    QPlainTextEdit* view = w->findChild<QPlainTextEdit*>("TextView");
    QVERIFY(view);
    QCOMPARE(view->toPlainText(), QString::fromUtf8(xml).replace("\r\n", "\n"));
    QVERIFY(view->isReadOnly());
    // Typing changes nothing; select-all and copy puts the text on the clipboard.
    view->setFocus();
    // Typing and Delete in the read-only view must leave its text exactly as it was.
    QTest::keyClicks(view, "abc");
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(view->toPlainText(), QString::fromUtf8(xml).replace("\r\n", "\n"));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY(QApplication::clipboard()->text().contains("Příliš žluťoučký kůň"));
    // The file on disk keeps its CRLF bytes, so viewing it never rewrites it.
    QCOMPARE(fileBytes(file), xml);
}

QTEST_MAIN(TestViewers)
#include "tst_viewers.moc"
