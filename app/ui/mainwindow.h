#pragma once

#include "base/busyindicator.h"
#include "base/clock.h"
#include "eet/eetstate.h"
#include "till/receiptlist.h"
#include "till/till.h"
#include "ui/messagebox.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QFrame;
class ReceiptPrinting;
class Report;
class TForm2;
class TForm3;
class TForm4;
class GlobalHotKeys;
class FocusedTextReader;
class TStartDialogTarvel;
namespace Ui
{
class TForm1;
}

// What the main window works with, built by the application: it takes the dialogs and the
// splash as its children and uses the rest for the whole run.
struct MainWindowParts {
    Till& till;
    ReceiptListModel& list;
    Prompt& prompt;
    const Clock& clock;
    TForm2* form2 = nullptr;              // EET settings, created once and reused
    TForm3* form3 = nullptr;              // application settings, created once and reused
    TForm4* form4 = nullptr;              // breakdown "Rozpis položek", created once and reused
    TStartDialogTarvel* splash = nullptr; // null in silent mode
    GlobalHotKeys* hotKeys = nullptr;     // the system-wide hot keys; null in silent mode
    // Opens the connection the till works on; the first step of the start-up.
    std::function<void()> openDatabase = {};
    // The focused text control of the foreground program (Ctrl+Alt+E).
    std::function<std::unique_ptr<FocusedTextReader>()> focusedText = {};
};

// The main window: receipt list, receipt panel, preview pane and the commands behind them.
class TForm1 : public QMainWindow
{
    Q_OBJECT
  public:
    explicit TForm1(const MainWindowParts& parts, QWidget* parent = nullptr);
    ~TForm1() override;

    Till& till() { return m_till; }
    // The receipt report and its preview pane; "náhled" previews with printing()->print(1).
    ReceiptPrinting* printing() const { return m_printing; }
    ReceiptListModel& list() { return m_list; }
    bool started() const { return m_started; }
    // The splash while it is up (null in silent mode and after the start-up update check).
    TStartDialogTarvel* splash() const { return m_splash; }
    // Moves the system-wide hot keys to another service (tests hand in a fake one).
    void useHotKeys(GlobalHotKeys* keys);
    // The update command ("Kontrola nové verze" with false, the start-up timer with true);
    // returns true when an accepted update closed the program.
    bool aktualizaceprogr(bool startMode);

    // The show steps; normally run by the first showing (or at once in silent mode).
    // Returns false after a failure that ends the program (the message was shown).
    bool runShowSteps();

    // The status line's clock tick (1 s); tests make it fast and move their clock instead.
    void setStatusTickInterval(int ms);

    // Pushes the panel state and the current receipt into the controls.
    void syncPanel();

  public slots:
    void novaUctenka();
    void applyDateRange();
    void exitProgram();
    void openHelp();
    void toggleDesignMode();
    void showDigits();
    void openAppSettings();
    void openEetSettings();

  signals:
    void startupFinished();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildUi();
    void centreOnScreen();
    void buildStatusLine();
    void setAlarm(QLabel* label, bool alarm);
    void showRegistration(const RegistrationResult& r);
    void refreshStatus();
    void showUnsent();
    void statusTick();
    void resendStep();
    void sizeColumns();
    void focusEntry();
    void buildMenus();
    void applySkin();
    void openList(bool moveLast);
    void startupTimerFired();
    void dropFileTimerFired();
    void amountEdited();
    void breakdownClicked();
    void stornoClicked();
    void zrusitClicked();
    void nahledClicked();
    void eetClicked();
    void showEetFile(bool error);
    bool closeTimeCheck();
    BusyIndicator& busyForm();
    void loadFromGrid(int row);
    void wirePrinting();
    void opakovatTisk();
    void searchReceipt();
    void overviewClicked();
    void prepareGridMenu();
    int currentListRow() const;
    bool runCommand(const std::function<void()>& command);

    MainWindowParts m_parts;
    const Clock& m_clock;
    Prompt* m_prompt;
    Till& m_till;
    ReceiptListModel& m_list;
    std::unique_ptr<Ui::TForm1> m_ui; // the form of mainwindow.ui
    bool m_started = false;
    bool m_syncing = false;

    QDateEdit* m_rangeFrom = nullptr;
    QDateEdit* m_rangeTo = nullptr;
    QLineEdit* m_register = nullptr;
    QTableView* m_grid = nullptr;
    QLineEdit* m_purpose = nullptr;
    QLineEdit* m_payer = nullptr;
    QLineEdit* m_amount = nullptr;
    QDateEdit* m_od = nullptr;
    QDateEdit* m_do = nullptr;
    QLabel* m_odLabel = nullptr;
    QLabel* m_doLabel = nullptr;
    QPushButton* m_breakdown = nullptr;
    QLabel* m_vatLabel = nullptr;
    QComboBox* m_vat = nullptr;
    QLabel* m_number = nullptr;
    QPushButton* m_new = nullptr;
    QFrame* m_preview = nullptr; // the report preview pane "frxPreview1"
    ReceiptPrinting* m_printing = nullptr;
    QPushButton* m_nahled = nullptr;
    QPushButton* m_tisk = nullptr;
    QPushButton* m_eet = nullptr;
    class Tpracuji* m_pracuji = nullptr; // the busy form, made when first needed
    QTimer* m_startupTimer = nullptr;
    QTimer* m_dropTimer = nullptr;
    QMenu* m_gridMenu = nullptr;
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    TForm4* m_form4 = nullptr;
    TStartDialogTarvel* m_splash = nullptr;
    QList<QObject*> m_hotKeys; // the registrations of Ctrl+Shift+F10 and Ctrl+Alt+E
    bool m_updating = false;
    std::unique_ptr<Report> m_overview; // the overview report "frxReport2"

    // The status line and the background resend.
    QLabel* m_eetStatus = nullptr;
    QLabel* m_unsentStatus = nullptr;
    QLabel* m_takingsStatus = nullptr;
    QTimer* m_statusTimer = nullptr;
    EetFigures m_figures;
    QDateTime m_lastFigures;
    QDateTime m_nextResend;
    qint64 m_resendIntervalMs = 0;
    int m_commandDepth = 0;
    bool m_resending = false;
    bool m_centred = false;
};
