/*
 * Drives the item breakdown dialog (TForm4) through its real modal loop, the way an operator
 * would. Synthetic key events go to whichever widget holds focus. Each test queues its checks with
 * whenModal before calling exec or clicking the button that opens the dialog. The cases cover the
 * grid's fixed shape and lookup button placement, Tab moving through cells and writing a finished
 * line, delete confirmation, closing without saving, the read-only view of a stored receipt with a
 * pkp, and a full type, take and save round from the main window. Database effects are checked
 * afterwards by querying the rozpis table directly.
 */
#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "receipts/ui/breakdowndialog.h"
#include "tests/support/tillfixture.h"
#include "ui/searchdialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace
{

// Fixture setup hook that sets the rozpis flag in eet_nast to 'A'. The dialog tests below expect
// 15 lines to exist in that state.
void itemised(Peek& p)
{
    p.exec("update eet_nast set rozpis = 'A'");
}

// Types into whatever has the keyboard focus in the window, as the operator would.
void type(QWidget* window, const QString& text)
{
    for (const QChar c : text) {
        // Focus is read again for each character because a keystroke can move it, for example by
        // opening a cell editor. With nothing focused, the window itself gets the event.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        // The key code is the upper-case character's Unicode value, which matches Qt's letter key
        // codes. The event text keeps the original case, so "Pivo" arrives as typed.
        const int code = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        // sendEvent delivers synchronously, so the widget has handled each press and release
        // before the loop moves to the next character.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Clicks a single key, with optional modifiers, on the focused widget or else the window, the same
// fallback that type uses.
void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, k, m);
}

// Runs `steps` inside the modal loop of the next dialog that the action opens.
void whenModal(const std::function<void(QWidget*)>& steps)
{
    // A zero-delay single shot fires once an event loop runs, and that loop is the modal loop
    // started by the exec or click that follows. Queuing after opening the dialog would be too
    // late, because exec blocks.
    QTimer::singleShot(0, [steps] {
        // activeModalWidget returns the topmost modal. A whenModal queued inside another one's
        // steps therefore reaches the nested search dialog, as typeTakeSaveGivesTotal does.
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // QVERIFY returns from this lambda only, so a missing dialog ends these steps while the
        // test function itself goes on.
        QVERIFY(modal);
        steps(modal);
        // A failed check must not leave the test waiting in the modal loop.
        if (QTest::currentTestFailed() && modal->isVisible())
            modal->done(QDialog::Rejected);
    });
}

} // namespace

// QTest runs each private slot as a separate test case, and each one builds its own database so no
// state carries over between them.
class TestBreakdownDialog : public QObject
{
    Q_OBJECT
  private slots:
    void gridShape();
    void tabConfirmAndTitleBarClose();
    void readOnlyWithPkp();
    void typeTakeSaveGivesTotal();
};

// Checks the dialog's fixed layout from inside its modal loop, then leaves through suiButton2. The
// final checks show this ends in Rejected with all 15 lines still unnumbered.
void TestBreakdownDialog::gridShape()
{
    TillFixture f(itemised);
    TForm4 d(*f.till, f.prompt);
    QCOMPARE(d.objectName(), QString("TForm4"));
    QCOMPARE(d.windowTitle(), QString("Rozpis položek"));
    // checked is set only at the end of the steps, so the later QVERIFY fails if the queued steps
    // never ran or stopped at an earlier failure.
    bool checked = false;
    whenModal([&](QWidget* modal) {
        // The modal found must be this very dialog, which confirms that exec opened it rather than
        // some other window.
        QCOMPARE(modal, &d);
        BreakdownGrid* g = d.grid();
        QCOMPARE(g->model()->rowCount(), 15);
        QStringList titles;
        QList<int> widths;
        for (int c = 0; c < 3; ++c) {
            titles << g->model()->headerData(c, Qt::Horizontal).toString();
            widths << g->columnWidth(c);
        }
        QCOMPARE(titles, (QStringList{"polozka", "cena", "ks"}));
        QCOMPARE(widths, (QList<int>{256, 70, 70}));
        // The alignment role is tested as a bit mask, so extra vertical alignment flags do not
        // matter. Only the two numeric columns are checked.
        QVERIFY(g->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<int>() &
                Qt::AlignRight);
        QVERIFY(g->model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<int>() &
                Qt::AlignRight);
        QVERIFY(g->verticalHeader()->isVisible());
        QVERIFY(g->horizontalHeader()->isVisible());
        QVERIFY(g->showGrid());
        QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(g->tabKeyNavigation());
        // Focus starts in the first cell, and an empty line shows its price as "0,00" with a
        // decimal comma.
        QCOMPARE(g->currentIndex(), g->model()->index(0, 0));
        QCOMPARE(g->model()->data(g->model()->index(0, 1)).toString(), QString("0,00"));
        // "..." sits at the top of the focused polozka cell, 20 pixels left of its right edge.
        QToolButton* dots = d.lookupButton();
        QVERIFY(dots->isVisible());
        QCOMPARE(dots->size(), QSize(20, 20));
        const QRect cell = g->visualRect(g->currentIndex());
        // For example, if visualRect gives x 0 and width 256, the button's left edge must be at
        // 236, level with the cell's top.
        QCOMPARE(dots->geometry().topLeft(), QPoint(cell.x() + cell.width() - 20, cell.y()));
        g->setCurrentIndex(g->model()->index(4, 0));
        // Moving to row 4 must carry the button down with it. Only the top is compared because the
        // column stays the same.
        QCOMPARE(dots->geometry().top(), g->visualRect(g->currentIndex()).top());
        g->setCurrentIndex(g->model()->index(4, 1));
        // The button is shown only for the polozka column, so moving to cena on the same row hides
        // it.
        QVERIFY(!dots->isVisible());
        // No line can be added from the grid.
        g->setCurrentIndex(g->model()->index(14, 1));
        // From the last row, neither Down nor Insert may append a row or move the current index
        // past row 14.
        QTest::keyClick(g, Qt::Key_Down);
        QTest::keyClick(g, Qt::Key_Insert);
        QCOMPARE(g->model()->rowCount(), 15);
        QCOMPARE(g->currentIndex().row(), 14);
        checked = true;
        d.findChild<QPushButton*>("suiButton2")->click();
    });
    // exec blocks until the queued steps close the dialog.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QVERIFY(checked);
    QCOMPARE(f.peek().scalar("select count(*) from rozpis where uctenka_cislo ISNULL").toInt(), 15);
}

void TestBreakdownDialog::tabConfirmAndTitleBarClose()
{
    TillFixture f(itemised);
    TForm4 d(*f.till, f.prompt);
    whenModal([&](QWidget*) {
        BreakdownGrid* g = d.grid();
        // Tab commits the typed polozka and moves right within the same line.
        type(&d, "Pivo");
        key(&d, Qt::Key_Tab);
        QCOMPARE(g->currentIndex(), g->model()->index(0, 1));
        type(&d, "38,5");
        key(&d, Qt::Key_Tab);
        QCOMPARE(g->currentIndex(), g->model()->index(0, 2));
        key(&d, Qt::Key_Tab); // on to the next line: line 1 is written
        QCOMPARE(g->currentIndex(), g->model()->index(1, 0));
        // The price typed with a decimal comma is stored as the number 38.5.
        QCOMPARE(
            f.peek().scalar("select count(*) from rozpis where polozka = 'Pivo' and cena = 38.5").toInt(), 1);
        key(&d, Qt::Key_Escape); // leaves the cell editor

        // Deleting a line asks first; "storno" keeps it.
        f.prompt.answers = {2, 1};
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        // Exactly one prompt text exists at this point, since the second Ctrl+Delete has not been
        // pressed yet.
        QCOMPARE(f.prompt.texts(), QStringList{"Smazat záznam?"});
        QCOMPARE(g->model()->rowCount(), 15);
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        // The grid drops from 15 to 14 rows, and no blank line replaces the deleted one while the
        // dialog stays open.
        QCOMPARE(g->model()->rowCount(), 14);

        type(&d, "Víno"); // pending in the current line
        d.close();        // the title bar's close
    });
    // Closing from the title bar reports Rejected, the same as the cancel button.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    // Nothing restored, the pending edit dropped.
    QCOMPARE(f.peek().scalar("select count(*) from rozpis where uctenka_cislo ISNULL").toInt(), 14);
    QCOMPARE(f.peek().scalar("select count(*) from rozpis where polozka = 'Pivo'").toInt(), 1);
    QCOMPARE(f.peek().scalar("select count(*) from rozpis where polozka = 'Víno'").toInt(), 0);
}

// Opens the dialog on a stored receipt that has a number, a single rozpis line and a pkp value,
// and checks that nothing in it can be changed.
void TestBreakdownDialog::readOnlyWithPkp()
{
    TillFixture f([](Peek& p) {
        itemised(p);
        p.exec(
            "insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, pkp) "
            "values ('K1', 90, '260001', 'Káva', '2026-12-01', '2026-12-01', '2026-12-01 10:00:00', 'pkp')");
        p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('260001', 'Káva', 45, 2, "
               "90)");
    });
    const QString id = f.peek().scalar("select id from eet where uctenka_cislo = '260001'").toString();
    // The session id, the current record and the panel's number label are all pointed at that
    // receipt before the dialog is built, so the dialog treats it as the open receipt.
    f.till->session.aktualni_id = id;
    f.till->current.open(id);
    f.till->panel.numberLabel = "260001";
    TForm4 d(*f.till, f.prompt);
    whenModal([&](QWidget*) {
        BreakdownGrid* g = d.grid();
        // The signed receipt's one line, without blank lines added to it.
        QCOMPARE(g->model()->rowCount(), 1);
        // Editing is blocked at two levels, the view's edit triggers and the model's item flags,
        // and the lookup button is hidden.
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(g->model()->flags(g->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!d.lookupButton()->isVisible());
        // Typing and Ctrl+Delete are tried anyway. No confirmation prompt appears, so deletion is
        // not even offered.
        type(&d, "Pivo");
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f.prompt.shown.isEmpty());
        // suiButton1 is the "uložit" button mentioned below; even so, exec reports Rejected.
        d.findChild<QPushButton*>("suiButton1")->click();
    });
    // "uložit" on a signed receipt does not let "?" recompute its registered total.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    // The single line keeps its price, quantity and non-zero suma, and no line is added.
    QCOMPARE(
        f.peek().rows("select polozka, cena, ks from rozpis where uctenka_cislo = '260001' and suma <> 0"),
        (QList<QVariantList>{{"Káva", 45.0, 2.0}}));
    QCOMPARE(f.peek().scalar("select count(*) from rozpis where uctenka_cislo = '260001'").toInt(), 1);
}

// Runs the whole application window rather than a fixture. It builds the database file by hand,
// opens the main window, clicks the breakdown button and fills three lines, one of them taken from
// the search dialog. After saving, it checks that the rounded total reaches the amount field, the
// current record and the database.
void TestBreakdownDialog::typeTakeSaveGivesTotal()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        // The prep connection is closed inside its own block so the local handle is gone before
        // removeDatabase runs, since Qt cannot cleanly remove a connection that is still
        // referenced.
        QSqlDatabase d = db::open(dir.dbFile(), "prep");
        db::prepare(d);
        d.close();
    }
    QSqlDatabase::removeDatabase("prep");
    {
        Peek p(dir.dbFile());
        itemised(p);
        // These two lines already carry a receipt number. The final query, restricted to
        // unnumbered lines, leaves them out.
        p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values ('260001', 'Káva', 45, 2, "
               "90), "
               "('260001', 'Čaj', 30, 1, 30)");
    }
    // A fixed clock makes the time of sale and the year prefix of receipt numbers predictable.
    FixedClock clock(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    auto* breakdown = w.findChild<QPushButton*>("suiButton7");
    // The breakdown button must be visible after the show steps, or the click below would not open
    // the dialog.
    QVERIFY(!breakdown->isHidden());
    auto* amount = w.findChild<QLineEdit*>("suiDBEdit3");
    // The amount starts at 0, so the 74 checked at the end can only come from the saved breakdown.
    QCOMPARE(amount->text(), QString("0"));

    bool done = false;
    // Queued before the click. The click then blocks in the dialog's modal loop until suiButton1
    // closes it.
    whenModal([&](QWidget* modal) {
        auto* d = qobject_cast<TForm4*>(modal);
        QVERIFY(d);
        BreakdownGrid* g = d->grid();
        QCOMPARE(g->model()->rowCount(), 15);
        type(d, "Rohlík");
        key(d, Qt::Key_Tab);
        type(d, "2,70");
        key(d, Qt::Key_Tab);
        type(d, "3");
        key(d, Qt::Key_Tab);
        type(d, "Chléb");
        key(d, Qt::Key_Tab);
        type(d, "10,25");
        key(d, Qt::Key_Tab);
        type(d, "2");
        key(d, Qt::Key_Tab);
        // After two full lines and six Tabs, the cursor sits on the polozka cell of row 2.
        QCOMPARE(g->currentIndex(), g->model()->index(2, 0));

        // "..." on the third line: search "ká", take "Káva, 45.0 Kč".
        whenModal([&](QWidget* search) {
            QVERIFY(qobject_cast<SearchDialog*>(search));
            // The mixed-case "kÁ" shows that the search matches "Káva" regardless of case.
            search->findChild<QLineEdit*>("EditHledat")->setText("kÁ");
            search->findChild<QPushButton*>("ButtonPrevzit")->click();
        });
        // The click returns once the search dialog closes, and the taken item fills both the name
        // and the price of row 2.
        d->lookupButton()->click();
        QCOMPARE(g->model()->data(g->model()->index(2, 0)).toString(), QString("Káva"));
        QCOMPARE(g->model()->data(g->model()->index(2, 1)).toString(), QString("45,00"));
        g->setCurrentIndex(g->model()->index(2, 2));
        // type() sends keys to the focused widget, so the grid is given focus before the quantity
        // is typed.
        g->setFocus();
        type(d, "1"); // the cell editor is still open when "uložit" is pressed
        d->findChild<QPushButton*>("suiButton1")->click();
        done = true;
    });
    breakdown->click();
    QVERIFY(done);
    // 2.70 x 3 + 10.25 x 2 + 45 x 1 = 73.60, rounded to whole crowns.
    QCOMPARE(amount->text(), QString("74"));
    // The current record's celk_trzba holds the same rounded 74 as a whole number, not the 73.60
    // sum.
    QCOMPARE(w.till().current.value("celk_trzba").toLongLong(), qint64(74));
    Peek p(dir.dbFile());
    // The first row's suma is compared with 2.7 * 3 computed in double, because that product need
    // not equal the literal 8.1 exactly.
    QCOMPARE(p.rows("select polozka, cena, ks, suma from rozpis where uctenka_cislo ISNULL and suma <> 0 "
                    "order by id"),
             (QList<QVariantList>{
                 {"Rohlík", 2.7, 3.0, 2.7 * 3}, {"Chléb", 10.25, 2.0, 20.5}, {"Káva", 45.0, 1.0, 45.0}}));
    // No prompt of any kind was raised during the whole round.
    QVERIFY(prompt.shown.isEmpty());
}

// QTEST_MAIN creates a QApplication, which the widgets and key events here need.
QTEST_MAIN(TestBreakdownDialog)
#include "tst_breakdowndialog.moc"
