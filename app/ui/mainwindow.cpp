#include "app/ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/statusline.h"
#include "app/stderrprompt.h"
#include "app/ui/vstartdlgtarvel.h"
#include "base/dates.h"
#include "base/digitrun.h"
#include "base/error.h"
#include "base/money.h"
#include "base/paths.h"
#include "db/database.h"
#include "db/settingsrow.h"
#include "eet/dropfile.h"
#include "eet/eetstate.h"
#include "eet/registration.h"
#include "platform/focusedtext.h"
#include "platform/hotkeys.h"
#include "print/overview.h"
#include "print/printerchoice.h"
#include "print/ui/receiptprinting.h"
#include "print/ui/reportpreview.h"
#include "receipts/completion.h"
#include "receipts/loading.h"
#include "receipts/storno.h"
#include "receipts/ui/breakdowndialog.h"
#include "settings/appsettings.h"
#include "settings/ui/appsettingsdialog.h"
#include "settings/ui/eetsettingsdialog.h"
#include "ui/pracuji.h"
#include "ui/searchdialog.h"
#include "ui/viewers.h"
#include "update/aktualizace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <cstdio>

TForm1::TForm1(const MainWindowParts& parts, QWidget* parent)
    : QMainWindow(parent), m_parts(parts), m_clock(parts.clock), m_prompt(&parts.prompt), m_till(parts.till),
      m_list(parts.list), m_ui(std::make_unique<Ui::TForm1>()), m_form2(parts.form2), m_form3(parts.form3),
      m_form4(parts.form4), m_splash(parts.splash), m_overview(std::make_unique<Report>())
{
    buildUi();
    buildMenus();
    wirePrinting();
    // The dialogs live as long as the window and are reused for the whole run.
    for (QDialog* dialog : std::initializer_list<QDialog*>{m_form2, m_form3, m_form4})
        dialog->setParent(this, dialog->windowFlags());
    if (m_splash)
        m_splash->setParent(this);
    connect(m_breakdown, &QPushButton::clicked, this, &TForm1::breakdownClicked);
    // A modal dialog blocks the main window's application shortcut, so the EET settings
    // dialog carries the same hot key itself.
    auto* form2Key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F10")), m_form2);
    form2Key->setContext(Qt::WindowShortcut);
    connect(form2Key, &QShortcut::activated, this, &TForm1::toggleDesignMode);
    buildStatusLine();
    applySkin();
    // Client area 1106 x 564 between the menu bar and the status line, fixed border.
    setFixedSize(1106, 564 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    m_number->clear();

    m_startupTimer = new QTimer(this);
    m_startupTimer->setObjectName(QStringLiteral("Timer1"));
    m_startupTimer->setInterval(1000);
    m_startupTimer->setSingleShot(true);
    connect(m_startupTimer, &QTimer::timeout, this, &TForm1::startupTimerFired);

    m_dropTimer = new QTimer(this);
    m_dropTimer->setObjectName(QStringLiteral("Timer2"));
    m_dropTimer->setInterval(200);
    m_dropTimer->setSingleShot(true);
    connect(m_dropTimer, &QTimer::timeout, this, &TForm1::dropFileTimerFired);

    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("StatusTimer"));
    m_statusTimer->setInterval(1000);
    connect(m_statusTimer, &QTimer::timeout, this, &TForm1::statusTick);

    // System-wide while the main window exists; a refused key leaves the in-window one.
    if (parts.hotKeys)
        useHotKeys(parts.hotKeys);
}

TForm1::~TForm1()
{
    // QWidget's destructor closes the window, and the focused field then emits its signals (the
    // total's editingFinished on focus-out) when this object is no longer a TForm1: none of them
    // may reach a slot of the window any more.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void TForm1::buildUi()
{
    m_ui->setupUi(this);
    m_rangeFrom = m_ui->DateTimePicker1;
    m_rangeTo = m_ui->DateTimePicker2;
    m_register = m_ui->suiEdit1;
    m_grid = m_ui->DBGrid1;
    m_purpose = m_ui->suiDBEdit1;
    m_payer = m_ui->suiDBEdit2;
    m_amount = m_ui->suiDBEdit3;
    m_od = m_ui->JvDBDateEdit1;
    m_do = m_ui->JvDBDateEdit2;
    m_odLabel = m_ui->odLabel;
    m_doLabel = m_ui->doLabel;
    m_breakdown = m_ui->suiButton7;
    m_vatLabel = m_ui->Label9;
    m_vat = m_ui->suiComboBox1;
    m_number = m_ui->Label10;
    m_new = m_ui->suiButton4;
    m_preview = m_ui->frxPreview1;
    m_nahled = m_ui->suiButton3;
    m_tisk = m_ui->suiButton5;
    m_eet = m_ui->suiButton6;

    m_grid->setModel(&m_list);
    for (int i = 0; i < ReceiptListModel::widths().size(); ++i)
        m_grid->setColumnWidth(i, ReceiptListModel::widths().at(i));

    connect(m_ui->suiButton1, &QPushButton::clicked, this, &TForm1::applyDateRange);
    connect(m_new, &QPushButton::clicked, this, &TForm1::novaUctenka);
    connect(m_nahled, &QPushButton::clicked, this, &TForm1::nahledClicked);
    connect(m_eet, &QPushButton::clicked, this, &TForm1::eetClicked);
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { loadFromGrid(i.row()); });

    connect(m_purpose, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_syncing)
            m_till.current.setValue(QStringLiteral("ucelplatby"), t);
    });
    connect(m_payer, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_syncing)
            m_till.current.setValue(QStringLiteral("jmeno"), t);
    });
    connect(m_amount, &QLineEdit::editingFinished, this, &TForm1::amountEdited);
    // Keyboard-first entry: the total typed, Enter completes and previews the receipt.
    connect(m_amount, &QLineEdit::returnPressed, this, &TForm1::nahledClicked);
    connect(m_vat, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_syncing) {
            m_till.panel.vatText = t;
            // A rate typed by hand selects no entry, even while the list still marks one.
            const int at = m_vat->currentIndex();
            m_till.panel.vatIndex = at >= 0 && m_vat->itemText(at) == t ? at : -1;
        }
    });
    connect(m_od, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_syncing)
            m_till.panel.od = d;
    });
    connect(m_do, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_syncing)
            m_till.panel.do_ = d;
    });

    // Ctrl+Shift+F10 while the program has the focus; the system-wide registration is made
    // by the hot-key service when the platform offers one.
    auto* designKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F10")), this);
    designKey->setObjectName(QStringLiteral("JvApplicationHotKey1"));
    designKey->setContext(Qt::ApplicationShortcut);
    connect(designKey, &QShortcut::activated, this, &TForm1::toggleDesignMode);
}

void TForm1::buildMenus()
{
    connect(m_ui->SeznamUctenek, &QAction::triggered, this, &TForm1::overviewClicked);
    connect(m_ui->VyhledatUctenku, &QAction::triggered, this, &TForm1::searchReceipt);
    connect(m_ui->Opravdu1, &QAction::triggered, this, &TForm1::exitProgram);
    connect(m_ui->NastaveniAplikace, &QAction::triggered, this, &TForm1::openAppSettings);
    connect(m_ui->NastaveniEet, &QAction::triggered, this, &TForm1::openEetSettings);
    connect(m_ui->KontrolaVerze, &QAction::triggered, this, [this] { aktualizaceprogr(false); });
    connect(m_ui->PopisAplikace, &QAction::triggered, this, &TForm1::openHelp);
    connect(m_ui->Opravdu2, &QAction::triggered, this, &TForm1::exitProgram);

    // The receipt list's context menu, made of the form's actions.
    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_gridMenu->addAction(m_ui->OpakovatTisk);
    m_gridMenu->addSeparator();
    m_gridMenu->addAction(m_ui->StornoUctenky);
    m_gridMenu->addAction(m_ui->ZrusitUctenku);
    m_gridMenu->addSeparator();
    m_gridMenu->addAction(m_ui->ZobrazitXml);
    m_gridMenu->addAction(m_ui->ZobrazitChybu);
    connect(m_ui->StornoUctenky, &QAction::triggered, this, &TForm1::stornoClicked);
    connect(m_ui->ZrusitUctenku, &QAction::triggered, this, &TForm1::zrusitClicked);
    connect(m_ui->ZobrazitXml, &QAction::triggered, this, [this] { showEetFile(false); });
    connect(m_ui->ZobrazitChybu, &QAction::triggered, this, [this] { showEetFile(true); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        prepareGridMenu();
        m_gridMenu->popup(m_grid->viewport()->mapToGlobal(p));
    });
}

void TForm1::applySkin()
{
    // Light-grey borders on the panel edits, a green list header with white titles, a
    // yellow selected row; large buttons in a lighter face.
    setStyleSheet(QStringLiteral(
        "QWidget { font-family: 'DejaVu Sans', 'Liberation Sans', sans-serif; font-size: 12px; }"
        "QMainWindow, #central { background: #f4f6f4; }"
        "#suiDBEdit1, #suiDBEdit2, #suiDBEdit3, #suiEdit1, #suiComboBox1 {"
        "  border: 1px solid rgb(221,221,221); background: white; padding: 2px 4px; }"
        "#suiDBEdit1:disabled, #suiDBEdit3:disabled, #suiEdit1:disabled, #suiComboBox1:disabled {"
        "  background: #ececec; color: #555; }"
        "QHeaderView::section { background: #2e7d32; color: white; border: 0; border-right: 1px solid "
        "#4caf50;"
        "  padding: 2px; }"
        "QTableView { background: white; gridline-color: #dfe7df; selection-background-color: #ffeb3b;"
        "  selection-color: black; }"
        "#suiPanel1 { background: #e3ebe3; border-left: 1px solid #c5d3c5; }"
        "#frxPreview1 { background: white; }"
        "QStatusBar QLabel { padding: 0 6px; }"
        "QStatusBar QLabel[alarm=\"true\"] { color: #c62828; font-weight: bold; }"
        "#Label10 { color: grey; font-size: 17px; }"
        "QPushButton { background: #fafafa; border: 1px solid #b9c9b9; border-radius: 3px; padding: 2px 8px; "
        "}"
        "QPushButton:hover { background: #e8f5e9; }"
        "QPushButton:disabled { color: #9e9e9e; background: #eeeeee; }"
        "QPushButton[large=\"true\"] { font-family: 'DejaVu Sans', sans-serif; font-weight: 300;"
        "  font-size: 16px; }"));
}

bool TForm1::runCommand(const std::function<void()>& command)
{
    // While a command runs (and any dialog it shows), the background resend waits.
    ++m_commandDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_commandDepth};
    try {
        command();
        return true;
    } catch (const VornixError& e) {
        // A silent run without a display shows its messages on stderr already.
        if (!dynamic_cast<StderrPrompt*>(m_prompt))
            std::fprintf(stderr, "vornix: %s\n", e.what());
        m_prompt->message(e.text());
    }
    syncPanel();
    return false;
}

bool TForm1::runShowSteps()
{
    if (m_started)
        return true;
    m_started = true;
    const bool ok = runCommand([this] {
        m_parts.openDatabase();
        m_till.showSteps();
        m_syncing = true;
        m_rangeFrom->setDate(m_till.rangeFrom);
        m_rangeTo->setDate(m_till.rangeTo);
        m_syncing = false;
        openList(true);
        syncPanel();
        if (!m_till.session.tichy_rezim)
            focusEntry();
    });
    if (!ok)
        return false;
    if (m_till.session.tichy_rezim) {
        m_dropTimer->start();
    } else {
        m_resendIntervalMs = qint64(settings::resendMinutes()) * 60 * 1000;
        refreshStatus();
        m_statusTimer->start();
        if (m_splash)
            m_splash->SetStatusText(QStringLiteral("kontrola nové verze"));
        QCoreApplication::processEvents();
        // Keep the window responsive for a second before the start-up timer starts.
        QTimer::singleShot(1000, this, [this] { m_startupTimer->start(); });
    }
    return true;
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        centreOnScreen();
    }
    if (!m_started) {
        if (!runShowSteps())
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    }
}

void TForm1::centreOnScreen()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

void TForm1::focusEntry()
{
    // The total when it can be typed; with itemised receipts the breakdown button "?".
    if (m_amount->isEnabled()) {
        m_amount->setFocus(Qt::OtherFocusReason);
        // Typing replaces the "0" of a new receipt.
        m_amount->selectAll();
    } else if (!m_breakdown->isHidden())
        m_breakdown->setFocus(Qt::OtherFocusReason);
}

void TForm1::startupTimerFired()
{
    m_startupTimer->stop();
    if (aktualizaceprogr(true))
        return;
    novaUctenka();
    emit startupFinished();
}

void TForm1::dropFileTimerFired()
{
    m_dropTimer->stop();
    DropFileOutcome outcome;
    const bool ok = runCommand(
        [&] { outcome = processDropFile(m_till, programFolder(), DropFileTiming::fromEnvironment()); });
    // The run showed its message through the prompt; stderr gets it once.
    if (!outcome.message.isEmpty() && !dynamic_cast<StderrPrompt*>(m_prompt))
        std::fprintf(stderr, "vornix: %s\n", qPrintable(outcome.message));
    close();
    QCoreApplication::exit(ok ? outcome.exitCode() : 2);
}

void TForm1::syncPanel()
{
    m_syncing = true;
    const PanelState& p = m_till.panel;
    m_register->setText(p.registerId);
    m_register->setEnabled(p.registerEnabled);
    m_nahled->setEnabled(p.nahledEnabled);
    m_tisk->setEnabled(p.tiskEnabled);
    m_eet->setEnabled(p.eetEnabled);
    m_amount->setEnabled(p.amountEnabled);
    m_breakdown->setVisible(p.breakdownVisible);
    m_od->setEnabled(p.periodEnabled);
    m_do->setEnabled(p.periodEnabled);
    m_odLabel->setEnabled(p.periodEnabled);
    m_doLabel->setEnabled(p.periodEnabled);
    if (p.od.isValid())
        m_od->setDate(p.od);
    if (p.do_.isValid())
        m_do->setDate(p.do_);

    m_vat->clear();
    m_vat->addItems(p.vatItems);
    m_vat->setCurrentIndex(p.vatIndex);
    m_vat->setEditText(p.vatText);
    m_vat->setVisible(p.vatVisible);
    m_vatLabel->setVisible(p.vatVisible);
    m_vat->setEnabled(p.vatEnabled);

    m_number->setText(p.numberLabel);
    m_number->setVisible(p.numberLabelVisible);

    const CurrentReceipt& c = m_till.current;
    m_purpose->setText(c.text(QStringLiteral("ucelplatby")));
    m_payer->setText(c.text(QStringLiteral("jmeno")));
    m_amount->setText(c.isNull(QStringLiteral("celk_trzba")) ? QString()
                                                             : c.text(QStringLiteral("celk_trzba")));
    m_syncing = false;
}

void TForm1::amountEdited()
{
    if (m_syncing || !m_till.current.isOpen())
        return;
    const QString text = m_amount->text();
    if (text == m_till.current.text(QStringLiteral("celk_trzba")))
        return;
    qint64 value = 0;
    if (text.trimmed().isEmpty()) {
        m_till.current.setValue(QStringLiteral("celk_trzba"), QVariant());
        return;
    }
    if (!parseCrowns(text, &value)) {
        m_prompt->message(
            QStringLiteral("'%1' není platné celé číslo (celková částka se zadává v celých korunách).")
                .arg(text));
        m_syncing = true;
        m_amount->setText(m_till.current.text(QStringLiteral("celk_trzba")));
        m_syncing = false;
        return;
    }
    m_till.current.setValue(QStringLiteral("celk_trzba"), value);
    // The edit shows the amount the receipt now holds ("00" and " -0" show as "0").
    m_syncing = true;
    m_amount->setText(QString::number(value));
    m_syncing = false;
}

// "?": the breakdown dialog; after "uložit" the lines' sum becomes the total.
void TForm1::breakdownClicked()
{
    runCommand([this] {
        if (m_form4->exec() != QDialog::Accepted)
            return;
        m_till.totalFromBreakdown();
        syncPanel();
    });
}

// "Storno k účtence" on the list's current row.
void TForm1::stornoClicked()
{
    const int row = currentListRow();
    if (row < 0)
        return;
    const QString id = m_list.field(row, QStringLiteral("id")).toString();
    runCommand([&] {
        if (!stornoUctenky(m_till, id))
            return;
        openList(true);
        syncPanel();
    });
}

// "Zrušit účtenku" on the list's current row; unless refused, the list ends on its last row.
void TForm1::zrusitClicked()
{
    const int row = currentListRow();
    if (row < 0)
        return;
    const QString id = m_list.field(row, QStringLiteral("id")).toString();
    runCommand([&] {
        if (zrusitUctenku(m_till, id) == DeleteOutcome::Refused)
            return;
        openList(true);
        syncPanel();
    });
}

void TForm1::novaUctenka()
{
    runCommand([this] {
        amountEdited();
        m_till.novaUctenka();
        syncPanel();
        focusEntry();
    });
}

int TForm1::currentListRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void TForm1::prepareGridMenu()
{
    const QString number = m_list.field(currentListRow(), QStringLiteral("uctenka_cislo")).toString();
    bool enable = false;
    runCommand([&] { enable = currentListRow() >= 0 && hasErrorText(m_till.db(), number); });
    m_ui->ZobrazitChybu->setEnabled(enable);
}

void TForm1::nahledClicked()
{
    runCommand([this] {
        amountEdited();
        // Only what the operator changed is written: an untouched payer stays NULL and stored
        // bytes are not encoded anew.
        CurrentReceipt& c = m_till.current;
        if (m_purpose->text() != c.text(QStringLiteral("ucelplatby")))
            c.setValue(QStringLiteral("ucelplatby"), m_purpose->text());
        if (m_payer->text() != c.text(QStringLiteral("jmeno")))
            c.setValue(QStringLiteral("jmeno"), m_payer->text());
        if (nahled(m_till, m_amount->text(), m_purpose->text()))
            openList(true);
        syncPanel();
    });
}

void TForm1::wirePrinting()
{
    m_printing = new ReceiptPrinting(m_till, m_ui->frxPreview1, this);
    m_printing->onNahled = [this] { nahledClicked(); };
    // Completion, registration and the invoice run print through the report engine.
    m_till.tiskuct = [this](PrintMode mode) { m_printing->print(mode); };
    connect(m_tisk, &QPushButton::clicked, m_printing, &ReceiptPrinting::tisk);
    connect(m_ui->OpakovatTisk, &QAction::triggered, this, &TForm1::opakovatTisk);
    connect(m_ui->TextZahlavi, &QAction::triggered, m_printing, &ReceiptPrinting::textZahlavi);
    connect(m_ui->TextZapati, &QAction::triggered, m_printing, &ReceiptPrinting::textZapati);
    connect(m_ui->TiskarnaUctenek, &QAction::triggered, m_printing, &ReceiptPrinting::tiskarnaUctenek);
    connect(m_ui->TiskarnaPrehledu, &QAction::triggered, m_printing, &ReceiptPrinting::tiskarnaPrehledu);
}

// "Opakovat tisk účtenky": only a receipt that went to EET; it is loaded and previewed, and
// the operator prints it with "tisk".
void TForm1::opakovatTisk()
{
    const int row = currentListRow();
    if (row < 0)
        return;
    if (m_list.field(row, QStringLiteral("dat_odesl")).isNull()) {
        m_prompt->message(QStringLiteral("Neodeslaná účtenka! Načtěte a opakujte EET!"));
        return;
    }
    m_till.panel.nahledEnabled = false;
    m_till.panel.tiskEnabled = false;
    m_till.panel.eetEnabled = false;
    syncPanel();
    loadFromGrid(row);
    nahledClicked();
    m_till.panel.tiskEnabled = true;
    syncPanel();
}

void TForm1::loadFromGrid(int row)
{
    const QString id = m_list.field(row, QStringLiteral("id")).toString();
    runCommand([&] {
        try {
            loadFromList(m_till, id);
        } catch (...) {
            syncPanel();
            throw;
        }
        openList(true);
        const int back = m_list.rowOfId(id);
        if (back >= 0)
            m_grid->selectRow(back);
        syncPanel();
    });
}

void TForm1::searchReceipt()
{
    runCommand([this] {
        SearchDialog dialog(*m_prompt, this);
        dialog.setSource(searchPages(m_till.db()));
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString id = QString::number(dialog.chosenId());
        const int at = m_list.rowOfId(id);
        if (at >= 0)
            m_grid->selectRow(at);
        try {
            loadFromSearch(m_till, id);
        } catch (...) {
            syncPanel();
            throw;
        }
        // "náhled" ends with the list refreshed and on its last row.
        openList(true);
        syncPanel();
    });
}

void TForm1::sizeColumns()
{
    // Each column is as wide as its title and its widest expected content in the font in
    // use (the font decides, not fixed pixels), never narrower than the original layout. The
    // FIK takes what is left of the list's width; a cut text shows whole in its tooltip.
    m_grid->ensurePolished();
    // The content widths measured by the view (public on the base class).
    const QAbstractItemView* view = m_grid;
    QHeaderView* header = m_grid->horizontalHeader();
    header->ensurePolished();
    const QFontMetrics fm(m_grid->font());
    const int margin =
        2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1) + 4;
    const QStringList& fields = ReceiptListModel::fields();
    const auto sample = [](const QString& field) -> QString {
        if (field == QLatin1String("uctenka_cislo"))
            return QStringLiteral("0000000");
        if (field == QLatin1String("updatt") || field == QLatin1String("updatp"))
            return QStringLiteral("00.00.0000 00:00:00");
        if (field == QLatin1String("celk_trzba"))
            return QStringLiteral("-000000");
        if (field == QLatin1String("fik"))
            return QStringLiteral("00000000-0000-0000-0000-000000000000-ff");
        return QString();
    };
    QList<int> widths;
    for (int c = 0; c < fields.size(); ++c) {
        int w = std::max(ReceiptListModel::widths().value(c), header->sectionSizeHint(c));
        w = std::max(w, fm.horizontalAdvance(sample(fields.at(c))) + margin);
        if (fields.at(c) != QLatin1String("jmeno"))
            w = std::max(w, view->sizeHintForColumn(c));
        widths << w;
    }
    const int fik = int(fields.indexOf(QStringLiteral("fik")));
    const int name = int(fields.indexOf(QStringLiteral("jmeno")));
    const int room = m_grid->maximumViewportSize().width() - m_grid->verticalScrollBar()->sizeHint().width();
    int others = 0;
    for (int c = 0; c < widths.size(); ++c)
        if (c != fik)
            others += widths.at(c);
    widths[fik] = std::max(std::min(widths.at(fik), room - others), header->sectionSizeHint(fik));
    // What is still free goes to the payer's name, up to its longest one.
    const int spare = room - others - widths.at(fik);
    if (spare > 0)
        widths[name] += std::min(spare, std::max(0, view->sizeHintForColumn(name) - widths.at(name)));
    for (int c = 0; c < widths.size(); ++c)
        m_grid->setColumnWidth(c, widths.at(c));
}

void TForm1::openList(bool moveLast)
{
    m_list.open(m_till.listSql());
    sizeColumns();
    refreshStatus();
    if (moveLast && m_list.rowCount() > 0)
        m_grid->selectRow(m_list.rowCount() - 1);
    else if (m_list.rowCount() > 0)
        m_grid->selectRow(0);
}

// "Seznam vydaných účtenek": the rows follow the list's range as last applied with "?", the
// title the pickers as they stand.
void TForm1::overviewClicked()
{
    runCommand([this] {
        seznamUctenek(m_till, *m_overview, m_printing->output(),
                      Till::listDateCondition(m_till.rangeFrom, m_till.rangeTo), m_rangeFrom->date(),
                      m_rangeTo->date());
    });
}

void TForm1::applyDateRange()
{
    runCommand([this] {
        m_till.rangeFrom = m_rangeFrom->date();
        m_till.rangeTo = m_rangeTo->date();
        openList(false);
    });
}

void TForm1::exitProgram()
{
    m_till.db().close();
    close();
}

void TForm1::openHelp()
{
    DocumentViewer(this).showHelp(programFile(QStringLiteral("vornix.pdf")),
                                  programFile(QStringLiteral("vornix.html")));
}

void TForm1::toggleDesignMode()
{
    // While the EET settings dialog is on screen the hot key locks or unlocks its
    // "Režim testování" box instead.
    if (m_form2 && m_form2->isVisible()) {
        m_form2->toggleTestModeLock();
        return;
    }
    m_till.session.rezim_navrhu = !m_till.session.rezim_navrhu;
}

void TForm1::openAppSettings()
{
    m_form3->exec();
    // Saved or not, the main window takes the settings row as it now is.
    runCommand([this] {
        settings::applySettingsAfterDialog(m_till, readSettings(m_till.db()));
        syncPanel();
    });
    // A changed resend interval counts from now.
    const qint64 interval = qint64(settings::resendMinutes()) * 60 * 1000;
    if (interval != m_resendIntervalMs) {
        m_resendIntervalMs = interval;
        m_nextResend = QDateTime();
    }
}

void TForm1::openEetSettings()
{
    m_form2->exec();
}

void TForm1::eetClicked()
{
    const QString id = m_till.session.aktualni_id;
    runCommand([&] {
        amountEdited();
        bool attempted = false;
        try {
            attempted = eetButton(m_till);
        } catch (const VornixError& e) {
            // The status line says at once what went wrong; the message box follows as before.
            RegistrationResult failed;
            try {
                failed = storedResult(m_till.db(), id);
            } catch (const VornixError&) {
            }
            if (!failed.ok())
                failed.error = e.text();
            showRegistration(failed);
            syncPanel();
            throw;
        }
        if (attempted)
            showRegistration(storedResult(m_till.db(), id));
        openList(true);
        const int at = m_list.rowOfId(id);
        if (at >= 0)
            m_grid->selectRow(at);
        syncPanel();
    });
}

void TForm1::showEetFile(bool error)
{
    const int row = currentListRow();
    if (row < 0)
        return;
    const QVariant sent = m_list.field(row, QStringLiteral("dat_odesl"));
    const QString number = m_list.field(row, QStringLiteral("uctenka_cislo")).toString();
    runCommand([&] {
        const QString file = error ? writeErrorFile(m_till.db(), *m_prompt, programFolder(), sent, number)
                                   : writeXmlFile(m_till.db(), *m_prompt, programFolder(), sent, number);
        if (!file.isEmpty())
            DocumentViewer(this).showText(file);
    });
}

BusyIndicator& TForm1::busyForm()
{
    if (!m_pracuji)
        m_pracuji = new Tpracuji(this);
    return m_pracuji->indicator();
}

bool TForm1::closeTimeCheck()
{
    bool resend = false;
    runCommand([&] {
        if (!db::scalar(m_till.db(), unsentSql()).isValid())
            return;
        resend = m_prompt->question(QStringLiteral("Nalezeny účtenky neuložené na EET. Odeslat?"),
                                    QStringLiteral("odeslat"), QStringLiteral("konec")) == 1;
    });
    if (!resend)
        return true;
    // An error that breaks the resend keeps the main window open; nothing else does.
    return runCommand([&] { resendUnsent(m_till.db(), m_clock, busyForm(), programFolder()); });
}

void TForm1::closeEvent(QCloseEvent* e)
{
    if (m_till.session.tichy_rezim || !m_started) {
        e->accept();
        return;
    }
    // Only an error that breaks the resend keeps the window open.
    if (closeTimeCheck())
        e->accept();
    else
        e->ignore();
}

void TForm1::useHotKeys(GlobalHotKeys* keys)
{
    qDeleteAll(m_hotKeys);
    m_hotKeys.clear();
    auto* design =
        new SystemHotKey(keys, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F10), this);
    design->setObjectName(QStringLiteral("TwoDeskHotKey1"));
    connect(design, &SystemHotKey::activated, this, &TForm1::toggleDesignMode);
    auto* digits =
        new SystemHotKey(keys, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_E), this);
    digits->setObjectName(QStringLiteral("TwoDeskHotKey2"));
    connect(digits, &SystemHotKey::activated, this, &TForm1::showDigits);
    m_hotKeys << design << digits;
}

void TForm1::showDigits()
{
    // The digits around the caret (or the first digits of the selection) of the focused text
    // control of the foreground program, in a plain warning dialog. When nothing could be read
    // the dialog says why instead of staying empty.
    FocusedText focused;
    QString detail;
    QString text;
    switch (m_parts.focusedText()->read(&focused, &detail)) {
    case FocusedTextResult::Read:
        text = collectDigits(focused.text, focused.selStart, focused.selEnd);
        break;
    case FocusedTextResult::NoTextField:
        text = QStringLiteral("Žádné textové pole nemá fokus.");
        break;
    case FocusedTextResult::Unreadable:
    case FocusedTextResult::NoAccess:
        text = QStringLiteral("Text tohoto programu nelze přečíst. Byl-li program spuštěn před pokladnou, "
                              "spusťte jej znovu.");
        break;
    }
    if (!detail.isEmpty())
        std::fprintf(stderr, "vornix: %s\n", qPrintable(detail));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("DigitsDialog"));
    box.exec();
}

bool TForm1::aktualizaceprogr(bool startMode)
{
    // One check at a time: the exchange lets window messages run while it waits.
    if (m_updating)
        return false;
    m_updating = true;
    bool closing = false;
    UpdateHooks hooks;
    hooks.prompt = m_prompt;
    hooks.busy = &busyForm();
    hooks.clock = &m_clock;
    hooks.processEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    hooks.closeSplash = [this] {
        if (m_splash) {
            m_splash->Close();
            delete m_splash;
            m_splash = nullptr;
        }
    };
    hooks.closeProgram = [this, &closing] {
        closing = true;
        QCoreApplication::processEvents();
        close();
    };
    try {
        Aktualizaceprogr(startMode, hooks);
    } catch (const std::exception& e) {
        hooks.closeSplash();
        m_prompt->show(QString::fromUtf8(e.what()), PromptIcon::Error, {QStringLiteral("OK")});
    }
    m_updating = false;
    return closing;
}

void TForm1::buildStatusLine()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    const auto label = [&](const char* name, int stretch) {
        auto* l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        bar->addWidget(l, stretch);
        return l;
    };
    m_eetStatus = label("eetStatus", 3);
    m_unsentStatus = label("unsentStatus", 2);
    m_takingsStatus = label("takingsStatus", 0);
    m_eetStatus->setText(QStringLiteral("EET: v tomto spuštění zatím nic neodesláno"));
}

void TForm1::setAlarm(QLabel* label, bool alarm)
{
    if (label->property("alarm").toBool() == alarm)
        return;
    label->setProperty("alarm", alarm);
    // The red look comes from the style sheet's [alarm="true"] rule.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void TForm1::showRegistration(const RegistrationResult& r)
{
    const QString full = registrationStatusText(r);
    m_eetStatus->setToolTip(full);
    m_eetStatus->setText(
        m_eetStatus->fontMetrics().elidedText(full, Qt::ElideRight, std::max(200, m_eetStatus->width() - 4)));
    setAlarm(m_eetStatus, !r.ok());
}

void TForm1::setStatusTickInterval(int ms)
{
    m_statusTimer->setInterval(ms);
}

void TForm1::refreshStatus()
{
    if (!m_started || m_till.session.tichy_rezim)
        return;
    try {
        m_figures = eetFigures(m_till.db(), m_clock);
    } catch (const VornixError& e) {
        // The figures are for information; a database failure here is reported by the next command.
        std::fprintf(stderr, "vornix: %s\n", e.what());
        return;
    }
    m_takingsStatus->setText(QStringLiteral("Dnes na EET: účtenek %1, celkem %2 Kč")
                                 .arg(m_figures.todayCount)
                                 .arg(formatAmount(m_figures.todaySum)));
    showUnsent();
}

void TForm1::showUnsent()
{
    QString text = QStringLiteral("Neodeslané účtenky: %1").arg(m_figures.unsent);
    const bool overdue = unsentTooLong(m_figures, m_clock);
    if (overdue)
        text += QStringLiteral(" – nejstarší čeká %1 h, odešlete do 48 h!")
                    .arg(m_figures.oldestUnsentSale.secsTo(m_clock.now()) / 3600);
    if (m_figures.unsent > 0 && m_resendIntervalMs > 0 && m_nextResend.isValid()) {
        const qint64 left = std::max<qint64>(0, (m_clock.now().msecsTo(m_nextResend) + 999) / 1000);
        text +=
            QStringLiteral(", další pokus za %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    m_unsentStatus->setText(text);
    setAlarm(m_unsentStatus, overdue);
}

void TForm1::statusTick()
{
    if (!m_started || m_till.session.tichy_rezim || !isVisible())
        return;
    const QDateTime now = m_clock.now();
    // The day's takings start again at midnight, the 40-hour mark is crossed while idle.
    if (!m_lastFigures.isValid() || m_lastFigures.secsTo(now) >= 60 || m_lastFigures.date() != now.date()) {
        m_lastFigures = now;
        refreshStatus();
    }
    if (m_resendIntervalMs <= 0 || m_figures.unsent == 0) {
        m_nextResend = QDateTime();
        showUnsent();
        return;
    }
    if (!m_nextResend.isValid())
        m_nextResend = now.addMSecs(m_resendIntervalMs);
    // Never beside the operator's own command (its registration, its dialogs) or another resend.
    if (now >= m_nextResend && !m_resending && m_commandDepth == 0 && !QApplication::activeModalWidget())
        resendStep();
    showUnsent();
}

void TForm1::resendStep()
{
    m_resending = true;
    RegistrationResult result;
    bool sent = false;
    try {
        sent = resendOldestUnsent(m_till.db(), m_clock, programFolder(), &result);
    } catch (const VornixError& e) {
        result.error = e.text();
        sent = true;
    }
    m_resending = false;
    if (!sent) {
        // Nothing to send, or another run of the folder is sending: look again next time.
        m_nextResend = m_clock.now().addMSecs(m_resendIntervalMs);
        refreshStatus();
        return;
    }
    if (!result.ok())
        std::fprintf(stderr, "vornix: background resend: %s\n", qPrintable(result.error));
    showRegistration(result);
    // The list shows the new FIK; the row the operator stands on stays current.
    const QString current = m_list.field(currentListRow(), QStringLiteral("id")).toString();
    try {
        m_list.open(m_till.listSql());
    } catch (const VornixError& e) {
        std::fprintf(stderr, "vornix: %s\n", e.what());
    }
    const int back = m_list.rowOfId(current);
    if (back >= 0)
        m_grid->selectRow(back);
    // The receipt in the panel got its FIK: "EET" has nothing more to send for it.
    if (result.ok() && result.id == m_till.session.aktualni_id && m_till.current.isOpen()) {
        try {
            m_till.current.refresh();
            m_till.panel.eetEnabled = false;
            m_till.panel.amountEnabled = false;
            m_till.panel.vatEnabled = false;
        } catch (const VornixError& e) {
            std::fprintf(stderr, "vornix: %s\n", e.what());
        }
        syncPanel();
    }
    refreshStatus();
    // One receipt at a time: after a success the next one follows at the next tick, after a
    // failure the service gets the whole interval to come back.
    m_nextResend =
        result.ok() && m_figures.unsent > 0 ? m_clock.now() : m_clock.now().addMSecs(m_resendIntervalMs);
}
