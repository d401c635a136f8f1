/*
 * Connects prepared report pages to the desktop: printing through the print dialog or directly,
 * the pane and window previews, the designer, the printer chooser and a text editor for the header
 * and footer files. WidgetReportOutput holds its pane and parent as guarded pointers, so a pane
 * that has been destroyed is skipped. Direct printing never opens a dialog and writes a PDF file
 * when the machine has no printer at all. The built-in editor reads and writes a file's text while
 * keeping its own line ends.
 */
#include "print/ui/printing.h"
#include "base/paths.h"
#include <QDateTime>
#include <QDir>

#include "print/receiptprint.h"
#include "print/ui/designer.h"
#include "print/ui/previewwindow.h"
#include "print/ui/reportpreview.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cstdio>

QStringList systemPrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

bool printPages(const QVector<PreparedPage>& pages, QPrinter& printer)
{
    // Full-page mode puts the painter's origin at the paper's edge, which is where renderPages
    // expects it, since each prepared page carries its own margins.
    printer.setFullPage(true);
    return Report::renderPages(pages, printer);
}

bool printPagesWithDialog(const QVector<PreparedPage>& pages, const QString& printerName, QWidget* parent)
{
    if (pages.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    // The dialog offers pages 1 to n, so any range the user enters can be bounded against the real
    // page count.
    printer.setFromTo(1, int(pages.size()));
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Tisk"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QVector<PreparedPage> chosen = pages;
    // The chosen range becomes a slice: with 5 pages, from 2 and no end gives pages 2 to 5; from 4
    // to 9 clamps to pages 4 to 5; from 6 gives a count of zero, an empty list, and renderPages
    // then returns false.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const int from = std::max(1, printer.fromPage());
        const int to =
            std::min(int(pages.size()), printer.toPage() > 0 ? printer.toPage() : int(pages.size()));
        chosen = pages.mid(from - 1, std::max(0, to - from + 1));
    }
    return printPages(chosen, printer);
}

WidgetReportOutput::WidgetReportOutput(ReportPreview* pane, QWidget* parent) : m_pane(pane), m_parent(parent)
{
}

QStringList WidgetReportOutput::printerNames()
{
    return systemPrinterNames();
}

void WidgetReportOutput::showInPane(Report& report, double zoom)
{
    // The guarded pointer is null once the pane is destroyed, so nothing is shown.
    if (!m_pane)
        return;
    m_pane->setZoom(zoom);
    m_pane->setPages(report.pages());
}

void WidgetReportOutput::detachPane()
{
    if (m_pane)
        m_pane->clearPages();
}

void WidgetReportOutput::showWindow(Report& report, double zoom)
{
    PreviewWindow w(report.pages(), report.printerName(), zoom, m_parent);
    w.exec();
}

void WidgetReportOutput::printWithDialog(Report& report)
{
    printPagesWithDialog(report.pages(), report.printerName(), m_parent);
}

void WidgetReportOutput::printDirect(Report& report)
{
    // Never a dialog: the chosen printer, or the system default when none is chosen.
    QPrinter printer(QPrinter::HighResolution);
    if (!report.printerName().isEmpty())
        printer.setPrinterName(report.printerName());
    // A machine without any printer (a server running the invoice import) still keeps what it
    // printed: a PDF file in the folder "tisk" of the program folder.
    if (report.printerName().isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty()) {
        // A per-second timestamp with milliseconds gives every receipt its own file in that
        // folder.
        const QString folder = programFile(QStringLiteral("tisk"));
        QDir().mkpath(folder);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            folder + QStringLiteral("/uctenka_%1.pdf")
                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))));
    }
    // The hook runs after the PDF fallback, so a test can redirect even a machine without
    // printers.
    if (configureDirectPrinter)
        configureDirectPrinter(printer);
    printer.setDocName(QStringLiteral("Účtenka"));
    // The failure message names the printer, or "výchozí" when the system default was used;
    // without an onPrintFailure handler it only goes to the warning log.
    if (!printPages(report.pages(), printer)) {
        const QString why =
            QStringLiteral("Účtenku se nepodařilo vytisknout na tiskárně „%1“.")
                .arg(printer.printerName().isEmpty() ? QStringLiteral("výchozí") : printer.printerName());
        if (onPrintFailure)
            onPrintFailure(why);
        else
            qWarning("%s", qPrintable(why));
    }
}

void WidgetReportOutput::design(Report& report)
{
    DesignerDialog d(report, m_parent);
    d.exec();
}

std::optional<int> DialogPrinterChooser::choose(const QStringList& printers, int current)
{
    // The remembered printer is preselected when `current` indexes the list; otherwise the system
    // default, if there is one.
    QPrinter printer(QPrinter::HighResolution);
    if (current >= 0 && current < printers.size())
        printer.setPrinterName(printers.at(current));
    else if (!QPrinterInfo::defaultPrinterName().isEmpty())
        printer.setPrinterName(QPrinterInfo::defaultPrinterName());
    QPrintDialog dialog(&printer, m_parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("Výběr tiskárny"));
    // Empty options turn off the dialog's optional controls, such as page ranges, leaving the
    // choice of printer.
    dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A printer chosen in the dialog but absent from the given list yields no index.
    const int index = int(printers.indexOf(printer.printerName()));
    if (index < 0)
        return std::nullopt; // printing to a file is no printer to remember
    return index;
}

bool editFileInDialog(const QString& file, const QString& title, QWidget* parent, const QString& note)
{
    // A missing or unreadable file is edited as empty text; saving then creates it.
    QByteArray bytes;
    {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
    }
    // The file's own line ends are kept; a file without any gets the program's CR LF.
    const QByteArray eol = bytes.contains("\r\n") ? QByteArray("\r\n")
                           : bytes.contains('\n') ? QByteArray("\n")
                                                  : QByteArray("\r\n");
    // A final line end is chopped for editing and remembered here so saving restores it:
    // "a\r\nb\r\n" is edited as "a\nb" and saved as "a\r\nb\r\n". An empty file counts as ending
    // with a break, so new text gets a trailing line end.
    const bool endsWithBreak = bytes.isEmpty() || bytes.endsWith('\n');
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);

    QDialog d(parent);
    d.setObjectName(QStringLiteral("TextEditorDialog"));
    d.setWindowTitle(title);
    d.resize(520, 300);
    auto* edit = new QPlainTextEdit(&d);
    edit->setObjectName(QStringLiteral("TextEdit"));
    edit->setPlainText(text);
    // Clearing the flag after loading means only the user's own typing counts as a change, so an
    // untouched text is never written.
    edit->document()->setModified(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Uložit"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto* layout = new QVBoxLayout(&d);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note, &d);
        noteLabel->setObjectName(QStringLiteral("EditorNote"));
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    layout->addWidget(new QLabel(QStringLiteral("Tisknou se první tři řádky."), &d));
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    if (d.exec() != QDialog::Accepted || !edit->document()->isModified())
        return false;
    const QString edited = edit->toPlainText();
    QByteArray out;
    // Emptying the whole text writes an empty file, not a lone line end.
    if (!edited.isEmpty()) {
        out = edited.toUtf8().replace("\n", eol);
        if (endsWithBreak)
            out += eol;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        std::fprintf(stderr, "vornix: %s: %s\n", qPrintable(file), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

bool WindowTextEditor::editAndWait(const QString& file)
{
    QString note;
    // The command can come back empty with a note, for example when the configured editor needs a
    // terminal and there is none; the note is then shown in the built-in editor.
    const QStringList command = externalEditorCommand(m_configured, hasTerminal(), &note);
    if (!command.isEmpty()) {
        // The wait cursor stays up for as long as the external editor runs, since editAndWait
        // blocks until it exits.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SystemTextEditor external(command);
        const bool started = external.editAndWait(file);
        QApplication::restoreOverrideCursor();
        if (started)
            return true;
        note = QStringLiteral("Editor „%1“ se nepodařilo spustit; text se upravuje ve vestavěném editoru.")
                   .arg(m_configured.trimmed());
    }
    if (!note.isEmpty())
        std::fprintf(stderr, "vornix: %s\n", qPrintable(note));
    // True whether or not the dialog wrote anything; only an editor start is reported, not a save.
    editFileInDialog(file, m_title, m_parent, note);
    return true;
}
