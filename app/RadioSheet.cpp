// The "Radio" page: the radio setup's controls and their handlers.
#include "MainForm.h"

#include "Controls.h"
#include "ErrorDlg.h"
#include "RadioSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using Look::Named;

namespace {

// A label and its control on one row; the label names the control for screen readers.
template <typename W>
W* Row(QWidget* parent, const QString& caption, W* control, int y, int labelWidth = 56) {
    // The label is a child of parent, and as the control's buddy it hands the keyboard focus on to
    // the control.
    auto* label = new QLabel(caption, parent);
    // Three pixels below y puts the 20-pixel label level with the middle of a control 24 pixels
    // high. With the default width it ends at x = 66, just short of the controls at x = 68.
    label->setGeometry(10, y + 3, labelWidth, 20);
    label->setBuddy(control);
    // The control arrives without a parent, so this is what puts it inside the group box and gives
    // the box ownership of it. Its position is not set here: y places only the label, and the
    // caller must call setGeometry on the control afterwards.
    control->setParent(parent);
    return control;
}

} // namespace

// The sheet is returned without a parent, for the caller to place. Everything built on it belongs
// to it through the group boxes and goes when it goes.
QWidget* TfmMain::BuildRadioSheet() {
    auto* sheet = new QWidget;
    gbRadioOptions = Named(new QGroupBox(QStringLiteral("Radio Options Configuration"), sheet),
                           "gbRadioOptions", "Radio Options Configuration");
    gbRadioOptions->setGeometry(4, 4, 482, 284);

    auto* setup = Named(new QGroupBox(QStringLiteral("Radio Setup"), gbRadioOptions), "GroupBox4",
                        "Radio Setup");
    setup->setGeometry(10, 22, 226, 186);
    cbRadioNumber = Row(setup, QStringLiteral("Number"),
                        Named(new QComboBox, "cbRadioNumber", "Radio number"), 26);
    cbRadioNumber->addItems(Pages::RadioNumberNames());
    cbRadioNumber->setCurrentIndex(0);
    cbRadioNumber->setGeometry(68, 26, 136, 24);
    // Connected only after the list is filled and set to its first entry. Both steps can emit
    // currentIndexChanged, and the handler writes names onto the relay panels, which another page
    // builds.
    connect(cbRadioNumber, &QComboBox::currentIndexChanged, this,
            [this] { cbRadioNumberChange(); });
    // No entries are added here, unlike the other lists of this page. An empty QComboBox has the
    // current index -1, and that is what a save or a decode would be given until the list is
    // filled.
    cbRadioType =
        Row(setup, QStringLiteral("Type"), Named(new QComboBox, "cbRadioType", "Radio type"), 64);
    cbRadioType->setGeometry(68, 64, 136, 24);
    edCIV =
        Row(setup, QStringLiteral("CI-V"), Named(new QLineEdit, "edCIV", "Icom CI-V address"), 102);
    edCIV->setGeometry(68, 102, 44, 24);
    edCIV->setAlignment(Qt::AlignCenter);
    edCIV->setAccessibleDescription(
        QStringLiteral("Two hexadecimal digits. Enter FF for auto-detect"));
    // textEdited comes only from the user's own editing, not from setText. The setText below
    // therefore does not call this handler again, and text set by the program is left as it is.
    connect(edCIV, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typed letters become capitals, as the device writes them.
        const int cursor = edCIV->cursorPosition();
        // setText moves the cursor to the end, so its place is taken before and put back after.
        // With "a" typed in front of "4", the text becomes "A4" and the cursor stays at 1 instead
        // of jumping to 2.
        edCIV->setText(text.toUpper());
        edCIV->setCursorPosition(cursor);
    });
    auto* civHint = new QLabel(QStringLiteral("Enter FF for\nAuto-detect"), setup);
    civHint->setGeometry(118, 98, 96, 32);
    cbBaudRate = Row(setup, QStringLiteral("Baud"),
                     Named(new QComboBox, "cbBaudRate", "Radio baud rate"), 140);
    cbBaudRate->addItems(Pages::BaudRateNames());
    cbBaudRate->setCurrentIndex(0);
    cbBaudRate->setGeometry(68, 140, 136, 24);

    auto* options =
        Named(new QGroupBox(QStringLiteral("Options"), gbRadioOptions), "GroupBox3", "Options");
    options->setGeometry(246, 22, 226, 186);
    cbPolling = Named(new QCheckBox(QStringLiteral("Radio Polling"), options), "cbPolling",
                      "Radio Polling");
    cbPolling->setGeometry(12, 24, 190, 22);
    cbTimeout = Named(new QCheckBox(QStringLiteral("Radio Timeout"), options), "cbTimeout",
                      "Radio Timeout");
    cbTimeout->setGeometry(12, 50, 190, 22);
    cbAutoBandChange = Named(new QCheckBox(QStringLiteral("Auto on Band Change"), options),
                             "cbAutoBandChange", "Auto on Band Change");
    cbAutoBandChange->setGeometry(12, 76, 190, 22);
    auto* auxLabel = new QLabel(QStringLiteral("Aux RS-232 Output"), options);
    auxLabel->setGeometry(12, 108, 190, 20);
    cbAuxRS232 = Named(new QComboBox(options), "cbAuxRS232", "Aux RS-232 Output");
    cbAuxRS232->addItems(Pages::AuxRS232Names());
    cbAuxRS232->setCurrentIndex(0);
    cbAuxRS232->setGeometry(12, 130, 150, 24);
    auxLabel->setBuddy(cbAuxRS232);

    btnRadioDefaults = Named(new QPushButton(QStringLiteral("Set to Defaults"), gbRadioOptions),
                             "btnRadioDefaults", "Set radio setup to defaults");
    btnRadioDefaults->setGeometry(10, 232, 140, 30);
    btnRadioSave = Named(new QPushButton(QStringLiteral("Save"), gbRadioOptions), "btnRadioSave",
                         "Save radio setup");
    btnRadioSave->setGeometry(171, 232, 140, 30);
    btnLoadRadio = Named(new QPushButton(QStringLiteral("Load"), gbRadioOptions), "btnLoadRadio",
                         "Load radio setup");
    btnLoadRadio->setGeometry(332, 232, 140, 30);
    connect(btnRadioDefaults, &QPushButton::clicked, this, &TfmMain::btnRadioDefaultsClick);
    connect(btnRadioSave, &QPushButton::clicked, this, &TfmMain::btnRadioSaveClick);
    connect(btnLoadRadio, &QPushButton::clicked, this, &TfmMain::btnRadioLoadClick);
    return sheet;
}

// Only the CI-V field is emptied. The other controls keep their values until ParseRadioConfig
// shows a valid reply.
void TfmMain::btnRadioLoadClick() {
    edCIV->clear();
    SendRequest(RadioSetup::LoadRequest());
}

void TfmMain::btnRadioSaveClick() {
    RadioSetup::TRadioControls controls;
    // List positions are handed over, not texts, and they count from 0: the first radio is 0 here,
    // while the relay names' sections count it as 1.
    controls.RadioNumber = cbRadioNumber->currentIndex();
    controls.RadioType = cbRadioType->currentIndex();
    controls.BaudRate = cbBaudRate->currentIndex();
    controls.CIV = edCIV->text();
    controls.Polling = cbPolling->isChecked();
    controls.Timeout = cbTimeout->isChecked();
    controls.AutoBandChange = cbAutoBandChange->isChecked();
    controls.AuxRS232 = cbAuxRS232->currentIndex();
    const RadioSetup::TRadioSave save = RadioSetup::BuildSave(controls);
    // Anything but eoSend means there is no request to send. The error is shown and the controls
    // stay as the user left them, ready to be corrected.
    if (save.Result.Outcome != Pages::eoSend) {
        fmError->Execute(save.Result.Error);
        return;
    }
    // The send comes first in the condition, so the field becomes "00" only when the request went
    // out and BuildSave asked for it. After a failed send the typed address is still there.
    if (SendRequest(save.Result.Request) && save.ClearCiv)
        edCIV->setText(QStringLiteral("00"));
}

void TfmMain::btnRadioDefaultsClick() {
    AskAndSendDefaults(Pages::dgRadio);
}

// Relay names are kept per radio, so another number means other names on the Relays page. They
// come from the settings file, and nothing is sent to the device.
void TfmMain::cbRadioNumberChange() {
    LoadRelayNames();
}

void TfmMain::ParseRadioConfig(const TNetPacket& packet) {
    // The type now selected goes into the decoding along with the packet, so this must run before
    // the list is changed below.
    const RadioSetup::TRadioReply reply =
        RadioSetup::DecodeConfig(packet, cbRadioType->currentIndex());
    if (!reply.Valid)
        return;
    // A negative index means the reply gives no entry to select, so the list is left alone;
    // setCurrentIndex(-1) would blank it. With entry 3 selected and -1 in the reply, entry 3
    // stays. The baud rate and the auxiliary output follow the same rule.
    if (reply.RadioType >= 0)
        cbRadioType->setCurrentIndex(reply.RadioType);
    if (reply.BaudRate >= 0)
        cbBaudRate->setCurrentIndex(reply.BaudRate);
    edCIV->setText(reply.Civ);
    cbPolling->setChecked(reply.Polling);
    cbTimeout->setChecked(reply.Timeout);
    cbAutoBandChange->setChecked(reply.AutoBandChange);
    if (reply.AuxRS232 >= 0)
        cbAuxRS232->setCurrentIndex(reply.AuxRS232);
    AppendLog(reply.Log);
}
