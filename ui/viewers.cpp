/*
 * Shows a document with an outside opener or, when that fails, in a built-in window owned by the
 * caller's window. DocumentViewer picks its opener at construction: the one passed in, else the
 * process-wide one set by setDesktopOpener, else openWithAssociatedProgram. HelpWindow and
 * TextViewWindow are top-level windows that load their file once in the constructor, close on Esc
 * and delete themselves when closed.
 */
#include "ui/viewers.h"

#include "platform/opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

DocumentViewer::Opener& desktopOpener()
{
    // Starts empty; an empty function here means the platform's opener is used.
    static DocumentViewer::Opener opener;
    return opener;
}

void makeToolWindow(QWidget* w, QWidget* parent)
{
    // A window of its own (not embedded in the owner), freed when closed.
    w->setParent(parent, Qt::Window);
    // With a parent, the window is destroyed along with it; delete-on-close frees it earlier when
    // the operator closes it.
    w->setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace

HelpWindow::HelpWindow(const QString& htmlFile, QWidget* parent)
    : QWidget(nullptr), m_browser(new QTextBrowser(this))
{
    makeToolWindow(this, parent);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Vornix – popis aplikace"));
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    if (QFileInfo::exists(htmlFile)) {
        // Relative images and links in the guide resolve from the HTML file's folder.
        m_browser->setSearchPaths({QFileInfo(htmlFile).absolutePath()});
        m_browser->setSource(QUrl::fromLocalFile(QFileInfo(htmlFile).absoluteFilePath()));
    } else {
        // A missing file still opens the window, with its path in native form as the text.
        m_browser->setPlainText(QStringLiteral("Popis aplikace nebyl nalezen (soubor %1).")
                                    .arg(QDir::toNativeSeparators(htmlFile)));
    }
    resize(760, 640);
}

TextViewWindow::TextViewWindow(const QString& file, const QString& title, QWidget* parent)
    : QWidget(nullptr), m_view(new QPlainTextEdit(this))
{
    makeToolWindow(this, parent);
    setObjectName(QStringLiteral("TextViewWindow"));
    setWindowTitle(title);
    m_view->setObjectName(QStringLiteral("TextView"));
    m_view->setReadOnly(true);
    // Read-only still lets the operator select and copy (mouse and keyboard).
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        m_view->setPlainText(QString::fromUtf8(f.readAll()));
    else
        m_view->setPlainText(QStringLiteral("Soubor %1 nelze přečíst: %2")
                                 .arg(QDir::toNativeSeparators(file), f.errorString()));
    resize(760, 520);
}

DocumentViewer::DocumentViewer(QWidget* owner, Opener opener) : m_owner(owner), m_opener(std::move(opener))
{
    // The process-wide opener is copied now, so a later setDesktopOpener does not change this
    // viewer.
    if (!m_opener)
        m_opener = desktopOpener();
    if (!m_opener)
        m_opener = &openWithAssociatedProgram;
}

void DocumentViewer::setDesktopOpener(Opener opener)
{
    desktopOpener() = std::move(opener);
}

HelpWindow* DocumentViewer::showHelp(const QString& pdfFile, const QString& htmlFile)
{
    // The PDF is offered to the opener only if it exists; a missing file or a refused open falls
    // back to the HTML guide, and nullptr means an outside viewer took it.
    if (QFileInfo::exists(pdfFile) && m_opener(pdfFile))
        return nullptr;
    std::fprintf(stderr, "vornix: no viewer opened %s, showing the built-in help\n", qPrintable(pdfFile));
    auto* w = new HelpWindow(htmlFile, m_owner);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TextViewWindow* DocumentViewer::showText(const QString& file, const QString& title)
{
    // Unlike showHelp, the opener is asked even when the file is missing; TextViewWindow then
    // shows the read error.
    if (m_opener(file))
        return nullptr;
    std::fprintf(stderr, "vornix: no viewer opened %s, showing it built in\n", qPrintable(file));
    auto* w = new TextViewWindow(file, title.isEmpty() ? QFileInfo(file).fileName() : title, m_owner);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void HelpWindow::keyPressEvent(QKeyEvent* e)
{
    // Closing also deletes the window, through delete-on-close.
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

void TextViewWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}
