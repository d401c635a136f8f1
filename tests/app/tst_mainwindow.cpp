/*
 * Qt Test cases that drive the till's main window through Application, each on its own temporary
 * program folder with a fixed clock and a ScriptedPrompt. ScriptedPrompt records every message
 * shown and answers from its `answers` list. The cases check the layout, the menus and the grid
 * columns, then start-up over a seeded or broken database, amount entry, the design-mode toggle,
 * and the Ctrl+Alt+E digit reader. They also check a silent run of the real executable as a
 * separate process, and closing with unsent receipts, where the operator either sends them to a
 * local EET service or quits. Database rows are seeded and read back through Peek, outside the
 * window.
 */
#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "db/database.h"
#include "platform/hotkeys.h"
#include "tests/support/eetservice.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

namespace
{

// Flattens a menu into its entry texts in order, with each separator written as "-", so one
// QStringList comparison checks a whole menu.
QStringList menuTexts(QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// Matches the menu-bar entry text exactly and returns its submenu; nullptr if no entry has that
// text.
QMenu* topMenu(QMainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Builds the executable's path from VORNIX_PROGRAM_DIR; the silent-run case starts that file as a
// separate process.
QString vornixExecutable()
{
    return qEnvironmentVariable("VORNIX_PROGRAM_DIR") + "/vornix";
}

} // namespace

// Each private slot is one test case; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestMainWindow : public QObject
{
    Q_OBJECT
  private slots:
    void layoutAndMenus();
    void startUpShowsWorkingRow();
    void amountTakesWholeCrownsOnly();
    void designHotKeyToggles();
    void digitsHotKeyReadsOwnField_data();
    void digitsHotKeyReadsOwnField();
    void silentRunWithoutDropFileEnds();
    void nonDatabaseFileEndsStartUp();
    void closeWithoutUnsentAsksNothing();
    void closeKonecSendsNothing();
    void closeOdeslatSendsEachOnce();
    void closeResendFailureKeepsWindow();
};

void TestMainWindow::layoutAndMenus()
{
    TempProgramFolder dir;
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QCOMPARE(w.objectName(), QString("TForm1"));
    QCOMPARE(w.windowTitle(), QString("Vornix"));
    QCOMPARE(w.width(), 1106);
    // The client area stays 564 pixels high between the menu bar and the status line.
    QVERIFY(w.statusBar());
    // The outer height is derived from a 564-pixel client area, so with a 21-pixel menu bar and a
    // 20-pixel status line the window must be 605 high.
    QCOMPARE(w.height(), 564 + w.menuBar()->sizeHint().height() + w.statusBar()->sizeHint().height());
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    for (const char* name : {"suiEdit1", "suiDBEdit1", "suiDBEdit2", "suiDBEdit3", "JvDBDateEdit1",
                             "JvDBDateEdit2", "suiComboBox1", "suiButton7", "Label10", "suiButton4",
                             "frxPreview1", "suiButton3", "suiButton5", "suiButton6", "DBGrid1"})
        QVERIFY2(w.findChild<QWidget*>(name), name);
    QCOMPARE(w.findChild<QPushButton*>("suiButton4")->text(), QString("nová účtenka"));
    QCOMPARE(w.findChild<QPushButton*>("suiButton3")->text(), QString("náhled"));
    QCOMPARE(w.findChild<QPushButton*>("suiButton5")->text(), QString("tisk"));
    QCOMPARE(w.findChild<QPushButton*>("suiButton6")->text(), QString("EET"));
    QVERIFY(w.findChild<QLabel*>("Label10")->text().isEmpty());

    QStringList tops;
    for (QAction* a : w.menuBar()->actions())
        tops << a->text();
    // The last top-level entry is itself a menu whose only item, "Opravdu!", confirms quitting.
    QCOMPARE(tops, (QStringList{"Hlavní", "Servis", "Pomoc", "Ukončit aplikaci"}));
    QCOMPARE(menuTexts(topMenu(w, "Hlavní")),
             (QStringList{"Seznam vydaných účtenek", "Vyhledat účtenku", "-", "Ukončit aplikaci"}));
    QCOMPARE(menuTexts(topMenu(w, "Servis")),
             (QStringList{"Nastavení pro aplikaci", "Nastavení pro EET", "Nastavení pro účtenku", "-",
                          "Výběr tiskárny účtenek", "Výběr tiskárny přehledů", "-", "Kontrola nové verze"}));
    QCOMPARE(menuTexts(topMenu(w, "Pomoc")), QStringList{"Popis aplikace"});
    QCOMPARE(menuTexts(topMenu(w, "Ukončit aplikaci")), QStringList{"Opravdu!"});
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    QStringList titles;
    QList<int> widths;
    // Header titles come from the grid's model and widths from the view, one pair per column in
    // model order.
    for (int i = 0; i < grid->model()->columnCount(); ++i) {
        titles << grid->model()->headerData(i, Qt::Horizontal).toString();
        widths << grid->columnWidth(i);
    }
    QCOMPARE(titles, (QStringList{"idkasa", "číslo", "jméno", "vystavena", "Kč", "fik", "příjata"}));
    // Sized to the font in use (tst_counter checks the texts fit); never narrower than the
    // original layout.
    const QList<int> original{39, 50, 110, 112, 46, 224, 132};
    // Widths may grow with the font but each must be at least the listed value; the failure
    // message names the column.
    for (int i = 0; i < original.size(); ++i)
        QVERIFY2(widths.at(i) >= original.at(i), qPrintable(titles.at(i)));
    QMenu* popup = w.findChild<QMenu*>("PopupMenu1");
    QVERIFY(popup);
    QCOMPARE(menuTexts(popup),
             (QStringList{"Opakovat tisk účtenky", "-", "Storno k účtence", "Zrušit účtenku", "-",
                          "Zobrazit odeslané XML", "Zobrazit obsah chyby"}));
}

void TestMainWindow::startUpShowsWorkingRow()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        Peek p(dir.dbFile());
        // The inner block ends Peek's lifetime before Application opens the same database file.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, dat_trzby, fik) values "
               "('K1', 121, '260001', 'Nováková', '2026-12-02 10:00:00', 'abc-fik')");
    }
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    QVERIFY(prompt.shown.isEmpty());
    QCOMPARE(w.findChild<QLineEdit*>("suiEdit1")->text(), QString("K1"));
    QVERIFY(!w.findChild<QLineEdit*>("suiEdit1")->isEnabled());
    QCOMPARE(w.findChild<QLineEdit*>("suiDBEdit1")->text(), QString("Ubytování"));
    QCOMPARE(w.findChild<QLineEdit*>("suiDBEdit3")->text(), QString("0"));
    QVERIFY(w.findChild<QPushButton*>("suiButton3")->isEnabled());
    QVERIFY(!w.findChild<QPushButton*>("suiButton5")->isEnabled());
    QVERIFY(!w.findChild<QPushButton*>("suiButton6")->isEnabled());
    QVERIFY(w.findChild<QPushButton*>("suiButton7")->isHidden());
    QVERIFY(w.findChild<QComboBox*>("suiComboBox1")->isHidden());
    QCOMPARE(w.list().rowCount(), 1);
    QCOMPARE(w.list().data(w.list().index(0, 2), Qt::DisplayRole).toString(), QString("Nováková"));
    // The stored ISO text '2026-12-02 10:00:00' must appear in the list as day.month.year.
    QCOMPARE(w.list().data(w.list().index(0, 3), Qt::DisplayRole).toString(), QString("02.12.2026 10:00:00"));
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    QCOMPARE(grid->currentIndex().row(), 0);
}

void TestMainWindow::amountTakesWholeCrownsOnly()
{
    TempProgramFolder dir;
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    auto* amount = w.findChild<QLineEdit*>("suiDBEdit3");
    // A comma decimal is refused: one prompt quotes the typed "12,5", the edit falls back to "0"
    // and the stored total stays 0.
    amount->setText("12,5");
    emit amount->editingFinished();
    QCOMPARE(prompt.shown.size(), 1);
    QVERIFY(prompt.shown[0].text.contains("12,5"));
    QCOMPARE(amount->text(), QString("0"));
    QCOMPARE(w.till().current.value("celk_trzba").toLongLong(), qint64(0));
    // A whole number is accepted silently, so the prompt count stays at one and celk_trzba becomes
    // 350.
    amount->setText("350");
    emit amount->editingFinished();
    QCOMPARE(w.till().current.value("celk_trzba").toLongLong(), qint64(350));
    QCOMPARE(prompt.shown.size(), 1);
}

void TestMainWindow::designHotKeyToggles()
{
    TempProgramFolder dir;
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    // The "/e" argument starts the session in design mode, and each toggleDesignMode call flips it
    // without any prompt.
    Application app({"/e"}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.till().session.rezim_navrhu);
    w.toggleDesignMode();
    QVERIFY(!w.till().session.rezim_navrhu);
    w.toggleDesignMode();
    QVERIFY(w.till().session.rezim_navrhu);
    QVERIFY(prompt.shown.isEmpty());
}

void TestMainWindow::digitsHotKeyReadsOwnField_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("shown");
    // Caret at 4 in "ab4711cd" sits inside the digit run, so the whole run 4711 is shown.
    QTest::newRow("caret in 4711") << "suiDBEdit2"
                                   << "ab4711cd" << 4 << 4 << "4711";
    // A selection over "a12b34" yields only its first digit run, "12".
    QTest::newRow("selection: first digits") << "suiDBEdit2"
                                             << "a12b34" << 0 << 6 << "12";
    // Caret at 1 in "ab 4711" touches no digit, so the dialog text is empty.
    QTest::newRow("no digits at the caret") << "suiDBEdit2"
                                            << "ab 4711" << 1 << 1 << "";
    // With a button focused there is no text field, and a fixed message is shown instead.
    QTest::newRow("a button has the focus") << "suiButton4"
                                            << "" << 0 << 0 << "Žádné textové pole nemá fokus.";
}

void TestMainWindow::digitsHotKeyReadsOwnField()
{
    // Ctrl+Alt+E pressed while the till's own window is active reads its own focused field,
    // without asking the accessibility bus (where the till could not answer itself).
    QFETCH(QString, focus);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, shown);
    TempProgramFolder dir;
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    FakeHotKeys keys;
    w.useHotKeys(&keys);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* target = w.findChild<QWidget*>(focus);
    QVERIFY(target);
    // Only line edits get text; the selection length is end minus start, so 0 to 6 selects six
    // characters.
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->setText(text);
        if (selStart == selEnd)
            edit->setCursorPosition(selStart);
        else
            edit->setSelection(selStart, selEnd - selStart);
    }
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QString boxText;
    QString boxTitle;
    // The dialog is modal and the key press does not return until it closes, so this 10 ms timer
    // finds the box named DigitsDialog, copies its text and title, and accepts it.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "DigitsDialog")
            return;
        boxText = box->text();
        boxTitle = box->windowTitle();
        box->accept();
    });
    closer.start();
    QVERIFY(keys.press(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_E)));
    closer.stop();
    QCOMPARE(boxTitle, QString("Warning"));
    QCOMPARE(boxText, shown);
}

void TestMainWindow::silentRunWithoutDropFileEnds()
{
    TempProgramFolder dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORNIX_HOME", dir.path());
    p.setProcessEnvironment(env);
    endWithTestProcess(p);
    // "/jo" asks for a run without a window; VORNIX_HOME points the process at the temporary
    // folder, and it must end normally with code 0 within 30 seconds.
    p.start(vornixExecutable(), {"/jo"});
    QVERIFY2(p.waitForFinished(30000), "the silent run did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    Peek peek(dir.dbFile());
    // The silent run touches no working row; it only brought the database up to date.
    QCOMPARE(peek.scalar("select count(*) from eet").toInt(), 0);
    // Exactly one settings row exists after the run.
    QCOMPARE(peek.scalar("select count(*) from eet_nast").toInt(), 1);
}

void TestMainWindow::nonDatabaseFileEndsStartUp()
{
    TempProgramFolder dir;
    // The file holds plain text rather than a database, so start-up must fail.
    const QByteArray junk("not a database at all\n");
    {
        QFile f(dir.dbFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(!w.runShowSteps());
    // Exactly one prompt must name eetlite.db3, and the file must keep its bytes unchanged.
    QCOMPARE(prompt.shown.size(), 1);
    QVERIFY(prompt.shown[0].text.contains("eetlite.db3"));
    QCOMPARE(fileBytes(dir.dbFile()), junk);
}

namespace
{

// A started main window over a database with two completed, unsent receipts.
struct Closing {
    TempProgramFolder dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 0))};
    ScriptedPrompt prompt;
    std::unique_ptr<Application> app;
    TForm1* w = nullptr;
    // Points the settings at the given service URL and certificate, seeds receipts 260001 and
    // 260002 at 100 Kč with no send time, then starts the window.
    explicit Closing(const QString& url, const QString& cert = QString())
    {
        makeBaselineDatabase(dir.dbFile());
        {
            Peek p(dir.dbFile());
            p.exec("update eet_nast set url = ?, certsoubor = ?, certheslo = 'eet', dic = 'CZ1212121218', "
                   "timeout = 3000",
                   {url, cert});
            for (const char* n : {"260001", "260002"})
                p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby) values "
                       "('K1', 100, ?, 'Nocleh', '2026-12-11 08:00:00')",
                       {QString::fromLatin1(n)});
        }
        app = std::make_unique<Application>(QStringList{}, clock, &prompt);
        w = &app->window();
        QVERIFY(w->runShowSteps());
    }
    int sent()
    {
        // Counts rows that have a send time, opening a fresh Peek on each call so it sees what the
        // window wrote.
        return Peek(dir.dbFile()).scalar("select count(*) from eet where dat_odesl NOTNULL").toInt();
    }
};

} // namespace

void TestMainWindow::closeWithoutUnsentAsksNothing()
{
    TempProgramFolder dir;
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    w.show();
    // With no unsent receipts the close is accepted and nothing is asked.
    QVERIFY(w.close());
    QVERIFY(prompt.shown.isEmpty());
}

void TestMainWindow::closeKonecSendsNothing()
{
    Closing c("http://127.0.0.1:9/eet/services/EETServiceSOAP/v3");
    // Answers are 1-based button numbers: 2 picks "konec" from {"odeslat", "konec"}, so the window
    // hides and no row gets a send time.
    c.prompt.answers = {2};
    c.w->show();
    c.w->exitProgram();
    QVERIFY(!c.w->isVisible());
    QCOMPARE(c.prompt.texts(), QStringList{"Nalezeny účtenky neuložené na EET. Odeslat?"});
    QCOMPARE(c.prompt.shown[0].buttons, (QStringList{"odeslat", "konec"}));
    QCOMPARE(c.sent(), 0);
}

void TestMainWindow::closeOdeslatSendsEachOnce()
{
    EetTestService service;
    const QString cert = demoCertificate();
    Closing c(service.url(), cert);
    service.trustIn(c.dir.path());
    // Answer 1 picks "odeslat"; both receipts must then carry a FIK after the single question.
    c.prompt.answers = {1};
    c.w->show();
    QVERIFY(c.w->close());
    QCOMPARE(c.prompt.shown.size(), 1);
    Peek p(c.dir.dbFile());
    QCOMPARE(p.scalar("select count(*) from eet where fik NOTNULL").toInt(), 2);
}

void TestMainWindow::closeResendFailureKeepsWindow()
{
    EetTestService service;
    // A certificate path that does not exist makes the first send fail before anything goes out.
    Closing c(service.url(), "/nonexistent/cert.p12");
    service.trustIn(c.dir.path());
    c.prompt.answers = {1};
    c.w->show();
    // The failed resend refuses the close and leaves the window visible, with the error as the
    // second prompt.
    QVERIFY(!c.w->close());
    QVERIFY(c.w->isVisible());
    QCOMPARE(c.prompt.shown.size(), 2);
    QVERIFY(c.prompt.shown[1].text.startsWith("Účtenku nelze odeslat na EET"));
    // Nothing left the till, so no attempt is recorded; the first receipt keeps the reason, the
    // second was not tried.
    QCOMPARE(c.sent(), 0);
    QCOMPARE(Peek(c.dir.dbFile())
                 .scalar("select count(*) from eet where chyba like 'Účtenku nelze odeslat na EET%'")
                 .toInt(),
             1);
}

// Generates main, which creates the application object the widgets need and runs every slot in
// order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
