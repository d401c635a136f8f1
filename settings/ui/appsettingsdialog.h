#pragma once

#include "base/prompt.h"
#include "settings/settingsedit.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Nastavení pro aplikaci": the trader's data and the options of receipt entry and
// printing, edited in the settings row. Created once and reused; each showing reads the
// row afresh and every close without "uložit" drops what was typed.
//
// Object names: edits EditUzivatel, EditUcel, EditDic, EditIdProvoz, EditIdKasa, EditDph1..3,
// EditDphz; check boxes CheckRozpis, CheckOdDo, CheckPlatceDph, CheckJednRezim,
// CheckUctenkova; labels LabelSazby, LabelObvykla, LabelPocetTisku; spin edit
// SpinPocetTisku; edit EditEditor (the external editor of the header and footer texts, kept in
// the program INI file; empty for the built-in one); buttons ButtonUlozit "uložit",
// ButtonStorno "storno".
// The stored EET address decides the captions LabelDic and LabelIdProvoz ("EIČ" and "Číslo
// evidenční jednotky" under EET 2.0) and their checks; under EET 2.0 "Zjednodušený režim" is
// disabled and the note LabelJednRezim says that it is not used.
class TForm3 : public QDialog
{
    Q_OBJECT
  public:
    // prompt: the dialog's message box; when null the dialog makes its own.
    TForm3(QSqlDatabase db, Prompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TForm3() override;

  public slots:
    void save();
    void reject() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void load();
    void applyCopiesRule();
    void applyVatGroupRule();
    void applyInterfaceRule();
    QLineEdit* bindEdit(const QString& name, const QString& column);
    QCheckBox* bindFlag(const QString& name, const QString& caption, const QString& column);

    SettingsEdit m_edit;
    std::unique_ptr<Prompt> m_ownPrompt;
    Prompt* m_prompt;
    bool m_loading = false;

    QList<QPair<QLineEdit*, QString>> m_edits;
    QList<QPair<QCheckBox*, QString>> m_flags;
    QCheckBox* m_platce = nullptr;
    QCheckBox* m_jedn = nullptr;
    QCheckBox* m_uctenkova = nullptr;
    QLabel* m_ratesLabel = nullptr;
    QLabel* m_usualLabel = nullptr;
    QLabel* m_copiesLabel = nullptr;
    QLabel* m_dicLabel = nullptr;
    QLabel* m_unitLabel = nullptr;
    QLabel* m_jednNote = nullptr;
    QLineEdit* m_rates[4] = {};
    QSpinBox* m_resend = nullptr; // minutes between background resends
    QSpinBox* m_copies = nullptr;
    QLineEdit* m_editor = nullptr;
};
