/*
 * Runs the "Nastavení pro EET" dialog: the service address, tax identity, timeout and certificate.
 * Each control writes its column of the settings row into one SettingsEdit as a pending edit,
 * while m_loading keeps load's own filling out. The address drives the rest: each change, whether
 * typed, picked or made by the test-mode box, is recorded and passed to followUrl. followUrl
 * resets the test-mode box, the interface line and the identity captions, and inspects the
 * certificate again. inspectCertificate reads pending values, not the controls, and returns
 * warnings that chooseCertificate and save show. save checks the row and the values, asks before
 * using a non-test address, and then stores.
 */
#include "settings/ui/eetsettingsdialog.h"
#include "settings/ui/dialogload.h"

#include "base/error.h"
#include "db/columns.h"
#include "settings/eetsettings.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The flags ask for a title bar without the usual window buttons. A prompt or certificate
// inspector passed as null is replaced by the dialog's own instance, held in an m_own* pointer.
TForm2::TForm2(QSqlDatabase db, const Clock& clock, Prompt* prompt, CertificateInspector* inspector,
               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_edit(db), m_clock(clock)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Nastavení pro EET"));
    setModal(true);
    if (prompt) {
        m_prompt = prompt;
    } else {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this);
        m_prompt = m_ownPrompt.get();
    }
    if (inspector) {
        m_inspector = inspector;
    } else {
        m_ownInspector = makeCertificateInspector();
        m_inspector = m_ownInspector.get();
    }

    m_url = new QComboBox(this);
    m_url->setObjectName(QStringLiteral("ComboUrl"));
    m_url->setEditable(true);
    // NoInsert keeps typed addresses out of the list, so the four known addresses stay at indexes
    // 0–3 that the tooltips below are set by.
    m_url->setInsertPolicy(QComboBox::NoInsert);
    // Free entry stays what was typed: no inline completion to one of the offered addresses.
    m_url->setCompleter(nullptr);
    m_url->setMinimumWidth(420);
    m_url->addItems(
        {eetif::v4ProductionUrl, eetif::v4PlaygroundUrl, eetif::v3ProductionUrl, eetif::v3PlaygroundUrl});
    m_url->setItemData(0, QStringLiteral("EET 2.0 – produkční prostředí"), Qt::ToolTipRole);
    m_url->setItemData(1, QStringLiteral("EET 2.0 – testovací prostředí (playground)"), Qt::ToolTipRole);
    m_url->setItemData(2, QStringLiteral("Původní EET – produkční prostředí"), Qt::ToolTipRole);
    m_url->setItemData(3, QStringLiteral("Původní EET – testovací prostředí (playground)"), Qt::ToolTipRole);
    m_interface = new QLabel(this);
    m_interface->setObjectName(QStringLiteral("LabelRozhrani"));
    m_testMode = new QCheckBox(QStringLiteral("Režim testování"), this);
    m_testMode->setObjectName(QStringLiteral("CheckTestovani"));
    m_dic = new QLineEdit(this);
    m_dic->setObjectName(QStringLiteral("EditDic"));
    m_dicLabel = new QLabel(this);
    m_dicLabel->setObjectName(QStringLiteral("LabelDic"));
    m_unit = new QLineEdit(this);
    m_unit->setObjectName(QStringLiteral("EditIdProvoz"));
    m_unitLabel = new QLabel(this);
    m_unitLabel->setObjectName(QStringLiteral("LabelIdProvoz"));
    m_timeout = new QLineEdit(this);
    m_timeout->setObjectName(QStringLiteral("EditTimeout"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditCertHeslo"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("EditCertSoubor"));
    m_file->setMinimumWidth(320);
    auto* browse = makeButton(this, QStringLiteral("ButtonCertSoubor"), QStringLiteral("..."));
    browse->setFixedWidth(30);
    m_certSummary = new QLabel(this);
    m_certSummary->setObjectName(QStringLiteral("LabelCert"));
    m_certSummary->setWordWrap(true);
    m_verification = new QCheckBox(QStringLiteral("Režim ověření"), this);
    m_verification->setObjectName(QStringLiteral("CheckOvereni"));

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Adresa služby"), this), row, 0);
    grid->addWidget(m_url, row++, 1);
    grid->addWidget(m_interface, row++, 1);
    grid->addWidget(m_testMode, row++, 1);
    grid->addWidget(m_dicLabel, row, 0);
    grid->addWidget(m_dic, row++, 1);
    grid->addWidget(m_unitLabel, row, 0);
    grid->addWidget(m_unit, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout"), this), row, 0);
    grid->addWidget(m_timeout, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cert.heslo"), this), row, 0);
    grid->addWidget(m_password, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cert.soubor"), this), row, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    grid->addLayout(fileRow, row++, 1);
    grid->addWidget(m_certSummary, row++, 1);
    grid->addWidget(m_verification, row++, 1);

    auto* save = makeButton(this, QStringLiteral("ButtonUlozit"), QStringLiteral("uložit"));
    save->setDefault(true);
    auto* cancel = makeButton(this, QStringLiteral("ButtonStorno"), QStringLiteral("storno"));
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(save);
    bar->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(bar);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The address as typed or picked; the box switches between the playground and production
    // address of the interface the current address names.
    connect(m_url, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        // load's setEditText also fires currentTextChanged, hence the guard; any later change is
        // recorded and then followUrl updates everything that depends on the address.
        if (m_loading)
            return;
        m_edit.set(QStringLiteral("url"), t);
        followUrl();
    });
    connect(m_testMode, &QCheckBox::clicked, this, [this](bool on) {
        // The interface comes from the pending address; setEditText then fires currentTextChanged,
        // which records the new address, and followUrl sets the box again from that address.
        const int iface = currentInterface();
        m_url->setEditText(on ? eetif::playgroundUrl(iface) : eetif::productionUrl(iface));
    });
    connect(m_verification, &QCheckBox::clicked, this, [this](bool on) {
        m_edit.set(QStringLiteral("overeni"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(m_verification, &QCheckBox::clicked, this,
            [this](bool on) { m_edit.set(col::overeni, on ? QStringLiteral("1") : QStringLiteral("0")); });
    // textChanged also fires for load's setText, so only changes made after m_loading is cleared
    // become edits; typing back the stored text drops the edit.
    auto bindEdit = [this](QLineEdit* e, const QString& column) {
        connect(e, &QLineEdit::textChanged, this, [this, column](const QString& t) {
            if (!m_loading)
                m_edit.set(column, t);
        });
    };
    bindEdit(m_dic, QStringLiteral("dic"));
    bindEdit(m_unit, QStringLiteral("idprovoz"));
    bindEdit(m_timeout, QStringLiteral("timeout"));
    bindEdit(m_password, QStringLiteral("certheslo"));
    bindEdit(m_file, QStringLiteral("certsoubor"));
    // Leaving the password or tax ID edit inspects the certificate again, since both feed the
    // summary; the warnings it returns are not shown here.
    connect(m_password, &QLineEdit::editingFinished, this, [this] { inspectCertificate(); });
    connect(m_dic, &QLineEdit::editingFinished, this, [this] { inspectCertificate(); });
    connect(browse, &QPushButton::clicked, this, &TForm2::chooseCertificate);
    connect(save, &QPushButton::clicked, this, &TForm2::save);
    connect(cancel, &QPushButton::clicked, this, &TForm2::reject);
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        load();
}

void TForm2::load()
{
    m_loading = true;
    if (!loadSettingsOrClose(*this, m_edit, *m_prompt)) {
        m_loading = false;
        return;
    }
    // The stored address is shown as it is, whatever it holds, and stays untouched until
    // the operator changes it.
    m_url->setCurrentIndex(-1);
    m_url->setEditText(m_edit.text(QStringLiteral("url")));
    m_dic->setText(m_edit.text(QStringLiteral("dic")));
    m_unit->setText(m_edit.text(QStringLiteral("idprovoz")));
    // setChecked emits no clicked, so filling the box creates no edit; any stored value other than
    // "1" shows unchecked.
    m_verification->setChecked(m_edit.text(QStringLiteral("overeni")) == QLatin1String("1"));
    m_timeout->setText(m_edit.text(QStringLiteral("timeout")));
    m_password->setText(m_edit.text(QStringLiteral("certheslo")));
    m_file->setText(m_edit.text(QStringLiteral("certsoubor")));
    m_loading = false;
    // followUrl runs after m_loading is cleared but records nothing; it only brings the captions,
    // the test-mode box and the certificate summary in line with the loaded address.
    followUrl();
}

int TForm2::currentInterface() const
{
    // Takes the pending address when there is one, so captions and checks follow what a save would
    // store.
    return eetif::interfaceForUrl(m_edit.text(QStringLiteral("url")));
}

void TForm2::followUrl()
{
    const QString url = m_edit.text(QStringLiteral("url"));
    const int iface = eetif::interfaceForUrl(url);
    // setChecked does not emit clicked, so this does not rewrite the address.
    m_testMode->setChecked(eetif::isTestUrl(url));
    m_interface->setText(settings::interfaceDescription(url));
    m_dicLabel->setText(settings::taxIdLabel(iface));
    m_unitLabel->setText(settings::unitLabel(iface));
    inspectCertificate();
}

void TForm2::toggleTestModeLock()
{
    // Flips the address box and the test-mode box together, taking the test-mode box's current
    // state as the one to invert.
    const bool on = !m_testMode->isEnabled();
    m_testMode->setEnabled(on);
    m_url->setEnabled(on);
}

QStringList TForm2::inspectCertificate()
{
    const QString path = m_edit.text(col::certsoubor);
    // A blank or whitespace-only path clears the summary and yields no warnings, without calling
    // the inspector.
    if (path.trimmed().isEmpty()) {
        m_certSummary->clear();
        return {};
    }
    // Path and password come from the pending edits, so the summary describes the file a save
    // would store.
    const CertificateSummary s = m_inspector->inspect(path, m_edit.text(col::certheslo));
    const QDateTime now = m_clock.now();
    const int iface = currentInterface();
    m_certSummary->setText(settings::certificateDescription(s, now, iface));
    QStringList warnings = settings::certificateWarnings(s, now, m_edit.text(QStringLiteral("dic")), iface);
    // The address check adds its message after the certificate warnings.
    const QString mismatch = settings::environmentMismatch(s, m_edit.text(QStringLiteral("url")));
    if (!mismatch.isEmpty())
        warnings << mismatch;
    return warnings;
}

void TForm2::chooseCertificate()
{
    QFileDialog dialog(this, QStringLiteral("Certifik.soubor "));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);
    const QFileInfo current(m_file->text());
    // A relative path resolves against the working directory; the file dialog starts in that
    // folder only when the folder exists.
    if (!m_file->text().isEmpty() && current.absoluteDir().exists())
        dialog.setDirectory(current.absoluteDir());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // Only an existing regular file is taken; setText then fires textChanged, which records
    // certsoubor as a pending edit.
    if (!chosen.isFile())
        return;
    m_file->setText(chosen.absoluteFilePath());
    const QStringList warnings = inspectCertificate();
    if (!warnings.isEmpty())
        m_prompt->show(warnings.join(QStringLiteral("\n")), PromptIcon::Warning, {QStringLiteral("OK")});
}

void TForm2::save()
{
    try {
        // A missing row is refused before any other check.
        if (!m_edit.exists()) {
            m_prompt->message(
                QStringLiteral("Tabulka eet_nast nemá řádek nastavení, nastavení nelze uložit."));
            return;
        }
        // The column check runs only after the identity passes, so the operator sees one refusal
        // at a time.
        QString refusal = settings::identityRefusal(m_edit);
        if (refusal.isEmpty())
            refusal = m_edit.check();
        if (!refusal.isEmpty()) {
            m_prompt->message(refusal);
            return;
        }
        const QStringList warnings = inspectCertificate();
        // Once acknowledged, certificate warnings do not stop the save.
        if (!warnings.isEmpty())
            m_prompt->show(warnings.join(QStringLiteral("\n")), PromptIcon::Warning, {QStringLiteral("OK")});
        if (!eetif::isTestUrl(m_edit.text(QStringLiteral("url")))) {
            // Any non-test address needs confirmation; only answer 1 goes on, and any other answer
            // leaves the dialog open with the edits pending.
            const int answer = m_prompt->show(settings::productionQuestion(m_verification->isChecked()),
                                              PromptIcon::Information,
                                              {QStringLiteral("pokračovat"), QStringLiteral("storno")});
            if (answer != 1)
                return;
        }
        // Runs on the same edit just before store, so whatever it leaves pending is written in the
        // same transaction.
        settings::keepInterface3Copy(m_edit);
        m_edit.store();
    } catch (const VornixError& err) {
        // When the store is refused, the edits stay pending and the dialog stays open for another
        // try.
        std::fprintf(stderr, "vornix: %s\n", err.what());
        m_prompt->message(err.text());
        return;
    }
    QDialog::accept();
}

void TForm2::reject()
{
    // Escape also lands here through QDialog, so every close without "uložit" drops what was
    // typed.
    m_edit.discard();
    QDialog::reject();
}
