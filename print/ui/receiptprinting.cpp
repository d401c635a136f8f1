/*
 * Ties the main window's printing commands to the till. Each command goes through run, which turns
 * a VornixError into a message box and a false result instead of letting it escape the slot. The
 * output's callbacks are routed here: the pane preview request goes to onNahled, and a failed
 * direct print is counted in the till and shown in the message box, or written to stderr in silent
 * mode.
 */
#include "print/ui/receiptprinting.h"

#include "base/error.h"
#include "db/columns.h"
#include "print/headerfooter.h"
#include "print/printerchoice.h"
#include "print/ui/reportpreview.h"
#include "settings/appsettings.h"
#include "till/till.h"

#include <cstdio>

ReceiptPrinting::ReceiptPrinting(Till& till, ReportPreview* pane, QWidget* window)
    : QObject(window), m_till(till), m_pane(pane), m_window(window), m_output(pane, window)
{
    setObjectName(QStringLiteral("frxReport1"));
    // The lambda reads onNahled at call time, so a handler assigned after construction still takes
    // effect.
    m_output.onNahled = [this] {
        if (onNahled)
            onNahled();
    };
    m_output.onPrintFailure = [this](const QString& why) {
        // Direct print failures are counted here, and print() adds one more whenever a command
        // throws.
        ++m_till.printFailures;
        if (m_till.session.tichy_rezim)
            std::fprintf(stderr, "vornix: %s\n", qPrintable(why));
        else
            m_till.prompt().message(why);
    };
    if (m_pane)
        connect(m_pane, &ReportPreview::clicked, this, &ReceiptPrinting::paneClicked);
}

bool ReceiptPrinting::run(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const VornixError& e) {
        std::fprintf(stderr, "vornix: %s\n", e.what());
        m_till.prompt().message(e.text());
    }
    return false;
}

PrintOutcome ReceiptPrinting::print(PrintMode mode)
{
    PrintOutcome outcome;
    // A thrown error leaves `outcome` at its default and counts as a print failure; tisk() runs
    // through the same path but counts nothing.
    if (!run([&] { outcome = tiskuct(m_till, m_report, mode, m_output); }))
        ++m_till.printFailures;
    return outcome;
}

void ReceiptPrinting::tisk()
{
    run([&] { tiskButton(m_till, m_report, m_output); });
}

void ReceiptPrinting::paneClicked()
{
    // Only a receipt that the pane shows can be opened in the window.
    if (m_pane && !m_pane->pages().isEmpty() && !m_till.session.aktualni_id.isEmpty())
        print(PrintMode::WindowPreview);
}

void ReceiptPrinting::textZahlavi()
{
    run([&] {
        WindowTextEditor editor(m_window, QStringLiteral("Text záhlaví"), settings::externalEditor());
        editStoredText(m_till.db(), col::zahlavi, QStringLiteral("zahl.ini"), editor);
    });
}

void ReceiptPrinting::textZapati()
{
    run([&] {
        WindowTextEditor editor(m_window, QStringLiteral("Text zápatí"), settings::externalEditor());
        editStoredText(m_till.db(), col::zapati, QStringLiteral("zapa.ini"), editor);
    });
}

void ReceiptPrinting::tiskarnaUctenek()
{
    DialogPrinterChooser chooser(m_window);
    // Both printer commands share one chooser type and differ only in the key under which the
    // choice is stored.
    choosePrinter(receiptPrinterKey, chooser);
}

void ReceiptPrinting::tiskarnaPrehledu()
{
    DialogPrinterChooser chooser(m_window);
    choosePrinter(overviewPrinterKey, chooser);
}
