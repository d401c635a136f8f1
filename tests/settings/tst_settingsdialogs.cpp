/*
 * Drives the application-settings dialog TForm3 and the EET-settings dialog TForm2 the way an
 * operator would, by clicks, typing and key presses, then checks both the widgets and what reached
 * the settings table eet_nast or the program INI file. Each test builds a Fixture: a fresh program
 * folder with a prepared database, a scripted prompt that records every message and answers from a
 * queue, and a fixed clock. Reads go through a separate Peek on the database file, so comparing
 * rows before and after a refused save shows that nothing was written. Modal dialogs and file
 * dialogs are answered by polling timers armed just before the call that opens them, because that
 * call blocks in a nested event loop. FakeInspector answers certificate inspections from a fixed
 * table, except in tests that need the real component and shared material, which skip when these
 * are absent.
 */
#include "app/application.h"
#include "app/ui/mainwindow.h"
#include "base/paths.h"
#include "db/database.h"
#include "settings/appsettings.h"
#include "settings/eetsettings.h"
#include "settings/ui/appsettingsdialog.h"
#include "settings/ui/eetsettingsdialog.h"
#include "tests/support/eetservice.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <functional>
#include <memory>

namespace
{

// The connection name under which the Fixture opens its database and by which its destructor
// removes it again; it must be the same in both places.
const QString kConnection = QStringLiteral("tst_dialogs");

// One per test: a temporary program folder holding a baseline database, prepared once through
// db::open and db::prepare, plus a prompt and a clock for the dialogs. Members are destroyed in
// reverse order after the destructor body, so the folder goes last, after the connection is closed
// and removed.
struct Fixture {
    TempProgramFolder dir;
    QSqlDatabase db;
    ScriptedPrompt prompt;
    // The dialogs read the time from this clock; tests that need another moment move it with
    // set().
    FixedClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
    Fixture()
    {
        makeBaselineDatabase(dir.dbFile());
        db = db::open(dir.dbFile(), kConnection);
        db::prepare(db);
    }
    // The handle is closed and then replaced by an empty QSqlDatabase before removeDatabase,
    // because Qt drops a connection cleanly only once no QSqlDatabase object refers to it any
    // more.
    ~Fixture()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }
    // Writes through a Peek opened on the file itself, not through db, so the change shares no
    // state with the connection the dialogs use; values bind to the ? placeholders in order.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        Peek p(dir.dbFile());
        p.exec(sql, values);
    }
    // Reads one column of eet_nast as a scalar; the column name is pasted into the SQL text, so
    // callers pass only fixed column names. Tests use it to check what a save stored.
    QVariant stored(const QString& column)
    {
        Peek p(dir.dbFile());
        return p.scalar("select " + column + " from eet_nast");
    }
    // Every row of eet_nast with all columns; tests take it before opening a dialog and compare it
    // afterwards to prove that a refused or cancelled save wrote nothing at all, not even
    // unrelated fields.
    QList<QVariantList> row()
    {
        Peek p(dir.dbFile());
        return p.rows("select * from eet_nast");
    }
};

// Finds a descendant widget of type T by object name; a missing child stops the whole run with
// qFatal, so a renamed widget fails loudly instead of crashing on a null pointer later.
template <typename T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// As the operator's click: emits clicked(), toggles check boxes.
void click(QWidget& w, const char* name)
{
    // QAbstractButton::click goes through press and release, so clicked() and toggled() fire and
    // connected slots run exactly as for a mouse click.
    child<QAbstractButton>(w, name)->click();
}

// Runs `act` once a modal widget of the given type appears (polled from the event loop
// of the modal exec that the test starts next).
template <typename T> void whenShown(std::function<void(T*)> act)
{
    // The timer has no parent and only fires while an event loop spins, which is the nested loop
    // of the modal exec the test starts right after this call; it deletes itself with deleteLater
    // once it has acted.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only a visible widget of type T counts, so a dialog object that exists but is hidden
            // is not taken for the one on screen. The timer stops before act runs, so nested event
            // loops inside act cannot fire it a second time.
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
        }
    });
    timer->start();
}

// Picks a file in the file dialog once it is up (an empty name cancels it). The dialog
// fills its list in the background, so the choice is repeated until the dialog takes it.
// A message box over the dialog (file not found) is closed, and after about thirty seconds
// (slow machines, sanitizer builds) the dialog is cancelled, so a fault fails the test instead of hanging it.
void chooseInFileDialog(const QString& file, QString* title = nullptr, QFileDialog::FileMode* mode = nullptr,
                        bool* grip = nullptr, QString* name = nullptr)
{
    // Polls every 20 ms; with the limits below, 1500 ticks make about thirty seconds before the
    // dialog is cancelled, and 2000 ticks about forty seconds before the timer gives up even if no
    // dialog ever appeared.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // The tick counter and the seen flag live behind shared pointers because the lambda captures
    // by value and is not mutable; the pointed-to values can still change and persist from tick to
    // tick.
    auto ticks = std::make_shared<int>(0);
    auto seen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        // Past 2000 ticks the timer deletes itself whether or not a dialog came up, so a test that
        // never opens a file dialog does not leave it polling for the rest of the run.
        if (++*ticks > 2000) {
            finish();
            return;
        }
        // If several visible file dialogs exist, the last one in the top-level list is used.
        QFileDialog* fd = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<QFileDialog*>(w); t && t->isVisible())
                fd = t;
        // No dialog yet, for example while the click that opens it is still being handled: wait
        // for the next tick.
        if (!fd)
            return;
        // A message box over the dialog, such as its own notice about a name it cannot find, is
        // closed first; the next tick then tries the choice again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->close();
            return;
        }
        // Title, file mode, size-grip flag and object name are captured once, on the first tick
        // that sees the dialog, into whichever out-parameters the caller passed; null ones are
        // skipped.
        if (!*seen) {
            *seen = true;
            if (title)
                *title = fd->windowTitle();
            if (mode)
                *mode = fd->fileMode();
            if (grip)
                *grip = fd->isSizeGripEnabled();
            if (name)
                *name = fd->objectName();
        }
        // An empty name asks for cancel. Otherwise, from tick 1501 on, the dialog is rejected as
        // well, so a choice it never takes ends as a cancel and the test's later checks fail
        // rather than the test hanging.
        if (file.isEmpty() || *ticks > 1500) {
            static_cast<QDialog*>(fd)->reject();
        } else {
            // The name typed into the dialog's folder, as an operator would.
            fd->setDirectory(QFileInfo(file).absolutePath());
            // The dialog's own name edit is used when the widget-based dialog has one, so the text
            // goes in as if typed; selectFile is the way in otherwise.
            if (auto* typed = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                typed->setText(QFileInfo(file).fileName());
            else
                fd->selectFile(QFileInfo(file).fileName());
            // accept() checks the chosen name against the dialog's file mode; if the dialog does
            // not take it, it stays visible and the next tick repeats the choice.
            static_cast<QDialog*>(fd)->accept();
        }
        // The timer stops only once the dialog has really closed; the captured outputs are filled
        // by then.
        if (!fd->isVisible())
            finish();
    });
    timer->start();
}

// A certificate inspector that answers from a table, so the dialog can be driven without
// real certificates.
class FakeInspector : public CertificateInspector
{
  public:
    // Returns an opened summary with a fixed DIČ and validity for one password only; any other
    // password yields an error text naming the path and leaves opened at its default. Each call is
    // logged in calls as path, a bar, then password.
    CertificateSummary inspect(const QString& path, const QString& password) const override
    {
        calls << path + "|" + password;
        CertificateSummary s;
        if (password != "eet") {
            s.error = "Chybné heslo k certifikátu: " + path;
            return s;
        }
        s.opened = true;
        s.dic = "CZ00000019";
        s.validUntil = QDateTime(QDate(2027, 5, 1), QTime(0, 0), Qt::UTC);
        return s;
    }
    // Mutable because inspect is const; tests read it to check which file and password the dialog
    // inspected, for example right after show().
    mutable QStringList calls;
};

// The address as the operator sets it: picked from the combo's list when it is one of the
// offered addresses, otherwise typed over the whole text of its edit.
void chooseUrl(QWidget& d, const QString& url)
{
    auto* combo = child<QComboBox>(d, "ComboUrl");
    // findText matches the whole text exactly by default, so an address that differs from an
    // offered one only by a trailing slash is typed rather than picked.
    const int i = combo->findText(url);
    if (i >= 0) {
        combo->setCurrentIndex(i);
        return;
    }
    // Typing key by key into the combo's line edit emits textEdited for each character, as real
    // typing does; a programmatic setText would not emit it.
    QLineEdit* edit = combo->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, url);
}

// Replaces an edit's text by typing, as the operator does.
void typeInto(QWidget& d, const char* name, const QString& text)
{
    // Select-all followed by Delete empties the edit first, so the result is exactly text; an
    // empty text leaves the edit empty. Key clicks emit textEdited, which setText would not.
    auto* edit = child<QLineEdit>(d, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString labelText(QWidget& d, const char* name)
{
    return child<QLabel>(d, name)->text();
}

} // namespace

// QtTest runs each private slot as a test function; a slot with a _data partner runs once per row
// the partner adds with newRow, reading its columns with QFETCH.
class TestSettingsDialogs : public QObject
{
    Q_OBJECT
  private slots:
    // Application settings
    void appDialogShowsRow();
    void appResendInterval();
    void appRateOrder_data();
    void appRateOrder();
    void appReceiptPrinterForcesOneCopy();
    void appCopiesRuleFollowsClicks();
    void appVatGroupEnabling();
    void appStornoDiscards();
    void appRefusedValueKeepsDialogOpen();
    void appTextsStoredAsUtf8();
    void appExternalEditorField();
    // EET settings
    void eetBoxState_data();
    void eetBoxState();
    void eetCheckingSavesPlaygroundWithoutQuestion();
    void eetProductionQuestion_data();
    void eetProductionQuestion();
    void eetOtherUrlKeptAfterQuestion();
    void eetCertificateFileChosen();
    void eetFileDialogCancelChangesNothing();
    void eetCertificateWarningsDoNotRefuse();
    void eetPlaygroundCertificateSummary();
    void eetRefusedTimeout();
    void eetHotKeyLocksTestMode();
    // EET settings: the address chooses the interface
    void eetOfficialAddressesOffered();
    void eetInterfaceFollowsAddress();
    void eetIdentityChecks_data();
    void eetIdentityChecks();
    void eetV4CertificateSummary();
    void eetPlaygroundCertificateAtProduction();
    void appDialogUnderV4();
    void interface3SettingsKeptForResend();
    // Main window
    void mainWindowAppliesAfterAppSettings_data();
    void mainWindowAppliesAfterAppSettings();
    void mainWindowHotKeyWhileEetSettingsShown();
};

// Opens the application dialog over a row with VAT payer and breakdown on, the period flag off and
// two copies, and checks every field against it; the other texts come from the baseline database.
// The copies spin runs from 1 to 2 and stays enabled because the receipt-printer flag is off.
// Opening shows no message.
void TestSettingsDialogs::appDialogShowsRow()
{
    Fixture f;
    f.exec("update eet_nast set platce_dph = 'A', rozpis = 'A', od_do = 'N', pocet_tisku = 2");
    TForm3 d(f.db, &f.prompt);
    QCOMPARE(d.windowTitle(), QString("Nastavení pro aplikaci"));
    d.show();
    QCOMPARE(child<QLineEdit>(d, "EditUzivatel")->text(), QString("Penzion U Lípy"));
    QCOMPARE(child<QLineEdit>(d, "EditUcel")->text(), QString("Ubytování"));
    QCOMPARE(child<QLineEdit>(d, "EditDic")->text(), QString("CZ1212121218"));
    QCOMPARE(child<QLineEdit>(d, "EditIdProvoz")->text(), QString("11"));
    QCOMPARE(child<QLineEdit>(d, "EditIdKasa")->text(), QString("K1"));
    QCOMPARE(child<QLineEdit>(d, "EditDph1")->text(), QString("21"));
    QCOMPARE(child<QLineEdit>(d, "EditDph2")->text(), QString("15"));
    QCOMPARE(child<QLineEdit>(d, "EditDph3")->text(), QString("10"));
    QCOMPARE(child<QLineEdit>(d, "EditDphz")->text(), QString("21"));
    QVERIFY(child<QCheckBox>(d, "CheckRozpis")->isChecked());
    QVERIFY(!child<QCheckBox>(d, "CheckOdDo")->isChecked());
    QVERIFY(child<QCheckBox>(d, "CheckPlatceDph")->isChecked());
    QVERIFY(!child<QCheckBox>(d, "CheckJednRezim")->isChecked());
    QVERIFY(!child<QCheckBox>(d, "CheckUctenkova")->isChecked());
    auto* spin = child<QSpinBox>(d, "SpinPocetTisku");
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 2);
    QCOMPARE(spin->value(), 2);
    QVERIFY(spin->isEnabled());
    QCOMPARE(child<QPushButton>(d, "ButtonUlozit")->text(), QString("uložit"));
    QCOMPARE(child<QPushButton>(d, "ButtonStorno")->text(), QString("storno"));
    QVERIFY(f.prompt.shown.isEmpty());
}

// The resend interval lives in the program INI file, not in eet_nast, so it is read back through
// settings::resendMinutes rather than through the fixture.
void TestSettingsDialogs::appResendInterval()
{
    Fixture f;
    TForm3 d(f.db, &f.prompt);
    d.show();
    auto* spin = child<QSpinBox>(d, "SpinOpakovat");
    QCOMPARE(spin->value(), settings::defaultResendMinutes);
    // Zero is a valid value, not a refusal: the dialog closes and the setting reads back as 0.
    spin->setValue(0);
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(settings::resendMinutes(), 0);
    // "storno" keeps what was stored.
    d.show();
    QCOMPARE(spin->value(), 0);
    spin->setValue(12);
    click(d, "ButtonStorno");
    QCOMPARE(settings::resendMinutes(), 0);
    // A value the operator broke by hand in the INI file reads as the default.
    {
        // Scoped so that QSettings writes the file when ini is destroyed, before resendMinutes
        // reads it again.
        QSettings ini(programIniFile(), QSettings::IniFormat);
        ini.setValue("EET/OpakovatOdeslani", "pět");
    }
    QCOMPARE(settings::resendMinutes(), settings::defaultResendMinutes);
}

void TestSettingsDialogs::appRateOrder_data()
{
    // Each row gives three rate texts and the expected message; an empty message means the save
    // must go through.
    QTest::addColumn<QString>("r1");
    QTest::addColumn<QString>("r2");
    QTest::addColumn<QString>("r3");
    QTest::addColumn<QString>("message");
    QTest::newRow("21 15 10 saves") << "21"
                                    << "15"
                                    << "10"
                                    << "";
    // A second rate above the first is refused with the order message, while three equal rates in
    // the next row pass, so the rule is that rates must not rise, not that they must strictly
    // fall.
    QTest::newRow("15 21 10 refused") << "15"
                                      << "21"
                                      << "10" << settings::rateOrderMessage;
    QTest::newRow("21 21 21 saves") << "21"
                                    << "21"
                                    << "21"
                                    << "";
    // A rate with a letter in it is refused with the rate error message, not the order message.
    QTest::newRow("letters refused") << "2l"
                                     << "15"
                                     << "10" << settings::rateErrorMessage;
}

void TestSettingsDialogs::appRateOrder()
{
    QFETCH(QString, r1);
    QFETCH(QString, r2);
    QFETCH(QString, r3);
    QFETCH(QString, message);
    Fixture f;
    // Stored rates 5, 4 and 3 differ from every row's input, so a stored value equal to the input
    // proves that the save wrote it.
    f.exec("update eet_nast set dph1 = 5, dph2 = 4, dph3 = 3, platce_dph = 'A'");
    const auto before = f.row();
    TForm3 d(f.db, &f.prompt);
    d.show();
    child<QLineEdit>(d, "EditDph1")->setText(r1);
    child<QLineEdit>(d, "EditDph2")->setText(r2);
    child<QLineEdit>(d, "EditDph3")->setText(r3);
    // A second field changed in the same save shows whether a refusal holds back the whole row or
    // only the rates.
    child<QLineEdit>(d, "EditIdKasa")->setText("K9");
    click(d, "ButtonUlozit");
    if (message.isEmpty()) {
        QVERIFY(f.prompt.shown.isEmpty());
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(f.stored("dph1").toString(), r1);
        QCOMPARE(f.stored("dph2").toString(), r2);
        QCOMPARE(f.stored("dph3").toString(), r3);
        QCOMPARE(f.stored("idkasa").toString(), QString("K9"));
        return;
    }
    // Refused case: exactly one Information message with a single OK button, and the dialog stays
    // open with the operator's input.
    QCOMPARE(f.prompt.texts(), QStringList{message});
    QCOMPARE(f.prompt.shown.first().icon, PromptIcon::Information);
    QCOMPARE(f.prompt.shown.first().buttons, QStringList{"OK"});
    QVERIFY(d.isVisible());
    // Nothing of the refused save is stored, not even the other field.
    QCOMPARE(f.row(), before);
    // The operator corrects the rates and saves again.
    child<QLineEdit>(d, "EditDph1")->setText("21");
    child<QLineEdit>(d, "EditDph2")->setText("15");
    child<QLineEdit>(d, "EditDph3")->setText("10");
    // After the correction the same dialog saves, register ID included, since the widgets kept
    // what was typed before the refusal.
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("dph2").toInt(), 15);
    QCOMPARE(f.stored("idkasa").toString(), QString("K9"));
}

// With the receipt-printer flag set, the stored two copies are shown as one and the spin and its
// label are disabled; saving writes the one back, so the rule changes the row on the next save.
void TestSettingsDialogs::appReceiptPrinterForcesOneCopy()
{
    Fixture f;
    f.exec("update eet_nast set uctenkova = 'A', pocet_tisku = 2");
    TForm3 d(f.db, &f.prompt);
    d.show();
    auto* spin = child<QSpinBox>(d, "SpinPocetTisku");
    QCOMPARE(spin->value(), 1);
    QVERIFY(!spin->isEnabled());
    QVERIFY(!child<QLabel>(d, "LabelPocetTisku")->isEnabled());
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("pocet_tisku").toInt(), 1);
}

// The copies rule is reapplied on every click of either flag, not only when the dialog opens.
void TestSettingsDialogs::appCopiesRuleFollowsClicks()
{
    Fixture f;
    f.exec("update eet_nast set uctenkova = 'N', pocet_tisku = 2");
    TForm3 d(f.db, &f.prompt);
    d.show();
    auto* spin = child<QSpinBox>(d, "SpinPocetTisku");
    QCOMPARE(spin->value(), 2);
    QVERIFY(spin->isEnabled());
    click(d, "CheckUctenkova");
    QVERIFY(!spin->isEnabled());
    // Unchecking the receipt-printer flag re-enables the spin but leaves its value at 1, so the
    // test sets 2 again by hand.
    QCOMPARE(spin->value(), 1);
    click(d, "CheckUctenkova");
    QVERIFY(spin->isEnabled());
    spin->setValue(2);
    click(d, "CheckJednRezim"); // applies the same rule: receipt printer off, stays enabled
    QVERIFY(spin->isEnabled());
    QCOMPARE(spin->value(), 2);
    click(d, "ButtonUlozit");
    QCOMPARE(f.stored("pocet_tisku").toInt(), 2);
    QCOMPARE(f.stored("uctenkova").toString(), QString("N"));
    // jedn_rezim reads 'A' because the baseline row has simplified mode off, as appDialogShowsRow
    // checks, and the single click turned it on.
    QCOMPARE(f.stored("jedn_rezim").toString(), QString("A"));

    // Reopening reloads the spin edit from the row.
    f.exec("update eet_nast set pocet_tisku = 1");
    // show() reloads the spin from the row, so a value changed behind the dialog's back appears.
    d.show();
    QCOMPARE(spin->value(), 1);
}

// The six rate widgets follow the VAT payer box: one click disables all of them, storno keeps 'A'
// in the row, and on reopening over 'N' they start disabled, so their state is derived from the
// row on each show.
void TestSettingsDialogs::appVatGroupEnabling()
{
    Fixture f;
    f.exec("update eet_nast set platce_dph = 'A'");
    TForm3 d(f.db, &f.prompt);
    d.show();
    const char* group[] = {"EditDph1", "EditDph2", "EditDph3", "EditDphz", "LabelSazby", "LabelObvykla"};
    for (const char* n : group)
        QVERIFY2(child<QWidget>(d, n)->isEnabled(), n);
    click(d, "CheckPlatceDph");
    for (const char* n : group)
        QVERIFY2(!child<QWidget>(d, n)->isEnabled(), n);
    click(d, "ButtonStorno");
    QCOMPARE(f.stored("platce_dph").toString(), QString("A"));

    f.exec("update eet_nast set platce_dph = 'N'");
    d.show();
    for (const char* n : group)
        QVERIFY2(!child<QWidget>(d, n)->isEnabled(), n);
}

// Both closing paths, the storno button and Escape, must leave the row exactly as it was and set
// the result to Rejected.
void TestSettingsDialogs::appStornoDiscards()
{
    Fixture f;
    const auto before = f.row();
    TForm3 d(f.db, &f.prompt);
    d.show();
    child<QLineEdit>(d, "EditDic")->setText("CZ999");
    click(d, "CheckRozpis");
    click(d, "ButtonStorno");
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(f.row(), before);
    // Escape closes the same way; the next opening shows the stored row, not the edits.
    d.show();
    // Reopening shows the stored DIČ and an unchecked breakdown box, so show() reloads the widgets
    // instead of keeping the discarded edits.
    QCOMPARE(child<QLineEdit>(d, "EditDic")->text(), QString("CZ1212121218"));
    QVERIFY(!child<QCheckBox>(d, "CheckRozpis")->isChecked());
    child<QLineEdit>(d, "EditDic")->setText("CZ888");
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.row(), before);
    d.show();
    // Saving straight after the Escape close stores the original DIČ, proving the typed value did
    // not survive in the edit.
    click(d, "ButtonUlozit");
    QCOMPARE(f.stored("dic").toString(), QString("CZ1212121218"));
}

// The header/footer editor is chosen here: stored on "uložit" (in the program INI file), kept
// as it was on "storno", and empty again means the built-in editor.
void TestSettingsDialogs::appExternalEditorField()
{
    Fixture f;
    TForm3 d(f.db, &f.prompt);
    d.show();
    auto* edit = child<QLineEdit>(d, "EditEditor");
    // Nothing is stored yet, so the edit is empty and the placeholder names the built-in editor.
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->placeholderText(), QString("vestavěný editor"));
    QTest::keyClicks(edit, "gedit");
    click(d, "ButtonUlozit");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(settings::externalEditor(), QString("gedit"));
    // The INI file carries the test executable's name and lies in the temporary program folder.
    QVERIFY(QFile::exists(f.dir.file("tst_settingsdialogs.INI")));

    d.show();
    QCOMPARE(child<QLineEdit>(d, "EditEditor")->text(), QString("gedit"));
    child<QLineEdit>(d, "EditEditor")->setText("kate");
    click(d, "ButtonStorno");
    QCOMPARE(settings::externalEditor(), QString("gedit"));

    d.show();
    QCOMPARE(child<QLineEdit>(d, "EditEditor")->text(), QString("gedit"));
    // An emptied edit is saved as an empty setting rather than ignored.
    child<QLineEdit>(d, "EditEditor")->clear();
    click(d, "ButtonUlozit");
    QCOMPARE(settings::externalEditor(), QString());
}

void TestSettingsDialogs::appRefusedValueKeepsDialogOpen()
{
    Fixture f;
    const auto before = f.row();
    TForm3 d(f.db, &f.prompt);
    d.show();
    child<QLineEdit>(d, "EditDphz")->setText("dvacet");
    child<QLineEdit>(d, "EditUzivatel")->setText("Jiný");
    // The usual-rate field holds a word, so the save is refused with one message that names the
    // field and quotes the value; the changed user name is not stored either.
    click(d, "ButtonUlozit");
    QVERIFY(d.isVisible());
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY2(f.prompt.shown.first().text.contains("Obvyklá"), qPrintable(f.prompt.shown.first().text));
    QVERIFY(f.prompt.shown.first().text.contains("dvacet"));
    QCOMPARE(f.row(), before);

    // Second attempt: rate fixed but a 13-character register ID, refused with a message naming the
    // field. shown accumulates across saves, so the latest message is the last one.
    child<QLineEdit>(d, "EditIdKasa")->setText("K123456789012");
    child<QLineEdit>(d, "EditDphz")->setText("21");
    click(d, "ButtonUlozit");
    QVERIFY(d.isVisible());
    QVERIFY(f.prompt.shown.last().text.contains("ID kasy"));
    QCOMPARE(f.row(), before);
}

void TestSettingsDialogs::appTextsStoredAsUtf8()
{
    Fixture f;
    TForm3 d(f.db, &f.prompt);
    d.show();
    child<QLineEdit>(d, "EditUzivatel")->setText("Šárka Ďurišová");
    child<QLineEdit>(d, "EditUcel")->setText("Příliš žluťoučký kůň");
    click(d, "ButtonUlozit");
    Peek p(f.dir.dbFile());
    // Casting to blob returns the raw stored bytes, so the comparison fails if the texts were
    // stored in any encoding but UTF-8, even where they would read back equal as strings.
    QCOMPARE(p.scalar("select cast(uzivatel as blob) from eet_nast").toByteArray(),
             QString("Šárka Ďurišová").toUtf8());
    QCOMPARE(p.scalar("select cast(ucel as blob) from eet_nast").toByteArray(),
             QString("Příliš žluťoučký kůň").toUtf8());
}

void TestSettingsDialogs::eetBoxState_data()
{
    // Each row gives a stored address and whether the testing box should start checked.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("checked");
    QTest::newRow("playground") << settings::playgroundUrl << true;
    QTest::newRow("production") << settings::productionUrl << false;
    // Any address on a playground host or on a loopback host only tests.
    QTest::newRow("playground with slash") << settings::playgroundUrl + "/" << true;
    QTest::newRow("local test service") << "https://127.0.0.1:8443/eet/services/EETServiceSOAP/v3" << true;
    QTest::newRow("local test service v4") << "http://localhost:18480/eet/services/EETServiceSOAP/v4" << true;
    QTest::newRow("EET 2.0 playground") << eetif::v4PlaygroundUrl << true;
    QTest::newRow("EET 2.0 production") << eetif::v4ProductionUrl << false;
    // A host that only starts with the playground host name but belongs to another domain does not
    // count as testing, so the whole host is matched.
    QTest::newRow("look-alike host") << "https://pg.eet.cz.example.com/eet/services/EETServiceSOAP/v3"
                                     << false;
    // An empty address counts as production: the box starts unchecked.
    QTest::newRow("empty") << "" << false;
}

void TestSettingsDialogs::eetBoxState()
{
    QFETCH(QString, url);
    QFETCH(bool, checked);
    Fixture f;
    f.exec("update eet_nast set url = ?, overeni = '1', timeout = 2500, certheslo = 'tajne', certsoubor = ''",
           {url});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    QCOMPARE(d.windowTitle(), QString("Nastavení pro EET"));
    // The window carries no close-button hint, so its title bar offers no close button.
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    d.show();
    QCOMPARE(child<QCheckBox>(d, "CheckTestovani")->isChecked(), checked);
    QVERIFY(child<QCheckBox>(d, "CheckTestovani")->isEnabled());
    QVERIFY(child<QCheckBox>(d, "CheckOvereni")->isChecked());
    QCOMPARE(child<QLineEdit>(d, "EditTimeout")->text(), QString("2500"));
    QCOMPARE(child<QLineEdit>(d, "EditCertHeslo")->text(), QString("tajne"));
    // The certificate password edit shows its text in plain, Normal echo mode.
    QCOMPARE(child<QLineEdit>(d, "EditCertHeslo")->echoMode(), QLineEdit::Normal);
    QCOMPARE(child<QPushButton>(d, "ButtonCertSoubor")->text(), QString("..."));
    QVERIFY(f.prompt.shown.isEmpty());
}

// Checking the testing box over a production address switches the address to the playground one,
// and saving a playground address asks nothing.
void TestSettingsDialogs::eetCheckingSavesPlaygroundWithoutQuestion()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = ''", {settings::productionUrl});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    click(d, "CheckTestovani");
    QVERIFY(child<QCheckBox>(d, "CheckTestovani")->isChecked());
    click(d, "ButtonUlozit");
    QVERIFY(f.prompt.shown.isEmpty());
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("url").toString(), settings::playgroundUrl);
}

void TestSettingsDialogs::eetProductionQuestion_data()
{
    // The question's ending depends on the verification box at the moment of saving.
    QTest::addColumn<bool>("verification");
    QTest::addColumn<QString>("ending");
    QTest::newRow("verification mode") << true << " a ověřovacím režimu!";
    QTest::newRow("live mode") << false << " a ostrém režimu!";
}

void TestSettingsDialogs::eetProductionQuestion()
{
    QFETCH(bool, verification);
    QFETCH(QString, ending);
    Fixture f;
    // The row starts at the playground address with verification off, so unchecking the testing
    // box moves to production and the question is due on save.
    f.exec("update eet_nast set url = ?, overeni = '0', certsoubor = ''", {settings::playgroundUrl});
    const auto before = f.row();
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    click(d, "CheckTestovani"); // off: production
    if (verification)
        click(d, "CheckOvereni");
    child<QLineEdit>(d, "EditTimeout")->setText("4000");

    // answers holds 1-based indexes into the buttons of the coming prompts, here the second button
    // of the question.
    f.prompt.answers = {2}; // "storno"
    click(d, "ButtonUlozit");
    // The question is one text: a fixed first line, CR LF, then the ending chosen by the data row.
    QCOMPARE(f.prompt.texts(), QStringList{"POZOR - pokračujete v produkčním provozu\r\n" + ending});
    QCOMPARE(f.prompt.shown.first().buttons, (QStringList{"pokračovat", "storno"}));
    QCOMPARE(f.prompt.shown.first().icon, PromptIcon::Information);
    QVERIFY(d.isVisible());
    // Cancelled at the question: the row is untouched and the dialog keeps every edit, including
    // the unchecked box and the time-out.
    QCOMPARE(f.row(), before);
    QVERIFY(!child<QCheckBox>(d, "CheckTestovani")->isChecked());
    QCOMPARE(child<QLineEdit>(d, "EditTimeout")->text(), QString("4000"));

    f.prompt.answers = {1}; // "pokračovat"
    click(d, "ButtonUlozit");
    // The second save asks again, two messages in all, and with the first button stores address,
    // verification flag and time-out together before closing.
    QCOMPARE(f.prompt.shown.size(), 2);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("url").toString(), settings::productionUrl);
    QCOMPARE(f.stored("overeni").toString(), QString(verification ? "1" : "0"));
    QCOMPARE(f.stored("timeout").toInt(), 4000);
}

// An address neither on the playground nor on a loopback host counts as production, so saving asks
// the question with the verification ending; continuing stores the address as typed, not replaced
// by an official one.
void TestSettingsDialogs::eetOtherUrlKeptAfterQuestion()
{
    Fixture f;
    const QString other = "https://eet.example.cz:8443/eet/services/EETServiceSOAP/v3";
    f.exec("update eet_nast set url = ?, overeni = '1', certsoubor = ''", {other});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    child<QLineEdit>(d, "EditTimeout")->setText("1500");
    f.prompt.answers = {1};
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.texts(), QStringList{settings::productionQuestion(true)});
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("url").toString(), other);
    QCOMPARE(f.stored("timeout").toInt(), 1500);
}

void TestSettingsDialogs::eetCertificateFileChosen()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = 'stary.p12', certheslo = 'eet', dic = 'CZ00000019'",
           {settings::playgroundUrl});
    // Folder and file names carry diacritics and a space, so the path has to pass through the
    // dialog and into the edit intact; the file only has to exist for the ExistingFile mode.
    QDir(f.dir.path()).mkdir("certifikáty");
    const QString cert = f.dir.file("certifikáty/muj certifikát.p12");
    {
        QFile c(cert);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write("x");
    }
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();

    QString title;
    QString name;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool grip = false;
    // The helper's timer must be armed before the click, since the click blocks in the file
    // dialog's modal loop until the timer answers it.
    chooseInFileDialog(cert, &title, &mode, &grip, &name);
    click(d, "ButtonCertSoubor");
    QCOMPARE(name, QString("OpenDialog1"));
    // The trailing space is part of the expected title.
    QCOMPARE(title, QString("Certifik.soubor "));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QVERIFY(grip);
    // Written into the edit at once, folders included ...
    QCOMPARE(child<QLineEdit>(d, "EditCertSoubor")->text(), QFileInfo(cert).absoluteFilePath());
    // The summary comes from FakeInspector with the stored password: the certificate's DIČ and its
    // validity end as day.month.year.
    QCOMPARE(child<QLabel>(d, "LabelCert")->text(), QString("DIČ CZ00000019, platný do 01.05.2027"));
    QVERIFY(f.prompt.shown.isEmpty()); // a fine certificate needs no warning
    // ... but stored only by "uložit".
    QCOMPARE(f.stored("certsoubor").toString(), QString("stary.p12"));
    click(d, "ButtonStorno");
    QCOMPARE(f.stored("certsoubor").toString(), QString("stary.p12"));

    d.show();
    // Reopening reloads the stored name, so the chosen path did not linger in the edit after
    // storno.
    QCOMPARE(child<QLineEdit>(d, "EditCertSoubor")->text(), QString("stary.p12"));
    chooseInFileDialog(cert);
    click(d, "ButtonCertSoubor");
    QCOMPARE(child<QLineEdit>(d, "EditCertSoubor")->text(), QFileInfo(cert).absoluteFilePath());
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("certsoubor").toString(), QFileInfo(cert).absoluteFilePath());
}

// An empty name makes the helper cancel the dialog; the edit keeps the stored name and saving
// writes it back unchanged.
void TestSettingsDialogs::eetFileDialogCancelChangesNothing()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = 'stary.p12'", {settings::playgroundUrl});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    chooseInFileDialog(QString());
    click(d, "ButtonCertSoubor");
    QCOMPARE(child<QLineEdit>(d, "EditCertSoubor")->text(), QString("stary.p12"));
    click(d, "ButtonUlozit");
    QCOMPARE(f.stored("certsoubor").toString(), QString("stary.p12"));
}

void TestSettingsDialogs::eetCertificateWarningsDoNotRefuse()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = '/cert.p12', certheslo = 'eet', dic = 'CZ1212121218'",
           {settings::playgroundUrl});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    // show() inspects the stored certificate at once, with the stored path and password.
    QVERIFY(inspector.calls.contains("/cert.p12|eet"));
    child<QLineEdit>(d, "EditCertHeslo")->setText("spatne");
    // A wrong password yields one Warning message naming the fault, and the save still goes
    // through and closes the dialog.
    click(d, "ButtonUlozit");
    // Warned, not refused: the password is stored as entered.
    QCOMPARE(f.prompt.shown.size(), 1);
    QCOMPARE(f.prompt.shown.first().icon, PromptIcon::Warning);
    QVERIFY(f.prompt.shown.first().text.startsWith("Certifikát nelze otevřít: Chybné heslo"));
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("certheslo").toString(), QString("spatne"));

    // The DIČ of the application settings differs from the certificate's.
    f.prompt.shown.clear();
    d.show();
    child<QLineEdit>(d, "EditCertHeslo")->setText("eet");
    click(d, "ButtonUlozit");
    // The row's DIČ from the application settings is compared with the inspector's fixed one; the
    // mismatch is the only message, and the corrected password is stored.
    QCOMPARE(f.prompt.texts(),
             QStringList{"DIČ certifikátu (CZ00000019) se liší od DIČ v nastavení aplikace (CZ1212121218)."});
    QCOMPARE(f.stored("certheslo").toString(), QString("eet"));
}

void TestSettingsDialogs::eetPlaygroundCertificateSummary()
{
#ifndef VORNIX_HAS_EETCLIENT
    QSKIP("built without the EET client component (VORNIX_EETCLIENT=OFF)");
#endif
    const QString folder = qEnvironmentVariable("VORNIX_SHARED_EET") + "/playground";
    if (qEnvironmentVariable("VORNIX_SHARED_EET").isEmpty() || !QDir(folder).exists())
        QSKIP("the shared EET test material (VORNIX_SHARED_EET/playground) is not present");
    Fixture f;
    const QString cert = folder + "/EET_CA1_Playground-CZ683555118.p12";
    f.exec("update eet_nast set url = ?, certsoubor = ?, certheslo = 'eet', dic = 'CZ683555118'",
           {settings::playgroundUrl, cert});
    // No inspector is passed, so the summary and the expiry warning below come from the real
    // certificate file.
    TForm2 d(f.db, f.clock, &f.prompt); // the component's own inspection
    d.show();
    const QString summary = child<QLabel>(d, "LabelCert")->text();
    // The summary ends with a note that validity has ended; saving then warns once and still
    // closes.
    QVERIFY2(summary.startsWith("DIČ CZ683555118, platný do ") && summary.endsWith("(platnost skončila)"),
             qPrintable(summary));
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.shown.first().text.startsWith("Platnost certifikátu skončila"));
    QVERIFY(!d.isVisible());
}

void TestSettingsDialogs::eetRefusedTimeout()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = ''", {settings::playgroundUrl});
    const auto before = f.row();
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    // A time-out with a unit after the number is refused; the password typed in the same save is
    // not stored either.
    child<QLineEdit>(d, "EditTimeout")->setText("3 s");
    child<QLineEdit>(d, "EditCertHeslo")->setText("nove");
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.shown.first().text.contains("Timeout"));
    QVERIFY(d.isVisible());
    QCOMPARE(f.row(), before);
    // An empty time-out is stored as entered (NULL).
    child<QLineEdit>(d, "EditTimeout")->setText("");
    // An empty time-out is accepted and lands as NULL, together with the password typed earlier.
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QVERIFY(f.stored("timeout").isNull());
    QCOMPARE(f.stored("certheslo").toString(), QString("nove"));
}

// toggleTestModeLock disables the testing box; the lock is state of the dialog object that show()
// does not reset, and a second call lifts it.
void TestSettingsDialogs::eetHotKeyLocksTestMode()
{
    Fixture f;
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    auto* box = child<QCheckBox>(d, "CheckTestovani");
    QVERIFY(box->isEnabled());
    d.toggleTestModeLock();
    QVERIFY(!box->isEnabled());
    click(d, "ButtonStorno");
    // The lock lasts across openings.
    d.show();
    QVERIFY(!box->isEnabled());
    d.toggleTestModeLock();
    QVERIFY(box->isEnabled());
}

void TestSettingsDialogs::eetOfficialAddressesOffered()
{
    Fixture f;
    const QString stored = "https://eet.example.cz/eet/services/EETServiceSOAP/v3";
    f.exec("update eet_nast set url = ?, certsoubor = ''", {stored});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    auto* combo = child<QComboBox>(d, "ComboUrl");
    QVERIFY(combo->isEditable());
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // The four official addresses are offered in fixed order: EET 2.0 production and playground,
    // then the original production and playground.
    QCOMPARE(offered, (QStringList{"https://trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4",
                                   "https://pg.trzbyeet.gov.cz/eet/services/EETServiceSOAP/v4",
                                   "https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3",
                                   "https://pg.eet.cz/eet/services/EETServiceSOAP/v3"}));
    // An address of the operator's own is shown as stored, not replaced by an offered one.
    QCOMPARE(combo->currentText(), stored);
    // Storno leaves the operator's own address in the row.
    click(d, "ButtonStorno");
    QCOMPARE(f.stored("url").toString(), stored);
}

void TestSettingsDialogs::eetInterfaceFollowsAddress()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, certsoubor = '', jedn_rezim = 'A'", {settings::playgroundUrl});
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    auto* testMode = child<QCheckBox>(d, "CheckTestovani");
    // Under an interface-3 address the captions read DIČ and the establishment ID.
    QCOMPARE(labelText(d, "LabelDic"), QString("DIČ"));
    QCOMPARE(labelText(d, "LabelIdProvoz"), QString("ID provozovny"));
    QVERIFY(testMode->isChecked());

    // One step per address: whether it selects EET 2.0 and whether it counts as testing.
    struct Step {
        QString url;
        bool v4;
        bool test;
    };
    // The steps cover both interfaces' official addresses, loopback hosts as IPv4, as IPv6 with a
    // trailing slash and by name, and the EET 2.0 production host with no version at the end of
    // the path, which still selects EET 2.0.
    const Step steps[] = {
        {eetif::v4ProductionUrl, true, false},
        {eetif::v4PlaygroundUrl, true, true},
        {"http://127.0.0.1:18480/eet/services/EETServiceSOAP/v4", true, true},
        {"http://[::1]:18480/eet/services/EETServiceSOAP/v4/", true, true},
        {eetif::v3ProductionUrl, false, false},
        {"http://localhost:18480/eet/services/EETServiceSOAP/v3", false, true},
        {"https://trzbyeet.gov.cz/eet/services/EETServiceSOAP", true, false},
    };
    // After each choice the captions, the interface label and the testing box must all follow the
    // address.
    for (const Step& st : steps) {
        chooseUrl(d, st.url);
        QCOMPARE(child<QComboBox>(d, "ComboUrl")->currentText(), st.url);
        QCOMPARE(labelText(d, "LabelDic"), QString(st.v4 ? "EIČ" : "DIČ"));
        QCOMPARE(labelText(d, "LabelIdProvoz"),
                 QString(st.v4 ? "Číslo evidenční jednotky" : "ID provozovny"));
        QVERIFY2(labelText(d, "LabelRozhrani").startsWith(st.v4 ? "EET 2.0" : "původní EET"),
                 qPrintable(st.url));
        QCOMPARE(testMode->isChecked(), st.test);
    }

    // The box switches between the playground and production of the interface shown.
    chooseUrl(d, eetif::v4ProductionUrl);
    // Toggling the box maps to the counterpart address within the interface shown, first to the
    // EET 2.0 playground, then back to its production.
    click(d, "CheckTestovani");
    QCOMPARE(child<QComboBox>(d, "ComboUrl")->currentText(), eetif::v4PlaygroundUrl);
    QVERIFY(testMode->isChecked());
    click(d, "CheckTestovani");
    QCOMPARE(child<QComboBox>(d, "ComboUrl")->currentText(), eetif::v4ProductionUrl);
    // Under interface 3 the same click leads to that interface's playground.
    chooseUrl(d, eetif::v3ProductionUrl);
    click(d, "CheckTestovani");
    QCOMPARE(child<QComboBox>(d, "ComboUrl")->currentText(), eetif::v3PlaygroundUrl);

    // Saved under an EET 2.0 playground: no production question; a production address asks.
    typeInto(d, "EditDic", "CZ12345678");
    // Identity entered in EET 2.0 form, eight digits after CZ and a plain unit number, so the save
    // passes the checks of eetIdentityChecks.
    typeInto(d, "EditIdProvoz", "1101");
    chooseUrl(d, eetif::v4PlaygroundUrl);
    click(d, "ButtonUlozit");
    QVERIFY(f.prompt.shown.isEmpty());
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("url").toString(), eetif::v4PlaygroundUrl);
    QCOMPARE(f.stored("dic").toString(), QString("CZ12345678"));
    QCOMPARE(f.stored("idprovoz").toString(), QString("1101"));

    d.show();
    QCOMPARE(labelText(d, "LabelDic"), QString("EIČ"));
    chooseUrl(d, eetif::v4ProductionUrl);
    // Answer 2 cancels at the production question, so the stored playground address stays.
    f.prompt.answers = {2};
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.texts(), QStringList{settings::productionQuestion(false)});
    QVERIFY(d.isVisible());
    QCOMPARE(f.stored("url").toString(), eetif::v4PlaygroundUrl);
    click(d, "ButtonStorno");
}

void TestSettingsDialogs::eetIdentityChecks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("dic");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("refusedField"); // empty: stored

    // Rows run against the EET 2.0 playground, a loopback EET 2.0 service and the interface-3
    // playground.
    const QString v4 = eetif::v4PlaygroundUrl;
    const QString local4 = "http://127.0.0.1:18480/eet/services/EETServiceSOAP/v4";
    const QString v3 = settings::playgroundUrl;
    // Accepted bounds under EET 2.0: eight and ten digits after CZ, units 1 and 999999999.
    QTest::newRow("v4 8 digits, unit 1") << v4 << "CZ12345678"
                                         << "1"
                                         << "";
    QTest::newRow("v4 10 digits, 9-digit unit") << v4 << "CZ1234567890"
                                                << "999999999"
                                                << "";
    QTest::newRow("v4 local service") << local4 << "CZ683555118"
                                      << "1101"
                                      << "";
    // Refused EIČ forms: seven or eleven digits, lower-case prefix, another country's prefix, a
    // blank inside, empty.
    QTest::newRow("v4 7 digits") << v4 << "CZ1234567"
                                 << "11"
                                 << "EIČ";
    QTest::newRow("v4 11 digits") << v4 << "CZ12345678901"
                                  << "11"
                                  << "EIČ";
    QTest::newRow("v4 lower-case cz") << v4 << "cz12345678"
                                      << "11"
                                      << "EIČ";
    QTest::newRow("v4 other country") << v4 << "SK12345678"
                                      << "11"
                                      << "EIČ";
    QTest::newRow("v4 blank inside") << v4 << "CZ 12345678"
                                     << "11"
                                     << "EIČ";
    QTest::newRow("v4 empty EIČ") << v4 << ""
                                  << "11"
                                  << "EIČ";
    // The unit must be a number without a leading zero from 1 to 999999999: zero, a leading zero,
    // ten digits, letters, a sign and empty are all refused.
    QTest::newRow("v4 unit 0") << v4 << "CZ12345678"
                               << "0"
                               << "Číslo evidenční jednotky";
    QTest::newRow("v4 leading zero") << v4 << "CZ12345678"
                                     << "0303"
                                     << "Číslo evidenční jednotky";
    QTest::newRow("v4 ten digits") << v4 << "CZ12345678"
                                   << "1000000000"
                                   << "Číslo evidenční jednotky";
    QTest::newRow("v4 letters") << v4 << "CZ12345678"
                                << "12a"
                                << "Číslo evidenční jednotky";
    QTest::newRow("v4 negative") << v4 << "CZ12345678"
                                 << "-5"
                                 << "Číslo evidenční jednotky";
    QTest::newRow("v4 empty unit") << v4 << "CZ12345678"
                                   << ""
                                   << "Číslo evidenční jednotky";
    // Interface 3 keeps its own checks: only what the columns take.
    QTest::newRow("v3 leading zero") << v3 << "CZ1234567"
                                     << "0303"
                                     << "";
    // Interface 3 accepts empty fields.
    QTest::newRow("v3 empty") << v3 << ""
                              << ""
                              << "";
    // A 13-character DIČ and an 11-character establishment ID are too long for interface 3.
    QTest::newRow("v3 too long DIČ") << v3 << "CZ12345678901"
                                     << "11"
                                     << "DIČ";
    QTest::newRow("v3 too long provozovna") << v3 << "CZ12345678"
                                            << "12345678901"
                                            << "ID provozovny";
}

void TestSettingsDialogs::eetIdentityChecks()
{
    QFETCH(QString, url);
    QFETCH(QString, dic);
    QFETCH(QString, unit);
    QFETCH(QString, refusedField);
    Fixture f;
    // Stored: the other interface's address, so the dialog has to switch.
    const QString start = eetif::interfaceForUrl(url) == 4 ? settings::playgroundUrl : eetif::v4PlaygroundUrl;
    // The start address belongs to the other interface, so chooseUrl must switch captions and
    // checks before typing; a v4 row, for example, starts from the interface-3 playground.
    f.exec("update eet_nast set url = ?, dic = 'CZ1212121218', idprovoz = '11', certsoubor = ''", {start});
    const auto before = f.row();
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);
    d.show();
    chooseUrl(d, url);
    typeInto(d, "EditDic", dic);
    typeInto(d, "EditIdProvoz", unit);
    // The typed values read back unchanged, so any refusal comes from the save, not from the
    // edits.
    QCOMPARE(child<QLineEdit>(d, "EditDic")->text(), dic);
    QCOMPARE(child<QLineEdit>(d, "EditIdProvoz")->text(), unit);
    click(d, "ButtonUlozit");
    if (refusedField.isEmpty()) {
        QCOMPARE(f.prompt.texts(), QStringList());
        QVERIFY(!d.isVisible());
        QCOMPARE(f.stored("url").toString(), url);
        QCOMPARE(f.stored("dic").toString(), dic);
        QCOMPARE(f.stored("idprovoz").toString(), unit);
        return;
    }
    // Refused case: exactly one message, naming the field's caption.
    QCOMPARE(f.prompt.shown.size(), 1);
    const QString text = f.prompt.shown.first().text;
    QVERIFY2(text.contains(refusedField), qPrintable(text));
    if (eetif::interfaceForUrl(url) == 4) // the refused value is quoted back
        QVERIFY2(text.contains(QString("„%1“").arg(refusedField == "EIČ" ? dic : unit)), qPrintable(text));
    // The message ends by saying nothing was saved; the dialog stays open and the row is
    // unchanged.
    QVERIFY2(text.endsWith("Nastavení nebylo uloženo."), qPrintable(text));
    QVERIFY(d.isVisible());
    QCOMPARE(f.row(), before);
}

void TestSettingsDialogs::eetV4CertificateSummary()
{
#ifndef VORNIX_HAS_EETCLIENT
    QSKIP("built without the EET client component (VORNIX_EETCLIENT=OFF)");
#endif
    QTemporaryDir certs;
    QVERIFY(certs.isValid());
    // before is taken two seconds early and after just after issuing, so the issue time lies
    // between them; each gives an expected summary and the real one must match either, which
    // covers a day change during issuing.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const QString v4cert = makeDemoCertificate(certs.path(), "CZ87654321", "v4");
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // A second certificate with no interface argument, for the original EET.
    const QString v3cert = makeDemoCertificate(certs.path(), "CZ12345678");
    QVERIFY(v4cert.endsWith("demo-eet2-CZ87654321.p12"));

    Fixture f;
    // The dialog's clock sits an hour after the certificate was issued.
    f.clock.set(QDateTime::currentDateTimeUtc().addSecs(3600));
    f.exec("update eet_nast set url = ?, certsoubor = ?, certheslo = 'eet', dic = 'CZ12345678', "
           "idprovoz = '1101'",
           {eetif::v4PlaygroundUrl, v4cert});
    TForm2 d(f.db, f.clock, &f.prompt); // the component's own inspection
    d.show();
    // EIČ and validity: issued now, for 366 days.
    auto expected = [](const QDateTime& issued) {
        // Days are shown in local time as day.month.year.
        const auto day = [](const QDateTime& t) { return t.toLocalTime().toString("dd.MM.yyyy"); };
        return QString("EIČ CZ87654321, platný od %1 do %2 – certifikát neznámého vydavatele")
            .arg(day(issued), day(issued.addDays(366)));
    };
    const QString summary = labelText(d, "LabelCert");
    QVERIFY2(summary == expected(before) || summary == expected(after), qPrintable(summary));

    // The EIČ entered differs from the certificate's: warned, not refused.
    click(d, "ButtonUlozit");
    // The EIČ in the row differs from the certificate's: one Warning, and the save still closes
    // the dialog.
    QCOMPARE(f.prompt.texts(),
             QStringList{"EIČ certifikátu (CZ87654321) se liší od zadaného EIČ (CZ12345678)."});
    QCOMPARE(f.prompt.shown.first().icon, PromptIcon::Warning);
    QVERIFY(!d.isVisible());

    // The matching EIČ typed in: no warning.
    f.prompt.shown.clear();
    d.show();
    typeInto(d, "EditDic", "CZ87654321");
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.texts(), QStringList());
    QCOMPARE(f.stored("dic").toString(), QString("CZ87654321"));

    // A certificate of the original EET under an EET 2.0 address is pointed out; the same file
    // under interface 3 is described as before.
    d.show();
    // The interface-3 certificate is set directly into the edit under the EET 2.0 address, with a
    // matching number typed, so the only message is about the interface.
    child<QLineEdit>(d, "EditCertSoubor")->setText(v3cert);
    typeInto(d, "EditDic", "CZ12345678");
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY2(f.prompt.shown.first().text.startsWith("Certifikát je vydán pro původní EET"),
             qPrintable(f.prompt.shown.first().text));
    f.prompt.shown.clear();
    d.show();
    // Switching to the interface-3 playground describes the same file again, now by DIČ.
    chooseUrl(d, settings::playgroundUrl);
    QVERIFY2(labelText(d, "LabelCert").startsWith("DIČ CZ12345678, platný do "),
             qPrintable(labelText(d, "LabelCert")));
    // The original service is abolished: choosing its address is allowed, and the dialog says so.
    QCOMPARE(labelText(d, "LabelRozhrani"),
             QString("původní EET (rozhraní 3), testovací prostředí – tržby se neevidují – zrušeno, jen pro "
                     "opětovné odeslání starých účtenek"));
    click(d, "ButtonUlozit");
    // Saved under interface 3 with no message, and the address is stored.
    QCOMPARE(f.prompt.texts(), QStringList());
    QCOMPARE(f.stored("url").toString(), settings::playgroundUrl);
}

void TestSettingsDialogs::eetPlaygroundCertificateAtProduction()
{
#ifndef VORNIX_HAS_EETCLIENT
    QSKIP("built without the EET client component (VORNIX_EETCLIENT=OFF)");
#endif
    // The material lies beside the folder named by the variable; the test skips when the
    // certificate is missing.
    const QString eet2 = qEnvironmentVariable("VORNIX_SHARED_EET") + "/../eet2";
    const QString p12 = eet2 + "/playground/CA_EET-Playground-CZ00000019.p12";
    if (qEnvironmentVariable("VORNIX_SHARED_EET").isEmpty() || !QFile::exists(p12))
        QSKIP("../shared/eet2 is absent: the published EET 2.0 playground certificate is not found");
    QFile pw(eet2 + "/playground/password_pokladni_cert_playground.txt");
    QVERIFY(pw.open(QIODevice::ReadOnly));
    // trimmed() drops the line end of the file so the password matches exactly.
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();

    Fixture f;
    // A fixed moment, so the certificate's validity does not depend on when the test runs.
    f.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    f.exec(
        "update eet_nast set url = ?, certsoubor = ?, certheslo = ?, dic = 'CZ00000019', idprovoz = '1101'",
        {eetif::v4PlaygroundUrl, p12, password});
    TForm2 d(f.db, f.clock, &f.prompt);
    d.show();
    // The summary names where the certificate belongs; at the playground it fits.
    QVERIFY2(labelText(d, "LabelCert").endsWith("– certifikát CA EET 2 pro playground"),
             qPrintable(labelText(d, "LabelCert")));
    // At the playground this certificate fits: the save shows no message.
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.texts(), QStringList());

    // The production address with it: the service would refuse every sale, and the operator is told.
    d.show();
    chooseUrl(d, eetif::v4ProductionUrl);
    // answers are used in order, one per prompt shown.
    f.prompt.answers = {1, 2}; // the warning, then "storno" at the production question
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.shown.size(), 2);
    QVERIFY2(
        f.prompt.shown.first().text.startsWith(
            "Certifikát nepatří k produkční adrese služby EET: je to certifikát CA EET 2 pro playground"),
        qPrintable(f.prompt.shown.first().text));
    QCOMPARE(f.prompt.shown.first().icon, PromptIcon::Warning);
    // Cancelled at the question, the playground address stays stored.
    QCOMPARE(f.stored("url").toString(), eetif::v4PlaygroundUrl);
    click(d, "ButtonStorno");
}

void TestSettingsDialogs::appDialogUnderV4()
{
    Fixture f;
    f.exec("update eet_nast set url = ?, dic = 'CZ1212121218', idprovoz = '11', jedn_rezim = 'A'",
           {eetif::v4ProductionUrl});
    const auto before = f.row();
    TForm3 d(f.db, &f.prompt);
    d.show();
    QCOMPARE(labelText(d, "LabelDic"), QString("EIČ"));
    QCOMPARE(labelText(d, "LabelIdProvoz"), QString("Číslo evidenční jednotky"));
    // Under an EET 2.0 address the simplified-mode box is disabled and a visible label says the
    // setting is not used.
    QVERIFY(!child<QCheckBox>(d, "CheckJednRezim")->isEnabled());
    QVERIFY(child<QLabel>(d, "LabelJednRezim")->isVisible());
    QCOMPARE(labelText(d, "LabelJednRezim"),
             QString("EET 2.0 zjednodušený režim nezná, nastavení se nepoužívá."));
    // A unit with a leading zero is refused by the application dialog as well, with a message
    // opening with the field caption, and the row is unchanged.
    typeInto(d, "EditIdProvoz", "0303");
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.shown.size(), 1);
    QVERIFY(f.prompt.shown.first().text.startsWith("Číslo evidenční jednotky"));
    QVERIFY(d.isVisible());
    QCOMPARE(f.row(), before);
    typeInto(d, "EditIdProvoz", "303");
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("idprovoz").toString(), QString("303"));

    // Under interface 3 the same dialog keeps its captions, the mode and the old checks.
    f.exec("update eet_nast set url = ?", {settings::productionUrl});
    // Messages are cleared so the check below sees only what the interface-3 save shows.
    f.prompt.shown.clear();
    d.show();
    QCOMPARE(labelText(d, "LabelDic"), QString("DIČ"));
    QCOMPARE(labelText(d, "LabelIdProvoz"), QString("ID provozovny"));
    QVERIFY(child<QCheckBox>(d, "CheckJednRezim")->isEnabled());
    QVERIFY(!child<QLabel>(d, "LabelJednRezim")->isVisible());
    // Under interface 3 the leading zero is accepted and stored as typed.
    typeInto(d, "EditIdProvoz", "0303");
    click(d, "ButtonUlozit");
    QCOMPARE(f.prompt.texts(), QStringList());
    QCOMPARE(f.stored("idprovoz").toString(), QString("0303"));
}

void TestSettingsDialogs::interface3SettingsKeptForResend()
{
    Fixture f;
    // The *_v3 columns come with the schema upgrade the fixture's database went through.
    f.exec("update eet_nast set url = ?, dic = 'CZ1212121218', idprovoz = '11', certsoubor = '/stary.p12', "
           "certheslo = 'eet'",
           {settings::playgroundUrl});
    // Reads the five copy columns of the first row; value(0) yields an empty list if the table has
    // no row, which would fail the comparisons.
    auto copies = [&] {
        Peek p(f.dir.dbFile());
        return p.rows("select url_v3, dic_v3, idprovoz_v3, certsoubor_v3, certheslo_v3 from eet_nast")
            .value(0);
    };
    FakeInspector inspector;
    TForm2 d(f.db, f.clock, &f.prompt, &inspector);

    // Saved under the original interface: its copy follows what was saved.
    d.show();
    typeInto(d, "EditIdProvoz", "12");
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    // Saved under interface 3: the copy equals what was saved, the new unit 12 included.
    QCOMPARE(copies(), (QVariantList{settings::playgroundUrl, "CZ1212121218", "12", "/stary.p12", "eet"}));

    // The switch to EET 2.0 with its own EIČ, unit and certificate leaves the copy alone.
    d.show();
    chooseUrl(d, eetif::v4PlaygroundUrl);
    typeInto(d, "EditDic", "CZ87654321");
    typeInto(d, "EditIdProvoz", "1101");
    // Set directly into the edit, so no file dialog opens.
    child<QLineEdit>(d, "EditCertSoubor")->setText("/novy.p12");
    click(d, "ButtonUlozit");
    QVERIFY(!d.isVisible());
    QCOMPARE(f.stored("url").toString(), eetif::v4PlaygroundUrl);
    QCOMPARE(copies(), (QVariantList{settings::playgroundUrl, "CZ1212121218", "12", "/stary.p12", "eet"}));

    // The application settings under EET 2.0 leave it alone too; under interface 3 they update it.
    TForm3 app(f.db, &f.prompt);
    app.show();
    typeInto(app, "EditIdProvoz", "1102");
    click(app, "ButtonUlozit");
    QVERIFY(!app.isVisible());
    // Under EET 2.0 the application dialog's save leaves the copied unit at 12.
    QCOMPARE(copies().value(2).toString(), QString("12"));
    // The address is switched behind the dialog to interface-3 production, so the next save runs
    // under interface 3.
    f.exec("update eet_nast set url = ?", {settings::productionUrl});
    app.show();
    typeInto(app, "EditDic", "CZ683555118");
    click(app, "ButtonUlozit");
    QVERIFY(!app.isVisible());
    // The copy now takes the current row whole, including the certificate file saved under EET 2.0
    // and the unit 1102 saved by the application dialog.
    QCOMPARE(copies(), (QVariantList{settings::productionUrl, "CZ683555118", "1102", "/novy.p12", "eet"}));
    // Nothing was refused on the way: the only messages are the certificate's EIČ/DIČ warnings.
    for (const QString& t : f.prompt.texts())
        QVERIFY2(t.contains("certifikátu (CZ00000019) se liší"), qPrintable(t));
}

void TestSettingsDialogs::mainWindowAppliesAfterAppSettings_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("uložit") << true;
    QTest::newRow("storno") << false;
}

void TestSettingsDialogs::mainWindowAppliesAfterAppSettings()
{
    QFETCH(bool, save);
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    {
        Peek p(dir.dbFile());
        // The column is added and set on the baseline file before the Application opens it.
        p.exec("alter table eet_nast add column platce_dph VARCHAR(1)");
        p.exec("update eet_nast set platce_dph = 'A'");
    }
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    auto* vat = w.findChild<QComboBox*>("suiComboBox1");
    // Four items at start-up, the first selected.
    QCOMPARE(vat->count(), 4);
    QCOMPARE(vat->currentIndex(), 0);

    // The row changes after start-up: an empty third rate, another usual rate and register.
    {
        Peek p(dir.dbFile());
        p.exec("update eet_nast set dph3 = NULL, dphz = 15, idkasa = 'K5'");
    }
    // The handler must be armed before trigger(), which opens the dialog modally and returns only
    // after the handler has pressed a button.
    whenShown<TForm3>([&](TForm3* d) {
        child<QCheckBox>(*d, "CheckRozpis")->click();
        child<QPushButton>(*d, save ? "ButtonUlozit" : "ButtonStorno")->click();
    });
    w.findChild<QAction*>("NastaveniAplikace")->trigger();
    // When the action returns, the dialog is hidden whichever button closed it.
    QVERIFY(!w.findChild<TForm3*>("TForm3")->isVisible());

    // Re-applied after either close: four items, an empty one kept, the usual rate selected.
    QCOMPARE(vat->count(), 4);
    QCOMPARE(vat->itemText(0), QString("21"));
    QCOMPARE(vat->itemText(1), QString("15"));
    // The NULL third rate becomes an empty item rather than being dropped, and a fixed 0 item
    // comes last; the usual rate 15 selects index 1.
    QCOMPARE(vat->itemText(2), QString(""));
    QCOMPARE(vat->itemText(3), QString("0"));
    QCOMPARE(vat->currentIndex(), 1);
    QCOMPARE(vat->currentText(), QString("15"));
    QVERIFY(vat->isVisibleTo(&w));
    QCOMPARE(w.till().session.nast_dphz, QString("15"));
    QCOMPARE(w.findChild<QLineEdit*>("suiEdit1")->text(), QString("K5"));
    // Only the breakdown flag depends on the button: saved, it is Yes, suiButton7 shows and
    // suiDBEdit3 is disabled; cancelled, the reverse.
    QCOMPARE(w.till().session.nast_rozpis, save ? YesNo::Yes : YesNo::No);
    QCOMPARE(w.findChild<QPushButton*>("suiButton7")->isVisibleTo(&w), save);
    QCOMPARE(w.findChild<QLineEdit*>("suiDBEdit3")->isEnabled(), !save);
}

void TestSettingsDialogs::mainWindowHotKeyWhileEetSettingsShown()
{
    TempProgramFolder dir;
    makeBaselineDatabase(dir.dbFile());
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    ScriptedPrompt prompt;
    Application app({}, clock, &prompt);
    TForm1& w = app.window();
    QVERIFY(w.runShowSteps());
    // Both settings dialogs exist as children of the main window right after the show steps,
    // before either is opened.
    auto* form2 = w.findChild<TForm2*>("TForm2");
    QVERIFY(form2);
    QVERIFY(w.findChild<TForm3*>("TForm3"));
    // Created in the order TForm2, TForm3.
    QVERIFY(w.children().indexOf(form2) < w.children().indexOf(w.findChild<TForm3*>("TForm3")));

    bool lockedWhileShown = false;
    // Inside the modal dialog the handler presses Ctrl+Shift+F10, records whether the testing box
    // got locked, and cancels.
    whenShown<TForm2>([&](TForm2* d) {
        // The dialog's own shortcut acts only once its window is active; activation comes from
        // the event loop, later on a busy machine than the dialog's showing.
        if (!QTest::qWaitForWindowActive(d))
            qWarning("the EET settings dialog did not become active");
        QTest::keyClick(d, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
        lockedWhileShown = !child<QCheckBox>(*d, "CheckTestovani")->isEnabled();
        child<QPushButton>(*d, "ButtonStorno")->click();
    });
    w.findChild<QAction*>("NastaveniEet")->trigger();
    QVERIFY(lockedWhileShown);
    // The hot key went to the dialog: it locked the box and left the main window's design mode
    // off.
    QVERIFY(!w.till().session.rezim_navrhu); // the design mode did not change
    QVERIFY(!child<QCheckBox>(*form2, "CheckTestovani")->isEnabled());

    // Without the dialog on screen the hot key toggles the design mode as before.
    w.toggleDesignMode();
    // Design mode now toggles, the lock stays, and no message was shown along the way.
    QVERIFY(w.till().session.rezim_navrhu);
    QVERIFY(!child<QCheckBox>(*form2, "CheckTestovani")->isEnabled());
    QVERIFY(prompt.shown.isEmpty());
}

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
