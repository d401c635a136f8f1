#pragma once

#include "base/prompt.h"

class QWidget;

// The main window's message box: caption "Vornix", centred on its parent, hand cursor on the
// buttons. Each showing sets its icon and buttons, so after a question it is back at rest.
class MessageBoxPrompt : public Prompt
{
  public:
    explicit MessageBoxPrompt(QWidget* parent) : m_parent(parent) {}
    int show(const QString& text, PromptIcon icon, const QStringList& buttons) override;
    // The window the box centres on, when it is built after the prompt.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

  private:
    QWidget* m_parent;
};
