#pragma once

#include "print/headerfooter.h"
#include "print/printerchoice.h"
#include "print/report.h"
#include "print/reportoutput.h"

#include <QPointer>
#include <functional>

class QPrinter;
class QWidget;
class ReportPreview;

// The system's printers, in the system's order.
QStringList systemPrinterNames();

// Prints pages to a configured printer (full page, each page at its own paper size).
bool printPages(const QVector<PreparedPage>& pages, QPrinter& printer);
// The print dialog on the named printer (empty: the default one); prints when confirmed.
bool printPagesWithDialog(const QVector<PreparedPage>& pages, const QString& printerName, QWidget* parent);

// The main window's report output: the preview pane, the modal preview window and designer,
// the print dialog, and direct printing that never opens a dialog.
class WidgetReportOutput : public ReportOutput
{
  public:
    WidgetReportOutput(ReportPreview* pane, QWidget* parent);

    QStringList printerNames() override;
    void showInPane(Report& report, double zoom) override;
    void detachPane() override;
    void showWindow(Report& report, double zoom) override;
    void printWithDialog(Report& report) override;
    void printDirect(Report& report) override;
    void design(Report& report) override;
    void nahled() override
    {
        if (onNahled)
            onNahled();
    }

    std::function<void()> onNahled;
    // Lets tests send a direct print to a PDF file instead of a system printer.
    std::function<void(QPrinter&)> configureDirectPrinter;
    // Reports a direct print that did not reach the printer (silent runs have no window).
    std::function<void(const QString&)> onPrintFailure;

  private:
    QPointer<ReportPreview> m_pane;
    QPointer<QWidget> m_parent;
};

// The printer setup dialog over the system's printer list.
class DialogPrinterChooser : public PrinterChooser
{
  public:
    explicit DialogPrinterChooser(QWidget* parent) : m_parent(parent) {}
    QStringList printerNames() override { return systemPrinterNames(); }
    std::optional<int> choose(const QStringList& printers, int current) override;

  private:
    QWidget* m_parent;
};

// The header/footer editor of the main window: the built-in editor dialog, or the external
// editor the operator chose in the application settings (never a terminal editor without a
// terminal; an editor that cannot be started falls back to the built-in one).
class WindowTextEditor : public TextEditorRunner
{
  public:
    // configured: the chosen editor's command line, empty for the built-in editor.
    WindowTextEditor(QWidget* parent, const QString& title, const QString& configured)
        : m_parent(parent), m_title(title), m_configured(configured)
    {
    }
    bool editAndWait(const QString& file) override;

  private:
    QWidget* m_parent;
    QString m_title;
    QString m_configured;
};

// The built-in editor: the file's text (UTF-8) in a modal dialog ("TextEditorDialog", edit
// "TextEdit", buttons "Uložit" and "Zrušit"). Saving writes the text back with the file's own
// line ends (CR LF stays CR LF, LF stays LF); cancelling, or saving an unchanged text, writes
// nothing. `note` (when not empty) is shown above the text. Returns true when it wrote.
bool editFileInDialog(const QString& file, const QString& title, QWidget* parent, const QString& note = {});
