#include "base/money.h"
#include "ui/czech.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// The standard widgets speak Czech after the start-up call, whatever language the
// environment asks for; amounts stay as they were.
class TestCzech : public QObject
{
    Q_OBJECT
  private slots:
    void standardDialogsAreCzech();
};

void TestCzech::standardDialogsAreCzech()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // an English desktop
    const QString amountBefore = formatAmount(1234.5);
    const bool translated = useCzechStandardDialogs(*qApp);

    QCOMPARE(QLocale().language(), QLocale::Czech);
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 1, 15));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    auto* month = calendar.findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(month);
    QCOMPARE(month->text(), QString("leden"));
    QCOMPARE(calendar.firstDayOfWeek(), Qt::Monday);

    // Money is never formatted by the locale: no decimal comma, no digit grouping.
    QCOMPARE(formatAmount(1234.5), amountBefore);
    QCOMPARE(formatAmount(1234.5), QString("1234.50"));

    if (!translated)
        QSKIP("Qt's Czech translations (qtbase_cs.qm, Debian package qt6-translations-l10n) are not "
              "installed; the button captions cannot be checked");
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Zrušit"));
}

QTEST_MAIN(TestCzech)
#include "tst_czech.moc"
