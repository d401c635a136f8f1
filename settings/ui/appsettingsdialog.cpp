/*
 * Builds the "Nastavení pro aplikaci" dialog, where every line edit and check box edits one column
 * of the settings row through one SettingsEdit. bindEdit and bindFlag tie a control to its column
 * and list the pair, so that load can fill each bound control and each change the operator makes
 * becomes a pending edit; m_loading keeps the filling itself from being recorded. The copy count,
 * the external editor and the resend interval are not bound to columns: load sets them, and save
 * hands them over separately. The apply*Rule methods enable or relabel controls from the check
 * boxes and the stored address.
 */
#include "settings/ui/appsettingsdialog.h"
#include "settings/ui/dialogload.h"

#include "base/error.h"
#include "db/columns.h"
#include "settings/appsettings.h"
#include "settings/eetsettings.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

// A null prompt is replaced by the dialog's own MessageBoxPrompt, owned by m_ownPrompt so it lives
// as long as the dialog, and m_prompt points at whichever one is in use.
TForm3::TForm3(QSqlDatabase db, Prompt* prompt, QWidget* parent) : QDialog(parent), m_edit(std::move(db))
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Nastavení pro aplikaci"));
    setModal(true);
    if (prompt) {
        m_prompt = prompt;
    } else {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this);
        m_prompt = m_ownPrompt.get();
    }

    auto* grid = new QGridLayout;
    int row = 0;
    int labels = 0;
    // Numbers the captions LabelNastaveni1, 2, … in the order of the calls; captions that the
    // rules change are handed back through labelOut and renamed afterwards.
    auto addRow = [&](const QString& caption, QWidget* field, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QStringLiteral("LabelNastaveni%1").arg(++labels));
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
        if (labelOut)
            *labelOut = l;
    };

    addRow(QStringLiteral("Označení uživatele"),
           bindEdit(QStringLiteral("EditUzivatel"), QStringLiteral("uzivatel")));
    addRow(QStringLiteral("Obvyklý účel platby"),
           bindEdit(QStringLiteral("EditUcel"), QStringLiteral("ucel")));
    addRow(QStringLiteral("DIČ"), bindEdit(QStringLiteral("EditDic"), QStringLiteral("dic")), &m_dicLabel);
    m_dicLabel->setObjectName(QStringLiteral("LabelDic"));
    addRow(QStringLiteral("ID provozovny"),
           bindEdit(QStringLiteral("EditIdProvoz"), QStringLiteral("idprovoz")), &m_unitLabel);
    m_unitLabel->setObjectName(QStringLiteral("LabelIdProvoz"));
    addRow(QStringLiteral("ID kasy"), bindEdit(QStringLiteral("EditIdKasa"), QStringLiteral("idkasa")));

    // Check boxes carry their own captions; the label column stays empty for them.
    auto addFlag = [&](QCheckBox* box) {
        grid->addWidget(box, row, 1);
        ++row;
    };
    addFlag(bindFlag(QStringLiteral("CheckRozpis"), QStringLiteral("Položkový rozpis"), col::rozpis));
    addFlag(bindFlag(QStringLiteral("CheckOdDo"), QStringLiteral("Ubytování od do"), col::od_do));
    m_platce = bindFlag(QStringLiteral("CheckPlatceDph"), QStringLiteral("Plátce DPH"), col::platce_dph);
    addFlag(m_platce);

    auto* rates = new QWidget(this);
    auto* ratesRow = new QHBoxLayout(rates);
    ratesRow->setContentsMargins(0, 0, 0, 0);
    // The first three rate edits share the "Sazby DPH" row, and the fourth, the usual rate, gets
    // its own row; m_rates holds all four so that applyVatGroupRule can switch them together.
    const QString rateColumns[3] = {col::dph1, col::dph2, col::dph3};
    for (int i = 0; i < 3; ++i) {
        m_rates[i] = bindEdit(QStringLiteral("EditDph%1").arg(1 + i), rateColumns[i]);
        m_rates[i]->setFixedWidth(40);
        ratesRow->addWidget(m_rates[i]);
    }
    ratesRow->addStretch();
    addRow(QStringLiteral("Sazby DPH"), rates, &m_ratesLabel);
    m_ratesLabel->setObjectName(QStringLiteral("LabelSazby"));
    m_rates[3] = bindEdit(QStringLiteral("EditDphz"), col::dphz);
    m_rates[3]->setFixedWidth(40);
    auto* usual = new QWidget(this);
    auto* usualRow = new QHBoxLayout(usual);
    usualRow->setContentsMargins(0, 0, 0, 0);
    usualRow->addWidget(m_rates[3]);
    usualRow->addStretch();
    addRow(QStringLiteral("Obvyklá"), usual, &m_usualLabel);
    m_usualLabel->setObjectName(QStringLiteral("LabelObvykla"));

    m_jedn = bindFlag(QStringLiteral("CheckJednRezim"), QStringLiteral("Zjednodušený režim"),
                      QStringLiteral("jedn_rezim"));
    m_jednNote =
        new QLabel(QStringLiteral("EET 2.0 zjednodušený režim nezná, nastavení se nepoužívá."), this);
    m_jednNote->setObjectName(QStringLiteral("LabelJednRezim"));
    m_jednNote->setEnabled(false);
    auto* jednRow = new QHBoxLayout;
    jednRow->addWidget(m_jedn);
    jednRow->addWidget(m_jednNote);
    jednRow->addStretch();
    // The simplified-mode box and its note share one row in the field column; applyInterfaceRule
    // sets which of the two is usable on each load.
    grid->addLayout(jednRow, row++, 1);
    m_uctenkova = bindFlag(QStringLiteral("CheckUctenkova"), QStringLiteral("Účtenková tiskárna"),
                           QStringLiteral("uctenkova"));
    addFlag(m_uctenkova);

    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("SpinPocetTisku"));
    m_copies->setRange(1, 2);
    m_copies->setFixedWidth(50);
    addRow(QStringLiteral("Počet výtisků účtenky"), m_copies, &m_copiesLabel);
    m_copiesLabel->setObjectName(QStringLiteral("LabelPocetTisku"));

    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("EditEditor"));
    m_editor->setMinimumWidth(260);
    m_editor->setPlaceholderText(QStringLiteral("vestavěný editor"));
    m_editor->setToolTip(QStringLiteral("Příkaz programu, ve kterém se upravuje text záhlaví a zápatí "
                                        "účtenky (např. gedit). Prázdné pole: vestavěný editor."));
    addRow(QStringLiteral("Editor záhlaví a zápatí"), m_editor);
    m_resend = new QSpinBox(this);
    m_resend->setObjectName(QStringLiteral("SpinOpakovat"));
    m_resend->setRange(0, settings::maxResendMinutes);
    m_resend->setSuffix(QStringLiteral(" min"));
    m_resend->setFixedWidth(80);
    m_resend->setToolTip(QStringLiteral("Jak často pokladna sama znovu odesílá neodeslané účtenky na EET. "
                                        "0: jen při ukončení aplikace."));
    addRow(QStringLiteral("Opakovat odeslání na EET"), m_resend);

    // These fire only on clicks, not when load calls setChecked, which is why load applies the
    // rules itself afterwards.
    connect(m_platce, &QCheckBox::clicked, this, [this] { applyVatGroupRule(); });
    connect(m_uctenkova, &QCheckBox::clicked, this, [this] { applyCopiesRule(); });
    connect(m_jedn, &QCheckBox::clicked, this, [this] { applyCopiesRule(); });

    auto* save = new QPushButton(QStringLiteral("uložit"), this);
    save->setObjectName(QStringLiteral("ButtonUlozit"));
    save->setCursor(Qt::PointingHandCursor);
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("storno"), this);
    cancel->setObjectName(QStringLiteral("ButtonStorno"));
    cancel->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, &TForm3::save);
    connect(cancel, &QPushButton::clicked, this, &TForm3::reject);

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(save);
    bar->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(bar);
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

TForm3::~TForm3() = default;

QLineEdit* TForm3::bindEdit(const QString& name, const QString& column)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMinimumWidth(260);
    // textChanged also fires for setText, so the guard keeps load's filling out of the pending
    // edits; later keystrokes call set, and typing back the stored text drops the edit again.
    connect(e, &QLineEdit::textChanged, this, [this, column](const QString& t) {
        if (!m_loading)
            m_edit.set(column, t);
    });
    m_edits.append({e, column});
    return e;
}

QCheckBox* TForm3::bindFlag(const QString& name, const QString& caption, const QString& column)
{
    auto* b = new QCheckBox(caption, this);
    b->setObjectName(name);
    connect(b, &QCheckBox::clicked, this,
            [this, column](bool on) { m_edit.set(column, on ? QStringLiteral("A") : QStringLiteral("N")); });
    m_flags.append({b, column});
    return b;
}

void TForm3::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show that the program asks for reloads the row; a spontaneous show from the window
    // system, such as restoring the window, keeps what was typed.
    if (!e->spontaneous())
        load();
}

void TForm3::load()
{
    m_loading = true;
    // On a failed read, loadSettingsOrClose has already queued a reject; m_loading is reset here
    // so that it does not stay set.
    if (!loadSettingsOrClose(*this, m_edit, *m_prompt)) {
        m_loading = false;
        return;
    }
    for (const auto& [edit, column] : m_edits)
        edit->setText(m_edit.text(column));
    for (const auto& [box, column] : m_flags)
        box->setChecked(m_edit.text(column) == QLatin1String("A"));
    qint64 copies = 1;
    settings::parseWhole(m_edit.text(col::pocet_tisku), &copies);
    // The stored count is clamped to the spin box range: "5" shows 2 and "0" shows 1.
    m_copies->setValue(static_cast<int>(qBound(qint64(1), copies, qint64(2))));
    m_editor->setText(settings::externalEditor());
    m_resend->setValue(settings::resendMinutes());
    // The rules run after m_loading is cleared; applyCopiesRule may force the count to 1, which
    // creates no pending edit because the spin box is bound to no column.
    m_loading = false;
    applyCopiesRule();
    applyVatGroupRule();
    applyInterfaceRule();
}

void TForm3::applyInterfaceRule()
{
    // The dialog has no control for the address, so it is read from the row, pending edit first;
    // for interface 4 the simplified-mode box is disabled and the note is shown instead.
    const int iface = eetif::interfaceForUrl(m_edit.text(QStringLiteral("url")));
    m_dicLabel->setText(settings::taxIdLabel(iface));
    m_unitLabel->setText(settings::unitLabel(iface));
    m_jedn->setEnabled(iface != 4);
    m_jednNote->setVisible(iface == 4);
}

void TForm3::applyCopiesRule()
{
    const bool receiptPrinter = m_uctenkova->isChecked();
    m_copiesLabel->setEnabled(!receiptPrinter);
    m_copies->setEnabled(!receiptPrinter);
    if (receiptPrinter)
        m_copies->setValue(1);
}

void TForm3::applyVatGroupRule()
{
    // Disabling the rate edits keeps their text and any pending edits made in them.
    const bool payer = m_platce->isChecked();
    m_ratesLabel->setEnabled(payer);
    m_usualLabel->setEnabled(payer);
    for (QLineEdit* e : m_rates)
        e->setEnabled(payer);
}

void TForm3::save()
{
    try {
        // The copy count goes along separately because the spin box is not a column edit; a
        // non-empty result is a refusal, and it is shown while the dialog stays open with every
        // edit still pending.
        const QString refusal = settings::saveAppSettings(m_edit, m_copies->value());
        if (!refusal.isEmpty()) {
            m_prompt->message(refusal);
            return;
        }
        // The editor command and the resend interval are written only after the row was saved
        // without refusal or error.
        settings::setExternalEditor(m_editor->text());
        settings::setResendMinutes(m_resend->value());
    } catch (const VornixError& err) {
        std::fprintf(stderr, "vornix: %s\n", err.what());
        m_prompt->message(err.text());
        return;
    }
    QDialog::accept();
}

void TForm3::reject()
{
    // Escape and closing the window also come here, because QDialog routes both through reject, so
    // m_edit holds nothing pending after any close without "uložit".
    m_edit.discard();
    QDialog::reject();
}
