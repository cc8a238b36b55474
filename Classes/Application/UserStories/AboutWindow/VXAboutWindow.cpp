#include "Classes/Application/UserStories/AboutWindow/VXAboutWindow.h"

#include <QCollator>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

VXAboutWindow::VXAboutWindow() {
    // The window's layout: the product, its version, the credited names and the copyright, which
    // starts faded so that configure can bring it in.
    setWindowTitle(vxLocalizedQString("About CorvaneHDR"));
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(QStringLiteral("CorvaneHDR"), this);
    product->setObjectName(QStringLiteral("productLabel"));
    product->setAlignment(Qt::AlignHCenter);
    QFont big = product->font();
    // Relative to the inherited size, so the title follows the application's font: 13 points
    // become 21.
    big.setPointSize(big.pointSize() + 8);
    product->setFont(big);
    layout->addWidget(product);
    auto* version = new QLabel(vxLocalizedQString("Version 2.0"), this);
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);
    namesTextView_ = new QTextEdit(this);
    namesTextView_->setReadOnly(true);
    namesTextView_->setFrameShape(QFrame::NoFrame);
    namesTextView_->setMinimumSize(360, 120);
    layout->addWidget(namesTextView_);
    copyrightLable_ = new QLabel(vxLocalizedQString("Copyright \u00a9 Quarnel Software. All rights reserved."), this);
    copyrightLable_->setAlignment(Qt::AlignHCenter);
    // The label owns the effect once it is set; configure finds it again through graphicsEffect().
    auto* fade = new QGraphicsOpacityEffect(copyrightLable_);
    fade->setOpacity(0);
    copyrightLable_->setGraphicsEffect(fade);
    layout->addWidget(copyrightLable_);
}

void VXAboutWindow::awakeFromNib() {
    VXSAboutWindow::awakeFromNib();
    configure();
}

// A repeated call replaces the text and sets the same opacity again, so nothing piles up.
void VXAboutWindow::configure() {
    setTitlebarAppearsTransparent(true);
    namesTextView_->setPlainText(QString::fromStdString(joinedNames(names())));
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(copyrightLable_->graphicsEffect())) fade->setOpacity(1);
    setDisabledAnimationForWindowMoving(true);
}

// Works on its own copy, so the caller's order stays as it was. "bob", "Ann", "ann" give "Ann,
// ann, bob"; an empty list gives an empty string.
std::string VXAboutWindow::joinedNames(std::vector<std::string> names) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}
