/*
 * Runs the whole Application with a fixed clock and scripted prompts, then triggers the help
 * action. It checks that, when the desktop opener refuses the PDF, the built-in HelpWindow shows
 * the HTML guide and no prompt appears.
 */
#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "tests/support/testsupport.h"
#include "ui/viewers.h"

#include <QAction>
#include <QApplication>
#include <QTextBrowser>
#include <QtTest>

// The main window's "Popis aplikace" on a system without a desktop opener: the built-in help.
class TestViewersMenu : public QObject
{
    Q_OBJECT
  private slots:
    void helpMenuWithoutOpenerShowsGuide();
};

void TestViewersMenu::helpMenuWithoutOpenerShowsGuide()
{
    TempProgramFolder dir;
    // Both guide files come from the build's program folder and are copied into the temporary
    // program folder.
    const QString built = qEnvironmentVariable("VORNIX_PROGRAM_DIR");
    for (const char* name : {"vornix.pdf", "vornix.html"})
        QVERIFY2(QFile::copy(built + "/" + name, dir.file(name)), name);
    QStringList asked;
    // The opener records each file it is asked to open and reports failure, which sends the
    // application to its own help window.
    DocumentViewer::setDesktopOpener([&](const QString& f) {
        asked << QFileInfo(f).fileName();
        return false;
    });
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    w.show();
    QAction* help = w.findChild<QAction*>("PopisAplikace");
    QVERIFY(help);
    QCOMPARE(help->text(), QString("Popis aplikace"));
    help->trigger();
    HelpWindow* shown = nullptr;
    QTRY_VERIFY((shown = w.findChild<HelpWindow*>()) && shown->isVisible());
    // Only the PDF is offered to the opener; the HTML guide is shown in the application's own
    // window.
    QCOMPARE(asked, QStringList{"vornix.pdf"});
    QVERIFY(shown->browser()->toPlainText().contains("Vornix – pokladna s evidencí tržeb"));
    QVERIFY(prompt.shown.isEmpty());
    // The opener is static state, so it is reset for later tests.
    DocumentViewer::setDesktopOpener({});
}

QTEST_MAIN(TestViewersMenu)
#include "tst_viewersmenu.moc"
