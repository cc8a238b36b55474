/*
 * Builds the upload form for a signed-in user and reads its values back for the upload. The two
 * pop-ups are filled from the helper's tables with titles alone, so the getters look the
 * identifier up again by the chosen title. Logging out drops the stored authentication first and
 * then hands control to the close callback.
 */
#include "VX500px/View/VXShareView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VX500px/API/VXApiRequest.h"

namespace {

const char* kFieldStyle =
    "QLineEdit, QPlainTextEdit { background: #2a2a2a; color: #e0e0e0; border: 1px solid #3a3a3a; border-radius: 3px; padding: 6px; }"
    "QLineEdit:focus, QPlainTextEdit:focus { border-color: #3b9bff; }";

// Walks the table in ascending key order and keeps overwriting the match, so a title that occurs
// twice gives its highest key. With "City and Architecture" stored under 9 the result is 9. A
// title not in the table gives 0, which is also a real category key, so a caller cannot tell the
// two apart.
int64_t identifierOf(const std::map<int64_t, std::string>& table, const QString& title) {
    int64_t found = 0;
    for (const auto& [id, name] : table)
        if (QString::fromStdString(name) == title) found = id;  // the last such key
    return found;
}

}  // namespace

VXShareView::VXShareView(QWidget* parent) : VXView(parent) {
    setObjectName("VXShareView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 8);
    layout->setSpacing(10);

    auto* account = new QHBoxLayout;
    emailTextField_ = new QLabel(this);
    emailTextField_->setObjectName("emailTextField");
    emailTextField_->setStyleSheet("color: #c0c0c0;");
    logOutButton_ = new VXAbstractButton(this);
    logOutButton_->setObjectName("logOutButton");
    logOutButton_->setText(vxLocalizedQString("Log Out"));
    logOutButton_->setFontColor(QColor(0x3b, 0x9b, 0xff));
    account->addWidget(emailTextField_, 1);
    account->addWidget(logOutButton_);
    layout->addLayout(account);

    nameTextField_ = new QLineEdit(this);
    nameTextField_->setObjectName("nameTextField");
    nameTextField_->setPlaceholderText(vxLocalizedQString("Name"));
    nameTextField_->setStyleSheet(kFieldStyle);
    layout->addWidget(nameTextField_);

    auto* descriptionBox = new QWidget(this);
    auto* grid = new QGridLayout(descriptionBox);
    grid->setContentsMargins(0, 0, 0, 0);
    descriptionTextField_ = new QPlainTextEdit(descriptionBox);
    descriptionTextField_->setObjectName("descriptionTextField");
    descriptionTextField_->setStyleSheet(kFieldStyle);
    descriptionTextField_->setFixedHeight(80);
    QFont roboto("Roboto");
    roboto.setStyleName("Light");
    roboto.setWeight(QFont::Light);
    roboto.setPointSizeF(14);
    descriptionTextField_->setFont(roboto);
    QPalette palette = descriptionTextField_->palette();
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.8157f, 0.8157f, 0.8157f));
    descriptionTextField_->setPalette(palette);
    // The editor would otherwise handle Tab itself and insert it as text; eventFilter sees the key
    // first.
    descriptionTextField_->installEventFilter(this);
    descriptionLable_ = new QLabel(vxLocalizedQString("Description"), descriptionBox);
    descriptionLable_->setObjectName("descriptionLable");
    descriptionLable_->setStyleSheet("color: #7a7a7a; padding: 8px;");
    descriptionLable_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Clicks on the label reach the editor underneath, which then takes the focus.
    descriptionLable_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(descriptionTextField_, 0, 0);
    grid->addWidget(descriptionLable_, 0, 0);
    layout->addWidget(descriptionBox);

    auto* popups = new QHBoxLayout;
    categoryPopUpButton_ = new QComboBox(this);
    categoryPopUpButton_->setObjectName("categoryPopUpButton");
    privatecyPopUpButton_ = new QComboBox(this);
    privatecyPopUpButton_->setObjectName("privatecyPopUpButton");
    for (auto* p : {categoryPopUpButton_, privatecyPopUpButton_})
        p->setStyleSheet("QComboBox { color: rgb(206, 206, 206); background: #2a2a2a; border: 1px solid #3a3a3a; padding: 4px; }");
    popups->addWidget(categoryPopUpButton_, 2);
    popups->addWidget(privatecyPopUpButton_, 1);
    layout->addLayout(popups);
    layout->addStretch();
    // Needs both pop-ups to exist already.
    configPopUp();
    setTabOrder(nameTextField_, descriptionTextField_);

    // Here the label depends on the text alone: it stays visible in a focused but empty editor and
    // goes with the first character.
    connect(descriptionTextField_, &QPlainTextEdit::textChanged, this,
            [this] { descriptionLable_->setVisible(descriptionTextField_->toPlainText().isEmpty()); });
    connect(logOutButton_, &QAbstractButton::clicked, this, [this] { logOut(); });
}

// Entries appear in key order, and a combo box that was empty selects its first entry, so the
// lowest key of each table is the default. The identifiers are not stored with the entries;
// changing a title here without changing the table would make identifierOf return 0.
void VXShareView::configPopUp() {
    for (const auto& [id, name] : VXAPIHelper::privacies()) privatecyPopUpButton_->addItem(QString::fromStdString(name));
    for (const auto& [id, name] : VXAPIHelper::categories()) categoryPopUpButton_->addItem(QString::fromStdString(name));
}

bool VXShareView::eventFilter(QObject* watched, QEvent* event) {
    // A tab in the description moves on to the name field and types nothing.
    if (watched == descriptionTextField_ && event->type() == QEvent::KeyPress) {
        // The cast is valid because the event type was checked to be KeyPress. Shift+Tab arrives
        // as Key_Backtab and is treated like Tab.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            nameTextField_->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Other keys and other objects go to the base class, so typing in the description works as
    // usual.
    return VXView::eventFilter(watched, event);
}

void VXShareView::setEmail(const std::string& email) { emailTextField_->setText(QString::fromStdString(email)); }
std::string VXShareView::getName() const { return nameTextField_->text().toStdString(); }
std::string VXShareView::getDescription() const { return descriptionTextField_->toPlainText().toStdString(); }
// Titles are compared exactly, so this must read the same table that configPopUp filled the pop-up
// from. With nothing selected the text is empty and matches no named entry.
int64_t VXShareView::getCategory() const { return identifierOf(VXAPIHelper::categories(), categoryPopUpButton_->currentText()); }
int64_t VXShareView::getPrivacy() const { return identifierOf(VXAPIHelper::privacies(), privatecyPopUpButton_->currentText()); }

// The authentication has to be gone before the callback runs, so that whatever it builds or asks
// sees the signed-out state. The callback comes last, and no member is touched after it, since it
// may replace this view.
void VXShareView::logOut() {
    VXApiRequest::removeUserAuthentication();
    if (closeCallback_) closeCallback_();
}
