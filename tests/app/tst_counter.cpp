#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "print/ui/previewwindow.h"
#include "print/ui/reportpreview.h"
#include "settings/appsettings.h"
#include "tests/support/eetservice.h"
#include "tests/support/testsupport.h"
#include "till/receiptlist.h"
#include "till/testanswer.h"

#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

namespace
{

QAction* menuAction(QMainWindow& w, const QString& menu, const QString& item)
{
    for (QAction* top : w.menuBar()->actions())
        if (top->text() == menu && top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == item)
                    return a;
    return nullptr;
}

// A started main window on the baseline database, with the default templates in its folder
// and the clock on 11 December 2026.
struct Counter {
    TempProgramFolder dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 0))};
    ScriptedPrompt prompt;
    std::unique_ptr<Application> app;
    TForm1* w = nullptr;

    explicit Counter(const std::function<void(Peek&)>& fill = {})
    {
        const QDir templates(QStringLiteral(VORNIX_TEMPLATES_DIR));
        for (const QString& f : templates.entryList({QStringLiteral("*.vxr")}))
            QFile::copy(templates.filePath(f), dir.file(f));
        makeBaselineDatabase(dir.dbFile());
        if (fill) {
            Peek p(dir.dbFile());
            fill(p);
        }
        app = std::make_unique<Application>(QStringList{}, clock, &prompt);
        w = &app->window();
    }
    bool start()
    {
        QSignalSpy started(w, &TForm1::startupFinished);
        if (!w->runShowSteps())
            return false;
        w->show();
        // The start-up ends with the update check and "nová účtenka"; the operator starts after it.
        if (started.isEmpty() && !started.wait(60000))
            return false;
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    template <typename T> T* child(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    QString status(const char* name) { return child<QLabel>(name)->text(); }
    bool alarm(const char* name) { return child<QLabel>(name)->property("alarm").toBool(); }
    QVariant cell(const QString& sql) { return Peek(dir.dbFile()).scalar(sql); }
};

// EET settings that reach `url`, signing with the demo certificate.
void useService(Peek& p, const QString& url)
{
    static const QString cert = demoCertificate();
    p.exec("update eet_nast set url = ?, certsoubor = ?, certheslo = 'eet', dic = 'CZ1212121218', "
           "timeout = 3000",
           {url, cert});
}

const QString deadUrl = QStringLiteral("http://127.0.0.1:9/eet/services/EETServiceSOAP/v3");

// Answers the next modal dialog (of any kind) by rejecting it; counts the dialogs seen.
struct DialogCloser {
    QTimer timer;
    QStringList seen;
    DialogCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen << QString::fromLatin1(d->metaObject()->className());
                d->reject();
            }
        });
        timer.start();
    }
};

// Runs `trigger` and returns the plain text of the pages of the modal preview window it opens
// (closed again at once); empty when no preview window came.
QString previewWindowText(const std::function<void()>& trigger)
{
    QString text;
    bool seen = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* window = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
        if (!window)
            return;
        seen = true;
        QStringList parts;
        for (const PreparedPage& page : window->preview()->pages())
            for (const PreparedItem& item : page.items) {
                QTextDocument doc;
                doc.setHtml(item.html);
                parts << doc.toPlainText();
            }
        text = parts.join(QLatin1Char('\n'));
        window->reject();
    });
    closer.start();
    trigger();
    closer.stop();
    return seen ? text : QString();
}

void sentReceipt(Peek& p, const char* number, int amount, const char* sold)
{
    p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, ucelplatby, dat_trzby, dat_odesl, "
           "dat_prijeti, fik, pkp) values ('K1', ?, ?, 'Host', 'Nocleh', ?, ?, ?, ?, 'pkp')",
           {amount, QString::fromLatin1(number), QString::fromLatin1(sold), QString::fromLatin1(sold),
            QString::fromLatin1(sold), QStringLiteral("fik-%1").arg(QString::fromLatin1(number))});
}

} // namespace

class TestCounter : public QObject
{
    Q_OBJECT
  private slots:
    void overviewFromTheMenu();
    void keyboardFirstEntry();
    void listColumnsFitTheirText();
    void statusLineAfterEet();
    void backgroundResend();
    void panelReceiptRegisteredInBackground();
    void unsentForFortyHoursIsFlagged();
};

void TestCounter::overviewFromTheMenu()
{
    Counter c([](Peek& p) {
        sentReceipt(p, "260001", 1200, "2026-12-02 10:00:00");
        sentReceipt(p, "260002", 800, "2026-12-10 18:30:00");
        sentReceipt(p, "251130", 500, "2026-11-30 23:59:59"); // before the list's range
        // Completed but never sent: not in the overview.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, dat_trzby) values "
               "('K1', 700, '260003', 'Nocleh', '2026-12-10 19:00:00')");
    });
    QVERIFY(c.start());
    QAction* action = menuAction(*c.w, "Hlavní", "Seznam vydaných účtenek");
    QVERIFY(action);

    // The list's range at start: the first of the month up to today.
    QString text = previewWindowText([&] { action->trigger(); });
    QVERIFY2(!text.isEmpty(), "the menu command opened no preview window");
    QVERIFY2(c.prompt.shown.isEmpty(), qPrintable(c.prompt.texts().join('|')));
    QVERIFY2(text.contains("SEZNAM VYDANÝCH ÚČTENEK 1. 12. 2026 - 11. 12. 2026"), qPrintable(text));
    QVERIFY(text.contains("Penzion U Lípy"));
    QVERIFY(text.contains("fik-260001"));
    QVERIFY(text.contains("fik-260002"));
    QVERIFY(!text.contains("251130"));
    QVERIFY(!text.contains("260003"));
    QVERIFY2(text.contains("Celkem účtenek: 2"), qPrintable(text));

    // Pickers moved without "?": the title follows them, the rows the range last applied.
    auto* from = c.w->findChild<QDateEdit*>("DateTimePicker1");
    from->setDate(QDate(2026, 11, 1));
    text = previewWindowText([&] { action->trigger(); });
    QVERIFY(text.contains("SEZNAM VYDANÝCH ÚČTENEK 1. 11. 2026 - 11. 12. 2026"));
    QVERIFY(!text.contains("fik-251130"));

    // After "?" the November receipt is in.
    QTest::mouseClick(c.w->findChild<QPushButton*>("suiButton1"), Qt::LeftButton);
    text = previewWindowText([&] { action->trigger(); });
    QVERIFY(text.contains("fik-251130"));
    QVERIFY(text.contains("Celkem účtenek: 3"));
}

void TestCounter::keyboardFirstEntry()
{
    EetTestService service;
    Counter c([&](Peek& p) { useService(p, service.url()); });
    service.trustIn(c.dir.path());
    QVERIFY(c.start());
    auto* amount = c.child<QLineEdit>("suiDBEdit3");
    auto* eet = c.child<QPushButton>("suiButton6");
    auto* tisk = c.child<QPushButton>("suiButton5");
    auto* number = c.child<QLabel>("Label10");

    // The window stands in the middle of the screen, the total has the focus.
    const QRect screen = c.w->screen()->availableGeometry();
    QVERIFY2(qAbs(c.w->frameGeometry().center().x() - screen.center().x()) <= 2 &&
                 qAbs(c.w->frameGeometry().center().y() - screen.center().y()) <= 2,
             qPrintable(QStringLiteral("frame %1,%2 on a screen of %3x%4")
                            .arg(c.w->frameGeometry().x())
                            .arg(c.w->frameGeometry().y())
                            .arg(screen.width())
                            .arg(screen.height())));
    QTRY_COMPARE(QApplication::focusWidget(), amount);

    // The keys are on the buttons and in their tooltips.
    const QList<QPair<const char*, const char*>> keys{
        {"suiButton4", "F2"}, {"suiButton3", "F5"}, {"suiButton6", "F8"}, {"suiButton5", "F9"}};
    for (const auto& [name, key] : keys) {
        auto* b = c.child<QPushButton>(name);
        QCOMPARE(b->shortcut(), QKeySequence(QString::fromLatin1(key)));
        QVERIFY2(b->toolTip().contains(QString::fromLatin1(key)), name);
    }

    // A total and Enter: "náhled" completes the receipt.
    amount->selectAll();
    QTest::keyClicks(amount, "350");
    QTest::keyClick(amount, Qt::Key_Return);
    QCOMPARE(c.w->list().rowCount(), 1);
    QVERIFY(eet->isEnabled());

    // F8 registers it.
    // (A button's key clicks it the way a mouse does, a moment later.)
    QTest::keyClick(c.w, Qt::Key_F8);
    QTRY_VERIFY2(!c.cell("select fik from eet where celk_trzba = 350").isNull(),
                 qPrintable(c.prompt.texts().join('|')));
    QTRY_VERIFY(tisk->isEnabled());

    // F9 prints it: the print dialog comes.
    {
        DialogCloser closer;
        QTest::keyClick(c.w, Qt::Key_F9);
        QTRY_VERIFY2(closer.seen.contains("QPrintDialog"), qPrintable(closer.seen.join(',')));
    }
    c.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.w));

    // F2: a new receipt, the focus back in the total.
    c.child<QTableView>("DBGrid1")->setFocus();
    QTest::keyClick(c.w, Qt::Key_F2);
    QTRY_COMPARE(amount->text(), QString("0"));
    QTRY_VERIFY(number->isHidden());
    QTRY_COMPARE(QApplication::focusWidget(), amount);

    // Typing replaces the "0"; F5 runs "náhled" from anywhere in the window.
    QTest::keyClicks(amount, "120");
    QCOMPARE(amount->text(), QString("120"));
    c.child<QTableView>("DBGrid1")->setFocus();
    QTest::keyClick(c.w, Qt::Key_F5);
    QTRY_COMPARE(c.w->list().rowCount(), 2);
    QCOMPARE(c.cell("select count(*) from eet where celk_trzba = 120 and uctenka_cislo NOTNULL").toInt(), 1);

    // Tab goes on along the panel: total, then the VAT box or the buttons below it.
    amount->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), amount);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), c.child<QWidget>("suiButton4"));
    QVERIFY(c.prompt.shown.isEmpty());
}

void TestCounter::listColumnsFitTheirText()
{
    Counter c([](Peek& p) {
        p.exec("update eet_nast set idkasa = 'K1'");
        for (int i = 0; i < 3; ++i)
            p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, jmeno, dat_trzby, dat_odesl, "
                   "dat_prijeti, "
                   "fik) values ('K1', ?, ?, ?, '2026-12-10 18:30:00', '2026-12-10 18:30:01', "
                   "'2026-12-10 18:30:02', ?)",
                   {-123456 + i, QString::number(2600001 + i),
                    QString("Ubytovací zařízení s dlouhým jménem plátce %1").arg(i),
                    QString("b3a09b52-7c87-4014-a496-4c7a53cf912%1-ff").arg(i)});
    });
    QVERIFY(c.start());
    auto* grid = c.child<QTableView>("DBGrid1");
    QAbstractItemModel* m = grid->model();
    QCOMPARE(m->rowCount(), 3);
    const QFontMetrics cellFont(grid->font());
    const QFontMetrics headFont(grid->horizontalHeader()->font());
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    int total = 0;
    for (int col = 0; col < m->columnCount(); ++col) {
        const QString title = m->headerData(col, Qt::Horizontal).toString();
        const int width = grid->columnWidth(col);
        total += width;
        QVERIFY2(headFont.horizontalAdvance(title) + margin <= width,
                 qPrintable(QString("header %1 in %2 px").arg(title).arg(width)));
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex at = m->index(row, col);
            const QString text = m->data(at).toString();
            const bool fits = cellFont.horizontalAdvance(text) + margin <= width;
            // The payer and the FIK may be cut when the list has no room left; the tooltip
            // then shows them whole. The others must be readable as they stand.
            const bool mayBeCut = title == "jméno" || title == "fik";
            QVERIFY2(fits || (mayBeCut && m->data(at, Qt::ToolTipRole).toString() == text),
                     qPrintable(QString("%1 \"%2\" in %3 px").arg(title, text).arg(width)));
        }
    }
    // All columns are in view without scrolling sideways.
    QVERIFY2(total <= grid->viewport()->width(),
             qPrintable(QString("%1 px of columns in %2 px").arg(total).arg(grid->viewport()->width())));
}

void TestCounter::statusLineAfterEet()
{
    auto service = std::make_unique<EetTestService>();
    Counter c([&](Peek& p) {
        useService(p, service->url());
        // Registered yesterday: not in today's takings.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, dat_trzby, fik) values "
               "('K1', 999, '260001', '2026-12-10 12:00:00', 'fik-old')");
    });
    service->trustIn(c.dir.path());
    QVERIFY(c.start());
    QVERIFY(c.w->statusBar()->isVisible());
    QCOMPARE(c.status("takingsStatus"), QString("Dnes na EET: účtenek 0, celkem 0.00 Kč"));
    QCOMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 0"));
    auto* amount = c.child<QLineEdit>("suiDBEdit3");

    amount->selectAll();
    QTest::keyClicks(amount, "1350");
    QTest::keyClick(amount, Qt::Key_Return);
    QCOMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 1"));
    QVERIFY(c.child<QPushButton>("suiButton6")->isEnabled());
    QTest::keyClick(c.w, Qt::Key_F8);
    QTRY_VERIFY(!c.cell("select fik from eet where celk_trzba = 1350").isNull());
    const QString fik = c.cell("select fik from eet where celk_trzba = 1350").toString();
    QVERIFY2(!fik.isEmpty(), qPrintable(c.prompt.texts().join('|') + " / " + c.status("eetStatus")));
    QVERIFY2(c.child<QLabel>("eetStatus")->toolTip().contains(fik), qPrintable(c.status("eetStatus")));
    QVERIFY(!c.alarm("eetStatus"));
    // The local test service answers as a test service: the status line and the list say that
    // the sale was not recorded.
    QVERIFY2(c.status("eetStatus").contains(testAnswerLine()), qPrintable(c.status("eetStatus")));
    QCOMPARE(c.cell("select test_odpoved from eet where celk_trzba = 1350").toString(), QString("A"));
    {
        const int row = c.w->list().rowOfId(c.cell("select id from eet where celk_trzba = 1350").toString());
        QVERIFY(row >= 0);
        const QModelIndex code = c.w->list().index(row, int(ReceiptListModel::fields().indexOf("fik")));
        QCOMPARE(c.w->list().data(code, Qt::ToolTipRole).toString(), fik + "\n" + testAnswerLine());
    }
    QCOMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 0"));
    QCOMPARE(c.status("takingsStatus"), QString("Dnes na EET: účtenek 1, celkem 1350.00 Kč"));

    // The service goes away: the next "EET" says so in the status line, in red.
    service.reset();
    QTest::keyClick(c.w, Qt::Key_F2);
    QTRY_COMPARE(amount->text(), QString("0"));
    amount->selectAll();
    QTest::keyClicks(amount, "200");
    QTest::keyClick(amount, Qt::Key_Return);
    const int before = int(c.prompt.shown.size());
    QTest::keyClick(c.w, Qt::Key_F8);
    QTRY_VERIFY2(c.status("eetStatus").contains("NEODESLÁNA"), qPrintable(c.status("eetStatus")));
    QVERIFY(c.cell("select fik from eet where celk_trzba = 200").isNull());
    QVERIFY(c.alarm("eetStatus"));
    QVERIFY(c.status("unsentStatus").startsWith("Neodeslané účtenky: 1"));
    QCOMPARE(c.status("takingsStatus"), QString("Dnes na EET: účtenek 1, celkem 1350.00 Kč"));
    // No new message box beyond what "EET" showed before.
    QVERIFY(c.prompt.shown.size() - before <= 1);
}

void TestCounter::backgroundResend()
{
    Counter c([](Peek& p) {
        useService(p, deadUrl);
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, ucelplatby, oddata, dodata, dat_trzby, "
               "zakl_dan1, dan1) values ('K1', 400, '260005', 'Nocleh', '2026-12-11', '2026-12-11', "
               "'2026-12-11 08:00:00', 0, 0)");
    });
    settings::setResendMinutes(3);
    QVERIFY(c.start());
    c.w->setStatusTickInterval(5);
    const QString unsent =
        "select count(*) from eet where fik ISNULL and celk_trzba <> 0 and dat_trzby NOTNULL";
    QTRY_COMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 1, další pokus za 3:00"));
    c.clock.set(c.clock.now().addSecs(61));
    QTRY_COMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 1, další pokus za 1:59"));
    QVERIFY(c.cell("select dat_odesl from eet where uctenka_cislo = '260005'").isNull());

    // Due while the operator has a dialog open: nothing is sent until it closes.
    auto* tick = c.w->findChild<QTimer*>("StatusTimer");
    QSignalSpy ticks(tick, &QTimer::timeout);
    bool quietMeanwhile = false;
    QTimer inside;
    inside.setInterval(5);
    connect(&inside, &QTimer::timeout, this, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        if (ticks.size() < 20)
            return;
        quietMeanwhile = c.cell("select dat_odesl from eet where uctenka_cislo = '260005'").isNull();
        d->reject();
    });
    c.clock.set(c.clock.now().addSecs(120));
    inside.start();
    ticks.clear();
    menuAction(*c.w, "Servis", "Nastavení pro EET")->trigger();
    inside.stop();
    QVERIFY(quietMeanwhile);

    // Then the attempt is made, fails (service down), and the next one is an interval away.
    QTRY_VERIFY(!c.cell("select dat_odesl from eet where uctenka_cislo = '260005'").isNull());
    QTRY_VERIFY(c.status("eetStatus").contains("260005 NEODESLÁNA"));
    QVERIFY(c.alarm("eetStatus"));
    QTRY_COMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 1, další pokus za 3:00"));
    QCOMPARE(c.cell(unsent).toInt(), 1);

    // The service comes back: the next round registers the receipt.
    EetTestService service;
    {
        Peek p(c.dir.dbFile());
        useService(p, service.url());
    }
    service.trustIn(c.dir.path());
    c.clock.set(c.clock.now().addSecs(180));
    QTRY_VERIFY_WITH_TIMEOUT(!c.cell("select fik from eet where uctenka_cislo = '260005'").isNull(), 30000);
    // The local test service confirms with a test answer, which the status line names.
    QTRY_VERIFY2(c.status("eetStatus").startsWith("EET: účtenka 260005: " + testAnswerLine()),
                 qPrintable(c.status("eetStatus")));
    QVERIFY(!c.alarm("eetStatus"));
    QTRY_COMPARE(c.status("unsentStatus"), QString("Neodeslané účtenky: 0"));
    QCOMPARE(c.status("takingsStatus"), QString("Dnes na EET: účtenek 1, celkem 400.00 Kč"));
    // The list shows the FIK too.
    const int row =
        c.w->list().rowOfId(c.cell("select id from eet where uctenka_cislo = '260005'").toString());
    QVERIFY(!c.w->list().field(row, "fik").toString().isEmpty());
}

void TestCounter::panelReceiptRegisteredInBackground()
{
    Counter c([](Peek& p) { useService(p, deadUrl); });
    settings::setResendMinutes(5);
    QVERIFY(c.start());
    c.w->setStatusTickInterval(5);
    auto* amount = c.child<QLineEdit>("suiDBEdit3");
    auto* eet = c.child<QPushButton>("suiButton6");
    QTest::keyClicks(amount, "300");
    QTest::keyClick(amount, Qt::Key_Return);
    QTest::keyClick(c.w, Qt::Key_F8);
    QTRY_VERIFY(c.alarm("eetStatus"));
    QTRY_VERIFY(eet->isEnabled()); // sent without success: "EET" may try again

    EetTestService service;
    {
        Peek p(c.dir.dbFile());
        useService(p, service.url());
    }
    service.trustIn(c.dir.path());
    c.clock.set(c.clock.now().addSecs(5 * 60));
    QTRY_VERIFY_WITH_TIMEOUT(!c.cell("select fik from eet where celk_trzba = 300").isNull(), 30000);
    // The receipt in the panel is registered now: its "EET" is off, pressing F8 sends nothing more.
    QTRY_VERIFY(!eet->isEnabled());
    QVERIFY(!c.alarm("eetStatus"));
    const int before = int(c.prompt.shown.size());
    QTest::keyClick(c.w, Qt::Key_F8);
    QCOMPARE(int(c.prompt.shown.size()), before);
}

void TestCounter::unsentForFortyHoursIsFlagged()
{
    Counter c([](Peek& p) {
        useService(p, deadUrl);
        // 41 hours before the clock's 11 December 2026 09:00.
        p.exec("insert into eet (idkasa, celk_trzba, uctenka_cislo, dat_trzby) values "
               "('K1', 400, '260005', '2026-12-09 16:00:00')");
    });
    settings::setResendMinutes(0); // no background resend
    QVERIFY(c.start());
    QCOMPARE(c.status("unsentStatus"),
             QString("Neodeslané účtenky: 1 – nejstarší čeká 41 h, odešlete do 48 h!"));
    QVERIFY(c.alarm("unsentStatus"));
}

QTEST_MAIN(TestCounter)
#include "tst_counter.moc"
