#pragma once

#include "base/clock.h"
#include "base/prompt.h"
#include "settings/certificatecheck.h"
#include "settings/settingsedit.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;

// "Nastavení pro EET": service address, the taxpayer's identity for EET, time-out, certificate
// and verification mode in the settings row. The address chooses the interface: under EET 2.0
// the identity fields read "EIČ" and "Číslo evidenční jednotky" and are checked by its rules.
// "Režim testování" shows whether sales sent to the address are only tested (a playground or
// the local test service); clicking it switches between the playground and production address
// of the same interface. Created once and reused; each showing reads the row afresh and every
// close without "uložit" drops what was typed. The application hot key toggles whether the
// address and "Režim testování" can be changed, for the rest of the run.
//
// Object names: address ComboUrl (editable, offers the four official addresses) and its
// description LabelRozhrani; check boxes CheckTestovani "Režim testování", CheckOvereni "Režim
// ověření"; identity EditDic with LabelDic, EditIdProvoz with LabelIdProvoz; edits EditTimeout,
// EditCertHeslo, EditCertSoubor; button ButtonCertSoubor "..." and its file dialog OpenDialog1;
// certificate summary LabelCert; buttons ButtonUlozit "uložit", ButtonStorno "storno".
class TForm2 : public QDialog
{
    Q_OBJECT
  public:
    // prompt: the dialog's message box (made here when null); inspector: what tells the
    // certificate's DIČ and validity (the EET client component's when null).
    TForm2(QSqlDatabase db, const Clock& clock, Prompt* prompt = nullptr,
           CertificateInspector* inspector = nullptr, QWidget* parent = nullptr);
    ~TForm2() override;

    // The application hot key while this dialog is on screen.
    void toggleTestModeLock();

  public slots:
    void chooseCertificate();
    void save();
    void reject() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void load();
    // Labels, test-mode box and description after the address changed.
    void followUrl();
    int currentInterface() const;
    // Updates the summary line; returns the warnings for the current file and password.
    QStringList inspectCertificate();

    SettingsEdit m_edit;
    const Clock& m_clock;
    std::unique_ptr<Prompt> m_ownPrompt;
    Prompt* m_prompt;
    std::unique_ptr<CertificateInspector> m_ownInspector;
    CertificateInspector* m_inspector;
    bool m_loading = false;

    QComboBox* m_url = nullptr;
    QLabel* m_interface = nullptr;
    QLabel* m_dicLabel = nullptr;
    QLabel* m_unitLabel = nullptr;
    QLineEdit* m_dic = nullptr;
    QLineEdit* m_unit = nullptr;
    QCheckBox* m_testMode = nullptr;
    QCheckBox* m_verification = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_file = nullptr;
    QLabel* m_certSummary = nullptr;
};
