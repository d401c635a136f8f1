#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "db/database.h"
#include "print/report.h"
#include "print/ui/reportpreview.h"
#include "receipts/ui/breakdowndialog.h"
#include "tests/support/eetservice.h"
#include "tests/support/testsupport.h"
#include "till/testanswer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace
{

const QString& demoCert()
{
    static const QString cert = demoCertificate();
    return cert;
}

// The main window on a program folder with the default templates and a database brought up
// to date, whose settings `prepare` adjusts before the window starts.
struct Window {
    TempProgramFolder dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 0))};
    ScriptedPrompt prompt;
    std::unique_ptr<Application> app;
    TForm1* w = nullptr;

    explicit Window(const std::function<void(Peek&)>& prepare)
    {
        const QDir program(qEnvironmentVariable("VORNIX_PROGRAM_DIR"));
        for (const QString& f : program.entryList({"*.vxr"}))
            QFile::copy(program.filePath(f), dir.file(f));
        makeBaselineDatabase(dir.dbFile());
        {
            QSqlDatabase d = db::open(dir.dbFile(), "panel-prep");
            db::prepare(d);
            d.close();
        }
        QSqlDatabase::removeDatabase("panel-prep");
        {
            Peek p(dir.dbFile());
            prepare(p);
        }
        app = std::make_unique<Application>(QStringList{}, clock, &prompt);
        w = &app->window();
        w->show();
    }
    bool start() { return w->runShowSteps(); }
    QLineEdit* edit(const char* name) { return w->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
    QLabel* numberLabel() { return w->findChild<QLabel*>("Label10"); }
    Peek peek() { return Peek(dir.dbFile()); }
    // Double-clicks a row of the receipt list.
    void openRow(int row)
    {
        auto* grid = w->findChild<QTableView*>("DBGrid1");
        const QModelIndex at = grid->model()->index(row, 1);
        const QPoint centre = grid->visualRect(at).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    }

    // Types into the total edit as the operator does and presses Enter, which runs "náhled".
    void typeTotal(const QString& text)
    {
        QLineEdit* amount = edit("suiDBEdit3");
        amount->setFocus();
        amount->selectAll();
        QTest::keyClick(amount, Qt::Key_Backspace);
        QTest::keyClicks(amount, text);
        QTest::keyClick(amount, Qt::Key_Return);
    }
    QString previewText()
    {
        QString out;
        for (const PreparedPage& p : w->findChild<ReportPreview*>("frxPreview1")->pages())
            for (const PreparedItem& i : p.items) {
                QTextDocument d;
                d.setHtml(i.html);
                out += d.toPlainText() + QLatin1Char('\n');
            }
        return out;
    }
    // Runs `action` once the modal dialog of type T is on screen.
    template <typename T> void whenShown(const std::function<void(T*)>& action)
    {
        auto* timer = new QTimer(w);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                action(d);
            }
        });
        timer->start();
    }
};

void vatPayer(Peek& p, const QString& url = QString())
{
    p.exec("update eet_nast set platce_dph = 'A', dph1 = 21, dph2 = 12, dph3 = 0, dphz = 21, url = ?, "
           "certsoubor = ?, certheslo = 'eet', dic = 'CZ1212121218', idprovoz = '11', idkasa = 'K1', "
           "timeout = 3000",
           {url, demoCert()});
}

// Two receipts that went to EET (numbers 260001 and 260002) and their breakdown lines.
void twoSentReceipts(Peek& p)
{
    for (const auto& [number, total] : {std::pair{"260001", 100}, std::pair{"260002", 200}}) {
        p.exec("insert into eet (idkasa, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, dat_trzby, "
               "celk_trzba, dph, zaklad_dph, suma_dph, zakl_dan1, dan1, dat_odesl, pkp, bkp, fik) values "
               "('K1', ?, 'Host', 'Nocleh', '2026-12-10', '2026-12-10', '2026-12-10 08:00:00', ?, 21, 1, 2, "
               "1, 2, '2026-12-10 08:00:01', 'PKP', 'BKP', 'FIK-' || ?)",
               {QString::fromLatin1(number), total, QString::fromLatin1(number)});
        p.exec("insert into rozpis (uctenka_cislo, polozka, cena, ks, suma) values (?, 'Nocleh', ?, 1, ?)",
               {QString::fromLatin1(number), total, total});
    }
}

QString sentRow(Peek& p, const QString& number)
{
    QStringList parts;
    for (const QVariant& v :
         p.rows("select celk_trzba, dph, zaklad_dph, suma_dph, zakl_dan1, dan1, uctenka_cislo, dat_trzby, "
                "(select count(*) from rozpis where rozpis.uctenka_cislo = eet.uctenka_cislo), "
                "(select total(suma) from rozpis where rozpis.uctenka_cislo = eet.uctenka_cislo) "
                "from eet where uctenka_cislo = ?",
                {number})
             .value(0))
        parts << v.toString();
    return parts.join('|');
}

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { qputenv("TZ", "Europe/Prague"); }
    void czechVatReceiptIsSplitSentAndPrinted();
    void everyZeroTotalIsRefused_data();
    void everyZeroTotalIsRefused();
    void searchLoadsTheWholePanel();
    void nahledWritesOnlyWhatWasEdited();
};

// A VAT payer's 1000 Kč receipt at 21 % on a Czech desktop: the split, the message and the
// printed VAT table carry 826.45 and 173.55.
void TestPanel::czechVatReceiptIsSplitSentAndPrinted()
{
    CzechLocale czech;
    VORNIX_REQUIRE_CZECH_LOCALE(czech);
    EetTestService service;
    Window f([&](Peek& p) { vatPayer(p, service.url()); });
    service.trustIn(f.dir.path());
    QVERIFY(f.start());
    f.typeTotal("1000");
    QCOMPARE(f.edit("suiDBEdit3")->text(), QString("1000"));
    QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join('\n')));
    Peek p = f.peek();
    const auto split = p.rows("select printf('%.2f|%.2f|%.2f|%.2f', zaklad_dph, suma_dph, zakl_dan1, dan1), "
                              "dph, celk_trzba from eet where uctenka_cislo = '260001'")
                           .value(0);
    QCOMPARE(split.value(0).toString(), QString("826.45|173.55|826.45|173.55"));
    QCOMPARE(split.value(1).toInt(), 21);
    QCOMPARE(split.value(2).toInt(), 1000);
    const QString preview = f.previewText();
    QVERIFY2(preview.contains("826,45") && preview.contains("173,55"), qPrintable(preview));

    QVERIFY(f.button("suiButton6")->isEnabled());
    f.button("suiButton6")->click();
    QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join('\n')));
    const QString xml = p.scalar("select zprava_xml from eet where uctenka_cislo = '260001'").toString();
    for (const char* attribute : {"celk_trzba=\"1000.00\"", "zakl_dan1=\"826.45\"", "dan1=\"173.55\""})
        QVERIFY2(xml.contains(QLatin1String(attribute)), attribute);
    QVERIFY(!xml.contains("zakl_nepodl_dph"));
    QVERIFY(!p.scalar("select fik from eet where uctenka_cislo = '260001'").toString().isEmpty());
    // The reprint of the registered receipt still shows the VAT table.
    const QString printed = f.previewText();
    QVERIFY2(printed.contains("826,45") && printed.contains("173,55"), qPrintable(printed));
    // The local test service confirms with a test answer: the receipt says it was not recorded.
    QVERIFY2(printed.simplified().contains(testAnswerLine()), qPrintable(printed));
}

void TestPanel::everyZeroTotalIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    for (const char* t : {"00", "-0", "+0", " 0", "0,0", "0.00", "000"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// Whatever spelling of 0 the operator types, "náhled" refuses it, the edit shows the value
// the receipt holds, and the next real receipt is numbered and split on a row of its own.
void TestPanel::everyZeroTotalIsRefused()
{
    QFETCH(QString, typed);
    Window f([](Peek& p) { vatPayer(p); });
    QVERIFY(f.start());
    const QString working = f.w->till().session.aktualni_id;
    f.typeTotal(typed);
    QCOMPARE(f.edit("suiDBEdit3")->text(), QString("0"));
    QVERIFY2(f.prompt.texts().contains("Nulová částka účtenky!"), qPrintable(f.prompt.texts().join('\n')));
    QCOMPARE(f.peek().scalar("select count(*) from eet where uctenka_cislo NOTNULL").toInt(), 0);
    QVERIFY(!f.button("suiButton5")->isEnabled());

    f.prompt.shown.clear();
    f.typeTotal("121");
    QVERIFY2(f.prompt.shown.isEmpty(), qPrintable(f.prompt.texts().join('\n')));
    QCOMPARE(f.numberLabel()->text(), QString("260001"));
    Peek p = f.peek();
    QCOMPARE(p.scalar("select id from eet where uctenka_cislo = '260001'").toString(), working);
    QCOMPARE(p.scalar("select printf('%.2f|%.2f', zaklad_dph, suma_dph) from eet where id = ?", {working})
                 .toString(),
             QString("100.00|21.00"));
    f.button("suiButton4")->click(); // nová účtenka
    QVERIFY(f.w->till().session.aktualni_id != working);
    QVERIFY(
        p.scalar("select uctenka_cislo from eet where id = ?", {f.w->till().session.aktualni_id}).isNull());
}

// After "Vyhledat účtenku" the number label, the amount edit and "?" belong to the receipt
// shown; "?" + "uložit" and "náhled" leave that sent receipt as it was sent.
void TestPanel::searchLoadsTheWholePanel()
{
    Window f([](Peek& p) {
        vatPayer(p);
        p.exec("update eet_nast set rozpis = 'A'");
        twoSentReceipts(p);
    });
    QVERIFY(f.start());
    Peek p = f.peek();
    const QString before1 = sentRow(p, "260001");
    const QString before2 = sentRow(p, "260002");
    // The panel first shows receipt 260002, then the search picks 260001.
    f.openRow(1);
    QCOMPARE(f.numberLabel()->text(), QString("260002"));
    f.whenShown<QDialog>([](QDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>("EditHledat"), "260001");
        d->findChild<QPushButton*>("ButtonPrevzit")->click();
    });
    f.w->findChild<QAction*>("VyhledatUctenku")->trigger();
    QCOMPARE(f.w->till().current.text("uctenka_cislo"), QString("260001"));
    QCOMPARE(f.numberLabel()->text(), QString("260001"));
    QVERIFY(f.numberLabel()->isVisible());
    QCOMPARE(f.edit("suiDBEdit3")->text(), QString("100"));
    QVERIFY(!f.edit("suiDBEdit3")->isEnabled());
    auto* grid = f.w->findChild<QTableView*>("DBGrid1");
    QCOMPARE(grid->currentIndex().row(), f.w->list().rowCount() - 1);

    // "?" shows the lines of 260001 and "uložit" changes nothing of either receipt.
    QStringList shownItems;
    f.whenShown<TForm4>([&](TForm4* d) {
        shownItems << QString::number(d->findChild<QTableView*>("DBGrid1")->model()->rowCount());
        d->findChild<QPushButton*>("suiButton1")->click();
    });
    f.button("suiButton7")->click();
    QCOMPARE(shownItems, QStringList{"1"});
    f.button("suiButton3")->click();
    QCOMPARE(sentRow(p, "260001"), before1);
    QCOMPARE(sentRow(p, "260002"), before2);
    QCOMPARE(f.edit("suiDBEdit3")->text(), QString("100"));
}

// "náhled" on a loaded receipt writes only what the operator edited: a NULL payer stays NULL
// and a purpose with bytes that are no UTF-8 keeps its bytes.
void TestPanel::nahledWritesOnlyWhatWasEdited()
{
    Window f([](Peek& p) {
        p.exec("insert into eet (idkasa, uctenka_cislo, jmeno, ucelplatby, oddata, dodata, dat_trzby, "
               "celk_trzba) values ('K1', '260001', NULL, cast(X'4E6F63FF6C6568' as text), '2026-12-10', "
               "'2026-12-10', '2026-12-10 08:00:00', 150)");
    });
    QVERIFY(f.start());
    f.openRow(0);
    QCOMPARE(f.w->till().current.text("uctenka_cislo"), QString("260001"));
    f.button("suiButton3")->click();
    Peek p = f.peek();
    const auto r =
        p.rows("select jmeno ISNULL, hex(ucelplatby) from eet where uctenka_cislo = '260001'").value(0);
    QCOMPARE(r.value(0).toInt(), 1);
    QCOMPARE(r.value(1).toString(), QString("4E6F63FF6C6568"));
    // What the operator does type is written.
    QTest::keyClicks(f.edit("suiDBEdit2"), "Novak");
    f.button("suiButton3")->click();
    QCOMPARE(p.scalar("select jmeno from eet where uctenka_cislo = '260001'").toString(), QString("Novak"));
    QCOMPARE(p.scalar("select hex(ucelplatby) from eet where uctenka_cislo = '260001'").toString(),
             QString("4E6F63FF6C6568"));
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
