/*
 * Table-driven checks of the base helpers: date parsing, UTF-8 decoding and encoding, money
 * rounding, formatting and parsing, command-line switches and the stored A/N flags. Each test
 * reads the rows of its _data table with QFETCH. Rounding and formatting are also run under a
 * Czech locale to show that its decimal comma never reaches the stored or sent texts.
 */
#include "base/dates.h"
#include "base/error.h"
#include "base/money.h"
#include "base/textconv.h"
#include "tests/support/testsupport.h"
#include "till/session.h"

#include <QtTest>

class TestBase : public QObject
{
    Q_OBJECT
  private slots:
    void prevedDatum_data();
    void prevedDatum();
    void prevedDatumRefusesBadDates_data();
    void prevedDatumRefusesBadDates();
    void zutfMalformed_data();
    void zutfMalformed();
    void doutfRoundTrip();
    void roundCrowns_data();
    void roundCrowns();
    void roundCents_data();
    void roundCents();
    void formatAmount_data();
    void formatAmount();
    void parseCrowns_data();
    void parseCrowns();
    void amountsUnderCzechLocale_data();
    void amountsUnderCzechLocale();
    void switches_data();
    void switches();
    void storedYesNo_data();
    void storedYesNo();
};

void TestBase::prevedDatum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    // PrevedDatum keeps the date part of yyyy-MM-dd, with or without a time after it.
    QTest::newRow("date-time") << "2024-03-05 10:11:12" << QDate(2024, 3, 5);
    QTest::newRow("date") << "2024-03-05" << QDate(2024, 3, 5);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("year end") << "2026-12-31 23:59:59" << QDate(2026, 12, 31);
}

void TestBase::prevedDatum()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QCOMPARE(PrevedDatum(text), expected);
}

void TestBase::prevedDatumRefusesBadDates_data()
{
    QTest::addColumn<QString>("text");
    // Any text that is not a valid yyyy-MM-dd date must throw VornixError: a different field
    // order, an impossible day or month, letters or a missing part.
    QTest::newRow("empty") << "";
    QTest::newRow("day order") << "05.03.2024";
    QTest::newRow("no leap day") << "2023-02-29";
    QTest::newRow("month 13") << "2024-13-01";
    QTest::newRow("letters") << "2024-ab-01";
    QTest::newRow("missing day") << "2024-03";
}

void TestBase::prevedDatumRefusesBadDates()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(VornixError, PrevedDatum(text));
}

void TestBase::zutfMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const QChar r(0xFFFD);
    QTest::newRow("valid czech") << QByteArray("P\xc5\x99\xc3\xadli\xc5\xa1") << QStringLiteral("Příliš");
    // The literal is split after the escape because C++ would otherwise read the following b as
    // another hex digit of the same escape.
    QTest::newRow("lone continuation") << QByteArray("a\x80"
                                                     "b")
                                       << (QStringLiteral("a") + r + QStringLiteral("b"));
    QTest::newRow("truncated 3-byte at end") << QByteArray("ab\xe2\x82") << (QStringLiteral("ab") + r);
    QTest::newRow("truncated 2-byte then ascii") << QByteArray("\xc5"
                                                               "x")
                                                 << (QString(r) + QStringLiteral("x"));
    // Each byte of an invalid sequence becomes its own U+FFFD, two for the overlong form and three
    // for the surrogate, while a truncated sequence gives only one.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << (QString(r) + r);
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << (QString(r) + r + r);
    // A byte that opens a multibyte sequence but is followed by ASCII becomes one replacement, and
    // the ASCII letters survive.
    QTest::newRow("cp1250 byte") << QByteArray("U L\xedpy")
                                 << (QStringLiteral("U L") + r + QStringLiteral("py"));
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestBase::zutfMalformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(zutf(bytes), shown);
}

void TestBase::doutfRoundTrip()
{
    const QString text = QStringLiteral("Žluťoučký kůň – „úplně“ O\"Brien; €");
    // Quotes, dashes, a semicolon and the euro sign survive encoding and decoding; an invalid
    // QVariant decodes to an empty string.
    QCOMPARE(zutf(doutf(text)), text);
    QCOMPARE(doutf(QStringLiteral("ř")), QByteArray("\xc5\x99"));
    QCOMPARE(zutf(QVariant()), QString());
}

void TestBase::roundCrowns_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("crowns");
    // Halves round away from zero: 10.5 to 11, -2.5 to -3, 0.5 to 1, while -0.4 goes to 0.
    QTest::newRow("10.5") << 10.5 << qint64(11);
    QTest::newRow("10.49") << 10.49 << qint64(10);
    QTest::newRow("-2.5") << -2.5 << qint64(-3);
    QTest::newRow("20.5+0.5") << 21.0 << qint64(21);
    QTest::newRow("0.5") << 0.5 << qint64(1);
    QTest::newRow("-0.4") << -0.4 << qint64(0);
    // At this size a half is still exact in a double, so it rounds up like small ones: 99999999.5
    // to 100000000.
    QTest::newRow("large") << 99999999.5 << qint64(100000000);
}

void TestBase::roundCrowns()
{
    QFETCH(double, amount);
    QFETCH(qint64, crowns);
    QCOMPARE(::roundCrowns(amount), crowns);
}

void TestBase::roundCents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    // Cents round halves to even on the decimal value as written: 0.125 to 0.12, 0.135 to 0.14,
    // -0.125 to -0.12.
    QTest::newRow("tie down to even") << 0.125 << 0.12;
    QTest::newRow("tie up to even") << 0.135 << 0.14;
    // In binary 2.675 lies slightly below itself, yet 2.68 is expected, so it is treated as the
    // exact tie whose even neighbour is 2.68.
    QTest::newRow("2.675 as written") << 2.675 << 2.68;
    QTest::newRow("not a tie") << 17.3553 << 17.36;
    QTest::newRow("negative tie") << -0.125 << -0.12;
    // 9.995 carries into the units and gives 10.0, and the tiny negative below gives 0.
    QTest::newRow("carry") << 9.995 << 10.0;
    QTest::newRow("whole") << 100.0 << 100.0;
    QTest::newRow("tiny negative") << -0.001 << 0.0;
}

void TestBase::roundCents()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(::roundCents(value), rounded);
}

void TestBase::formatAmount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Always two decimals with a point, even with the Czech default locale set below; zero of
    // either sign and tiny negatives print without a minus.
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("negative zero") << -0.0 << "0.00";
    QTest::newRow("tiny negative") << -0.004 << "0.00";
    // 21 / 121 * 121 need not be exactly 21 in a double; the text must still read 21.00.
    QTest::newRow("vat") << 21.0 / 121.0 * 121.0 << "21.00";
    QTest::newRow("negative") << -17.36 << "-17.36";
    QTest::newRow("big") << 99999999.99 << "99999999.99";
}

void TestBase::formatAmount()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QLocale::Czech));
    QCOMPARE(::formatAmount(value), text);
    // The default locale is global, so it is set back to C for the tests after this one.
    QLocale::setDefault(QLocale::c());
}

// The process locale of a Czech desktop (decimal comma) must change neither the rounding nor
// the stored and sent texts.
void TestBase::amountsUnderCzechLocale_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<QString>("text");
    // 1000 at 21 % VAT splits into 1000 * 21 / 121 = 173.5537 tax and 826.4463 base, which round
    // to 173.55 and 826.45 and add back to 1000.00.
    QTest::newRow("vat of 1000 at 21") << 173.5537 << 173.55 << "173.55";
    QTest::newRow("base of 1000 at 21") << 826.4463 << 826.45 << "826.45";
    QTest::newRow("tie to even") << 0.125 << 0.12 << "0.12";
    QTest::newRow("2.675 as written") << 2.675 << 2.68 << "2.68";
    QTest::newRow("negative") << -17.3553 << -17.36 << "-17.36";
    QTest::newRow("carry") << 9.995 << 10.0 << "10.00";
    QTest::newRow("big") << 99999999.99 << 99999999.99 << "99999999.99";
}

void TestBase::amountsUnderCzechLocale()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QFETCH(QString, text);
    CzechLocale czech;
    VORNIX_REQUIRE_CZECH_LOCALE(czech);
    // The same expectations as roundCents and formatAmount, now with a decimal-comma locale
    // active.
    QCOMPARE(::roundCents(value), rounded);
    QCOMPARE(::formatAmount(value), text);
}

void TestBase::parseCrowns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    // Only whole crowns parse: surrounding blanks and a minus are accepted, while a decimal part
    // in either notation, letters or empty text fail.
    QTest::newRow("plain") << "121" << true << qint64(121);
    QTest::newRow("blanks") << " 50 " << true << qint64(50);
    QTest::newRow("negative") << "-121" << true << qint64(-121);
    QTest::newRow("decimal comma") << "12,5" << false << qint64(0);
    QTest::newRow("decimal point") << "12.5" << false << qint64(0);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    // Twenty nines exceed the qint64 maximum of about 9.22e18, so overflow must be reported as
    // failure.
    QTest::newRow("too big") << "99999999999999999999" << false << qint64(0);
}

void TestBase::parseCrowns()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    qint64 got = 0;
    QCOMPARE(::parseCrowns(text, &got), ok);
    // got is compared only on success; its content after a failure is not checked.
    if (ok)
        QCOMPARE(got, value);
}

void TestBase::switches_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("design");
    QTest::addColumn<bool>("silent");
    // Switches must match exactly, in lower case with a leading slash: /e sets design mode and /jo
    // silent mode, other arguments are ignored and order does not matter.
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("/e") << QStringList{"/e"} << true << false;
    QTest::newRow("/jo") << QStringList{"/jo"} << false << true;
    QTest::newRow("both, any order") << QStringList{"/jo", "x", "/e"} << true << true;
    QTest::newRow("upper case") << QStringList{"/E", "/JO", "/Jo"} << false << false;
    QTest::newRow("other leading char") << QStringList{"-e", "\\jo", "-jo"} << false << false;
    QTest::newRow("longer") << QStringList{"/ee", "/jo2"} << false << false;
}

void TestBase::switches()
{
    QFETCH(QStringList, args);
    QFETCH(bool, design);
    QFETCH(bool, silent);
    Session s;
    // Starting from the opposite of the expected value shows that applySwitches both sets and
    // clears design mode.
    s.rezim_navrhu = !design;
    applySwitches(s, args);
    QCOMPARE(s.rezim_navrhu, design);
    QCOMPARE(s.tichy_rezim, silent);
}

void TestBase::storedYesNo_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<YesNo>("flag");
    QTest::addColumn<QString>("storedAgain");
    // Only exact A and N map to Yes and No; NULL, lower case, other letters and trailing blanks
    // give Other, and Other is stored back as a null string.
    QTest::newRow("A") << "A" << YesNo::Yes << "A";
    QTest::newRow("N") << "N" << YesNo::No << "N";
    QTest::newRow("NULL") << QString() << YesNo::Other << QString();
    QTest::newRow("lower case") << "a" << YesNo::Other << QString();
    QTest::newRow("other letter") << "X" << YesNo::Other << QString();
    QTest::newRow("with a space") << "A " << YesNo::Other << QString();
}

void TestBase::storedYesNo()
{
    QFETCH(QString, stored);
    QFETCH(YesNo, flag);
    QFETCH(QString, storedAgain);
    QCOMPARE(yesNoFromStored(stored), flag);
    QCOMPARE(::storedYesNo(flag), storedAgain);
}

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
