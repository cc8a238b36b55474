/*
 * Builds the debug panel and moves values both ways between its controls and the view model.
 * loadView makes the controls once and ties each to an onChange method; that method calls the view
 * model, and the change comes back through reloadUI, which writes the model's values into the
 * controls. The controls are therefore a display of the model and not a second store. reloadUI
 * needs both a loaded view and a view model, and returns without touching the controls when either
 * is missing.
 */
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugViewController.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A field's text as a single-precision number; text that is not one reads as 0.
double fieldValue(const QLineEdit* field) {
    // A null field leaves ok false, so it ends as 0 by the same path as bad text. " 1.5 " is
    // trimmed and gives 1.5; "abc" and an empty field give 0.
    bool ok = false;
    const float v = field ? field->text().trimmed().toFloat(&ok) : 0.0f;
    return ok ? double(v) : 0.0;
}

void show(QCheckBox* box, bool on) {
    if (!box) return;
    // Setting the state from the model must not look like an edit, so the box sends no signals
    // until the blocker goes out of scope.
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

// Seven digits hide the noise of widening a float: 0.1 typed into a field comes back as
// 0.10000000149 and is shown as 0.1 again. setText does not emit editingFinished, so a refresh
// does not write back to the model.
void show(QLineEdit* field, double value) {
    // Single precision is what the fields pass back.
    if (field) field->setText(QString::number(value, 'g', 7));
}
}  // namespace

// The base class holds the view model; debugViewModel() casts it back to this type and gives null
// for another type.
void VXVelDebugViewController::setDebugViewModel(const std::shared_ptr<VXVelDebugViewModel>& model) {
    setViewModel(model);
}

// Every widget is a child of root, so Qt frees them with it and the QPointer members then read as
// null. Root is also the context of the connections below, which end when it is destroyed; the
// lambdas hold a bare this, so the controller has to outlive root.
void VXVelDebugViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXVelDebugViewController");
    auto* column = new QVBoxLayout(root);
    showDevelopButton_ = new QCheckBox("Show develop filters", root);
    fastRAWButton_ = new QCheckBox("Fast RAW opening", root);
    showFPSButton_ = new QCheckBox("Show FPS", root);
    enableLowResButton_ = new QCheckBox("Low-resolution preview", root);
    for (QCheckBox* box : {showDevelopButton_.data(), fastRAWButton_.data(), showFPSButton_.data(), enableLowResButton_.data()})
        column->addWidget(box);
    auto* form = new QFormLayout;
    retinaScale_ = new QLineEdit(root);
    nonRetinaScale_ = new QLineEdit(root);
    minSideLengthField_ = new QLineEdit(root);
    maxSideLength_ = new QLineEdit(root);
    form->addRow("Retina scale", retinaScale_);
    form->addRow("Non-retina scale", nonRetinaScale_);
    form->addRow("Min side length", minSideLengthField_);
    form->addRow("Max side length", maxSideLength_);
    column->addLayout(form);
    lcpStatusLabel_ = new QLabel(root);
    column->addWidget(lcpStatusLabel_);
    resetButton_ = new QPushButton("Reset to defaults", root);
    column->addWidget(resetButton_);

    // clicked comes from the user's click and not from setChecked, so a reload cannot flip a flag
    // a second time.
    QObject::connect(showDevelopButton_, &QCheckBox::clicked, root, [this] { onChangeShowDevelopFilters(); });
    QObject::connect(fastRAWButton_, &QCheckBox::clicked, root, [this] { onChangeFastRAWFlag(); });
    QObject::connect(showFPSButton_, &QCheckBox::clicked, root, [this] { onChangeShowFPSFlag(); });
    QObject::connect(enableLowResButton_, &QCheckBox::clicked, root, [this] { onEnableLowRes(); });
    // editingFinished waits for Return or the loss of focus, so a half-typed number such as "0."
    // is not sent at each key.
    QObject::connect(retinaScale_, &QLineEdit::editingFinished, root, [this] { onChangeRetinaScale(); });
    QObject::connect(nonRetinaScale_, &QLineEdit::editingFinished, root, [this] { onChangeNonRetinaScale(); });
    QObject::connect(minSideLengthField_, &QLineEdit::editingFinished, root, [this] { onChangeMinSideLength(); });
    QObject::connect(maxSideLength_, &QLineEdit::editingFinished, root, [this] { onChangeMaxSideLength(); });
    QObject::connect(resetButton_, &QPushButton::clicked, root, [this] { onResetToDefaults(); });
    // The view is handed over before the first reload, because reloadUI gives up while
    // isViewLoaded() is false.
    setView(root);
    reloadUI();
}

void VXVelDebugViewController::reloadUI() {
    if (!isViewLoaded()) return;
    auto model = debugViewModel();
    // Without a view model the controls keep what they last showed; they are not cleared.
    if (!model) return;
    show(fastRAWButton_, model->fastRAWEnabled());
    show(showFPSButton_, model->isShowFPS());
    show(showDevelopButton_, model->isDevelopFiltersShown());
    show(enableLowResButton_, model->isLowResEnabled());
    show(retinaScale_, model->lowResRetinaScale());
    show(nonRetinaScale_, model->lowResNonRetinaScale());
    show(minSideLengthField_, model->minSideLength());
    show(maxSideLength_, model->maxSideLength());
    // The space belongs to "not ", so the two texts are "LCP found" and "LCP not found".
    if (lcpStatusLabel_) lcpStatusLabel_->setText(QString("LCP %1found").arg(model->lcpAvailable() ? "" : "not "));
}

// The flag handlers do not read their check box: the view model inverts the model's own flag, and
// the reload then sets the box to match.
void VXVelDebugViewController::onChangeShowDevelopFilters() { if (auto m = debugViewModel()) m->changeShowDevelopFilters(); }
void VXVelDebugViewController::onChangeFastRAWFlag() { if (auto m = debugViewModel()) m->changeFastRawOpeningFlag(); }
void VXVelDebugViewController::onChangeShowFPSFlag() { if (auto m = debugViewModel()) m->changeShowFpsFlag(); }
void VXVelDebugViewController::onEnableLowRes() { if (auto m = debugViewModel()) m->changeLowResEnabledFlag(); }
// The number handlers pass on whatever fieldValue gives, so text that is not a number sets the
// model's value to 0.
void VXVelDebugViewController::onChangeRetinaScale() {
    if (auto m = debugViewModel()) m->setLowResRetinaScale(fieldValue(retinaScale_));
}
void VXVelDebugViewController::onChangeNonRetinaScale() {
    if (auto m = debugViewModel()) m->setLowResNonRetinaScale(fieldValue(nonRetinaScale_));
}
void VXVelDebugViewController::onChangeMinSideLength() {
    if (auto m = debugViewModel()) m->setMinSideLength(fieldValue(minSideLengthField_));
}
void VXVelDebugViewController::onChangeMaxSideLength() {
    if (auto m = debugViewModel()) m->setMaxSideLength(fieldValue(maxSideLength_));
}
void VXVelDebugViewController::onResetToDefaults() { if (auto m = debugViewModel()) m->resetToDefaults(); }
