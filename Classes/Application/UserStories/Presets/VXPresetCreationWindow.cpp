/*
 * Runs a name prompt that stays open until the caller approves the name. executeForWindow builds
 * and fills the sheet and attaches it to the owner window; from then on the text field and the
 * check box update the state through their signals. OK passes the trimmed name and the option to
 * the callback, whose answer decides between closing and showing the error. Cancel closes without
 * calling it. An ended sheet deletes itself after a short delay, so the returned pointer must not
 * be kept beyond that.
 */
#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Classes/Common/VXPlatformAdditions.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

namespace {

// The sheet outlives its end by this long, so that late clicks and the closing find it.
constexpr int kReleaseDelayMs = 500;

}  // namespace

VXPresetCreationWindow::VXPresetCreationWindow(QWidget* owner) : QDialog(owner), ownerWindow_(owner) {
    setObjectName("VXPresetCreationWindow");
    auto* layout = new QVBoxLayout(this);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName("titleLabel");
    nameTextField_ = new QLineEdit(this);
    nameTextField_->setObjectName("nameTextField");
    nameTextField_->setMinimumWidth(260);
    errorLabel_ = new QLabel(vxLocalizedQString("This name is already taken"), this);
    errorLabel_->setObjectName("errorLabel");
    errorLabel_->setStyleSheet("color: #d04040;");
    errorLabel_->hide();
    optionsView_ = new QWidget(this);
    auto* options = new QHBoxLayout(optionsView_);
    options->setContentsMargins(0, 0, 0, 0);
    saveDCPButton_ = new QCheckBox(vxLocalizedQString("Save camera profile with the preset"), optionsView_);
    saveDCPButton_->setObjectName("saveDCPButton");
    options->addWidget(saveDCPButton_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(vxLocalizedQString("Cancel"), this);
    cancelButton_->setObjectName("cancelButton");
    okButton_ = new QPushButton(this);
    okButton_->setObjectName("okButton");
    okButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    layout->addWidget(titleLabel_);
    layout->addWidget(nameTextField_);
    layout->addWidget(errorLabel_);
    layout->addWidget(optionsView_);
    layout->addLayout(buttons);

    connect(nameTextField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { okButton_->setEnabled(!text.isEmpty()); });
    // Ticking gives 1 and unticking gives 2; 0 is never written here, so it can only come from the
    // caller.
    connect(saveDCPButton_, &QCheckBox::toggled, this, [this](bool on) { option_ = on ? 1 : 2; });
    connect(okButton_, &QPushButton::clicked, this, &VXPresetCreationWindow::okAction);
    connect(cancelButton_, &QPushButton::clicked, this, &VXPresetCreationWindow::cancelAction);
}

VXPresetCreationWindow* VXPresetCreationWindow::executeForWindow(QWidget* window, const std::string& title,
                                                                 const std::string& text, const std::string& okButtonTitle,
                                                                 uint64_t option, Callback callback) {
    auto* sheet = new VXPresetCreationWindow(window);
    sheet->callback_ = std::move(callback);
    sheet->option_ = option;
    sheet->titleLabel_->setText(QString::fromStdString(title));
    sheet->nameTextField_->setText(QString::fromStdString(text));
    sheet->nameTextField_->selectAll();
    sheet->okButton_->setText(QString::fromStdString(okButtonTitle));
    // Needed besides the textChanged handler: putting an empty text into the empty field changes
    // nothing, so no signal would disable the button.
    sheet->okButton_->setEnabled(!text.empty());
    sheet->optionsView_->setVisible(option != 0);
    sheet->saveDCPButton_->setChecked(option == 1);
    // Ticking the box above runs the toggled handler, which writes option_, so the caller's value
    // is set again last.
    sheet->option_ = option;
    VXWindowAdditions::beginSheet(window, sheet, true, [sheet](int) {
        // With the sheet as context the timer ends with it, should the owner window delete it
        // first.
        QTimer::singleShot(kReleaseDelayMs, sheet, [sheet] { sheet->deleteLater(); });
    });
    sheet->nameTextField_->setFocus();
    return sheet;
}

void VXPresetCreationWindow::okAction() {
    const std::string name = nameTextField_->text().trimmed().toStdString();
    // Without a callback any name is accepted. After a refusal the whole name is selected, so
    // typing replaces it.
    const bool accepted = !callback_ || callback_(false, name, option_);
    if (accepted) {
        accept();
        return;
    }
    errorLabel_->show();
    nameTextField_->setFocus();
    nameTextField_->selectAll();
}

void VXPresetCreationWindow::cancelAction() { reject(); }
