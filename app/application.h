#pragma once

#include "base/clock.h"
#include "base/prompt.h"

#include <QSqlDatabase>
#include <QStringList>
#include <memory>

class GlobalHotKeys;
class MessageBoxPrompt;
class ReceiptListModel;
class TForm1;
class Till;

// One run of the program: it holds the connection, builds the till session, the windows and
// the platform services, and hands each object what it uses. Members are declared in the
// order they are needed, so they go in the reverse order: the window first, the connection
// last.
class Application
{
  public:
    // `prompt` answers every question instead of the message boxes (tests, a silent run
    // without a display); null shows message boxes over the main window.
    Application(const QStringList& arguments, const Clock& clock, Prompt* prompt = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    TForm1& window() { return *m_window; }
    Till& till() { return *m_till; }

    // Runs the start-up: shows the main window, whose first showing runs the show steps; the
    // silent run takes the steps at once, without a window, and ends the program when they fail.
    void start();

  private:
    QSqlDatabase m_db;
    std::unique_ptr<MessageBoxPrompt> m_ownPrompt;
    std::unique_ptr<Till> m_till;
    std::unique_ptr<ReceiptListModel> m_list;
    std::unique_ptr<GlobalHotKeys> m_systemKeys;
    std::unique_ptr<TForm1> m_window;
};
