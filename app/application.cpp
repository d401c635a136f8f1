/*
 * Builds one run of the program and wires its parts together. It takes the SQLite connection
 * handle without opening it and builds the till session on it. The command-line switches then set
 * whether the run is silent, and that decides whether system hot keys and the splash are created.
 * The receipt list, the settings dialogs and the main window are all built around that one
 * session. start() either shows the window, whose first showing runs the show steps, or queues the
 * steps and exits with code 1 when they fail.
 */
#include "app/application.h"

#include "app/ui/mainwindow.h"
#include "app/ui/vstartdlgtarvel.h"
#include "base/paths.h"
#include "db/database.h"
#include "platform/focusedtext.h"
#include "platform/hotkeys.h"
#include "receipts/ui/breakdowndialog.h"
#include "settings/ui/appsettingsdialog.h"
#include "settings/ui/eetsettingsdialog.h"
#include "till/receiptlist.h"
#include "till/till.h"
#include "ui/messagebox.h"

#include <QCoreApplication>
#include <QTimer>

// The resources live in the vornix_ui library; its initialiser is a global function.
static void initSplashResources()
{
    Q_INIT_RESOURCE(resources);
}

Application::Application(const QStringList& arguments, const Clock& clock, Prompt* prompt)
{
    // The handle of the program's connection; the first show step opens it on eetlite.db3.
    m_db = QSqlDatabase::contains(db::connectionName)
               ? QSqlDatabase::database(db::connectionName, false)
               : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db::connectionName);
    // With no prompt handed in, the application owns a message-box prompt; it gets the main window
    // as its parent only once that window exists.
    if (!prompt) {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(nullptr);
        prompt = m_ownPrompt.get();
    }
    m_till = std::make_unique<Till>(m_db, *prompt, clock);
    // The switches are applied before the silent flag is read, so the flag reflects the command
    // line.
    applySwitches(m_till->session, arguments);
    m_list = std::make_unique<ReceiptListModel>(m_db);
    const bool silent = m_till->session.tichy_rezim;

    MainWindowParts parts{.till = *m_till, .list = *m_list, .prompt = *prompt, .clock = clock};
    // A prompt handed in answers the settings dialogs' questions too; otherwise each dialog
    // has its own message box.
    parts.form2 = new TForm2(m_db, clock, m_ownPrompt ? nullptr : prompt);
    parts.form3 = new TForm3(m_db, m_ownPrompt ? nullptr : prompt);
    parts.form4 = new TForm4(*m_till, *prompt);
    // The file is opened only when the show steps call this; the lambda holds its own copy of the
    // handle.
    parts.openDatabase = [db = m_db] {
        db::open(programFile(QStringLiteral("eetlite.db3")), db.connectionName());
    };
    parts.focusedText = [] { return createFocusedTextReader(); };
    if (!silent) {
        m_systemKeys = createSystemHotKeys();
        parts.hotKeys = m_systemKeys.get();
        initSplashResources();
        auto* splash = new TStartDialogTarvel;
        splash->setHotKeys(m_systemKeys.get());
        splash->setBitmap(QPixmap(QStringLiteral(":/vornix/splash.png")));
        splash->setProperty("Ramecek", true);
        splash->setProperty("Text1", QStringLiteral("Vornix"));
        splash->setProperty("Text2", QStringLiteral("evidence a tisk účtenek"));
        splash->setProperty("KryciFormBarva", QColor(Qt::blue));
        parts.splash = splash;
    }
    m_window = std::make_unique<TForm1>(parts);
    if (m_ownPrompt)
        m_ownPrompt->setParentWidget(m_window.get());
    if (parts.splash)
        parts.splash->Show();
}

// Defaulted here, where the types held by the unique pointers are complete.
Application::~Application() = default;

void Application::start()
{
    if (!m_till->session.tichy_rezim) {
        m_window->show();
        return;
    }
    // A zero delay runs the steps once the event loop starts in app.exec().
    QTimer::singleShot(0, m_window.get(), [this] {
        if (!m_window->runShowSteps())
            QCoreApplication::exit(1);
    });
}
