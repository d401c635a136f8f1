#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QPlainTextEdit;
class QTextBrowser;

// The built-in help window: the user guide (HTML) in a text browser with working links.
// Object names: window "HelpWindow", browser "HelpBrowser".
class HelpWindow : public QWidget
{
    Q_OBJECT
  public:
    explicit HelpWindow(const QString& htmlFile, QWidget* parent = nullptr);
    QTextBrowser* browser() const { return m_browser; }

  protected:
    void keyPressEvent(QKeyEvent* e) override; // Esc closes

  private:
    QTextBrowser* m_browser;
};

// The built-in text window: a file's text, read-only but selectable and copyable.
// Object names: window "TextViewWindow", text "TextView".
class TextViewWindow : public QWidget
{
    Q_OBJECT
  public:
    TextViewWindow(const QString& file, const QString& title, QWidget* parent = nullptr);
    QPlainTextEdit* view() const { return m_view; }

  protected:
    void keyPressEvent(QKeyEvent* e) override; // Esc closes

  private:
    QPlainTextEdit* m_view;
};

// Shows documents with the program the desktop associates with them, and with a built-in
// window when there is none (a bare system without a desktop opener): the main window only
// says what to show. The windows are not modal, close with the owner and free themselves.
class DocumentViewer
{
  public:
    using Opener = std::function<bool(const QString& file)>;
    // Without an opener the desktop's is used (see setDesktopOpener).
    explicit DocumentViewer(QWidget* owner, Opener opener = {});

    // Replaces the desktop's opener for every viewer made afterwards without one (an empty
    // function restores the desktop's); lets a test stand in for a system without an opener.
    static void setDesktopOpener(Opener opener);

    // The help: the PDF guide with the desktop's viewer, else the HTML guide built in.
    // Returns the built-in window when one was opened.
    HelpWindow* showHelp(const QString& pdfFile, const QString& htmlFile);
    // A text file (the sent XML, the error content) with the desktop's viewer, else built in
    // (titled with the file's name unless a title is given).
    TextViewWindow* showText(const QString& file, const QString& title = {});

  private:
    QWidget* m_owner;
    Opener m_opener;
};
