/*
 * Builds one cell of the presets bar from child widgets placed by hand, and keeps them in step
 * with a view model and with the selected, hovered and menu-open states. setViewModel attaches an
 * observer and fills the cell; later model notifications come back through that observer into
 * fillWithPreset and fillWithThumbnail. User input leaves by two routes: favourite, amount and
 * overwrite go to the delegate, while show, delete, rename and export go to the model. The
 * delegate is a raw pointer, checked only for null, so whoever sets it must clear it before it
 * dies.
 */
#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellController.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Application/UserStories/Presets/VXPresetCreationWindow.h"
#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/Foundation/Formatters.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// The dark fade under the name, read from the bundle once it is found there.
imageio::NSImage bottomShadow() {
    static imageio::NSImage shadow;
    if (shadow.cgImage) return shadow;
    shadow = VXBundleImage::scaledImageNamed("preset_cell_shadow");
#if VX_PHOTO_EXTENSION
    // The extension's cells keep the high-resolution rasters alone; a screen of scale 1 draws
    // the 2x one scaled down.
    for (const auto& raster : std::vector(shadow.representations))
        if (double(raster->width) == shadow.width) shadow.removeRepresentation(raster);
#endif
    return shadow;
}

}  // namespace

// Passes model notifications on to the cell. Qt clears the QPointer when the widget is destroyed,
// so a notification that arrives after that does nothing.
struct VXPresetCellController::Observer : VXPresetCellViewModelObservingProtocol {
    explicit Observer(VXPresetCellController* c) : cell(c) {}
    void didChangePreset(VXPresetCellViewModel& m) override {
        if (cell) cell->fillWithPreset(m);
    }
    void didUpdateThumbnailImage(VXPresetCellViewModel& m) override {
        if (cell) cell->fillWithThumbnail(m.renderedImage());
    }
    QPointer<VXPresetCellController> cell;
};

// The cell comes back without a parent, so the caller owns it until it is placed in one.
VXPresetCellController* VXPresetCellController::cell() { return new VXPresetCellController; }

VXPresetCellController::VXPresetCellController(QWidget* parent) : QWidget(parent) {
    setObjectName("VXPresetCellController");
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    // Sibling widgets stack in order of creation, so the picture lies over this border until
    // setPushed raises it.
    borderView_ = new QWidget(this);
    borderView_->setObjectName("borderView");
    borderView_->setGeometry(0, 0, kWidth, kHeight);
    borderView_->setStyleSheet("#borderView { border: 2px solid #F8A92A; border-radius: 3px; }");
    // Once raised, the border covers the whole cell; without this attribute it would take the
    // clicks meant for the star, the slider and the menu button.
    borderView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageView_ = new QLabel(this);
    imageView_->setObjectName("imageView");
    imageView_->setGeometry(0, 0, kWidth, kHeight);
    // The label stretches its pixmap to its own rectangle, so fillWithThumbnail has to give it one
    // with the picture's proportions.
    imageView_->setScaledContents(true);
    // A copy is passed because fillWithThumbnail assigns its argument to thumbnail_, and handing
    // in the field itself would be a self-assignment. Starting from the stored sRGB picture also
    // keeps one screen conversion from being applied on top of another.
    profileWatch_ = std::make_unique<ns::ScreenProfileWatch>(this, [this] { fillWithThumbnail(imageio::NSImage(thumbnail_)); });
    bottomShadowImage_ = bottomShadow();
    bottomShadowView_ = new QLabel(this);
    bottomShadowView_->setObjectName("bottomShadowView");
    bottomShadowView_->setScaledContents(true);
    bottomShadowView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const auto raster = bottomShadowImage_.representationForScale(devicePixelRatioF())) {
        QPixmap shadow = QPixmap::fromImage(VXCanvasImage::rasterFromBitmap(*raster));
        // Pixels per point: a raster 340 pixels wide for an image 170 points wide gives 2.
        shadow.setDevicePixelRatio(double(raster->width) / bottomShadowImage_.width);
        bottomShadowView_->setPixmap(shadow);
        const int height = int(std::lround(bottomShadowImage_.height));
        // The strip sits on the bottom edge: a shadow 40 points high starts at y = 115 - 40 = 75.
        bottomShadowView_->setGeometry(0, kHeight - height, kWidth, height);
    }
    nameTextField_ = new QLabel(this);
    nameTextField_->setObjectName("nameTextField");
    // Spans x 6 to 136, which keeps a long name clear of the menu button that starts at x = 146.
    nameTextField_->setGeometry(6, kHeight - 22, kWidth - 40, 18);
    nameTextField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    favoriteButton_ = new VXButton(this);
    favoriteButton_->setImage(VXBundleImage::imageNamed("favorite_star"));
    favoriteButton_->setObjectName("favoriteButton");
    favoriteButton_->setGeometry(kWidth - 24, 4, 20, 20);
    connect(favoriteButton_, &QAbstractButton::clicked, this, [this] {
        // The button's pushed state carries the new value, so it must be flipped before
        // favoriteAction reads it.
        favoriteButton_->setPushed(!favoriteButton_->isPushed());
        favoriteAction();
    });
    moreButton_ = new VXButton(this);
    moreButton_->setObjectName("moreButton");
    moreButton_->setGeometry(kWidth - 24, kHeight - 24, 20, 20);
    connect(moreButton_, &QAbstractButton::clicked, this, [this] { showMoreAction(); });
    amountContainer_ = new QWidget(this);
    amountContainer_->setObjectName("amountContainer");
    // Covers y 69 to 91, just above the name, which starts at 93.
    amountContainer_->setGeometry(6, kHeight - 46, kWidth - 12, 22);
    auto* layout = new QVBoxLayout(amountContainer_);
    layout->setContentsMargins(0, 0, 0, 0);
    amountSliderView_ = new VXVelmoraSliderView(amountContainer_);
    amountSliderView_->setObjectName("amountSliderView");
    layout->addWidget(amountSliderView_);
    configureAmountSlider();
    // Needs the border, the amount container and the menu button to exist already, since it sets
    // the visibility of all three.
    setPushed(false);
    favoriteButton_->hide();
    update();
}

VXPresetCellController::~VXPresetCellController() {
    // The model is shared and can outlive the cell, so the observer is taken off here.
    if (viewModel_ && observer_) viewModel_->removeObserver(observer_.get());
}

void VXPresetCellController::configureAmountSlider() {
    amountSliderView_->setMinValue(0);
    amountSliderView_->setMaxValue(1);
    amountSliderView_->setDefaultValue(1);
    // The slider works in 0 to 1 and only the text is scaled: 0.35 reads as 35, while the delegate
    // still receives 0.35.
    auto percent = std::make_shared<ns::NumberFormatter>();
    percent->setMultiplier(100);
    amountSliderView_->setNumberFormatter(percent);
    amountSliderView_->setSliderDidChangeValueBlock([this](double v) {
        if (delegate_) delegate_->presetCellOpacityDidChange(*this, v, false);
    });
    amountSliderView_->setSliderDidEndChangingValueBlock([this](double v) {
        if (delegate_) delegate_->presetCellOpacityDidChange(*this, v, true);
    });
}

// Moves the one observer from the old model to the new one; setting the same model again does
// nothing, not even a new render. A null model only detaches the cell, which keeps its last name
// and picture.
void VXPresetCellController::setViewModel(const std::shared_ptr<VXPresetCellViewModel>& model) {
    if (model == viewModel_) return;
    if (viewModel_ && observer_) viewModel_->removeObserver(observer_.get());
    viewModel_ = model;
    if (!viewModel_) return;
    if (!observer_) observer_ = std::make_shared<Observer>(this);
    viewModel_->addObserver(observer_);
    fillWithPreset(*viewModel_);
    // The picture the model already holds is shown at once, or the view is cleared if there is
    // none. The render started next is asynchronous, and its result arrives through the observer.
    fillWithThumbnail(viewModel_->renderedImage());
    viewModel_->renderThumbnail();
}

void VXPresetCellController::fillWithPreset(VXPresetCellViewModel& model) {
    nameTextField_->setText(QString::fromStdString(model.presetName()));
    // This call and the next each refresh the menu arrow, which depends on both flags, so it
    // matches the new preset only after the second.
    setIsFavorite(model.isFavoritePreset());
    setEditable(model.isEditablePreset());
}

void VXPresetCellController::fillWithThumbnail(const imageio::NSImage& image) {
    // Kept unconverted, so that a change of screen profile can redo the conversion from the
    // original.
    thumbnail_ = image;
    if (!image.cgImage) {
        imageView_->clear();
        imageView_->setGeometry(0, 0, kWidth, kHeight);
        return;
    }
    // The picture keeps its own proportions, centred in the cell.
    const double k = std::min(kWidth / double(image.cgImage->width), kHeight / double(image.cgImage->height));
    // For a 400 x 300 picture k is min(0.425, 0.3833), which gives 153 x 115 placed at x = (170 -
    // 153) / 2 = 8. The lower bound of 1 keeps very thin pictures visible: 2000 x 5 has k = 0.085,
    // and its height of 0.425 would round to 0.
    const int w = std::clamp(int(std::lround(image.cgImage->width * k)), 1, kWidth);
    const int h = std::clamp(int(std::lround(image.cgImage->height * k)), 1, kHeight);
    imageView_->setGeometry((kWidth - w) / 2, (kHeight - h) / 2, w, h);
    // Stored in sRGB; shown as the cell's screen shows it.
    const QImage raster = VXCanvasImage::rasterFromBitmap(*image.cgImage);
    // The profile is looked up for the screen that shows this label, so the resulting pixmap suits
    // that screen only; profileWatch_ runs this method again when it changes.
    imageView_->setPixmap(QPixmap::fromImage(VXCanvasImage::shownOnScreen(
        raster, *image.cgImage, ns::ScreenColorSpace::shared().profileForWidget(imageView_))));
}

void VXPresetCellController::setPushed(bool pushed) {
    pushed_ = pushed;
    borderView_->setVisible(pushed);
    amountContainer_->setVisible(pushed);
    // A cell deselected while the pointer is over it keeps its menu button; mouseExitedHandler
    // hides it later.
    moreButton_->setVisible(pushed || underMouse());
    if (pushed) borderView_->raise();
}

// The slider is the only store of the amount; the cell keeps no copy that could drift from it.
double VXPresetCellController::amount() const { return amountSliderView_->value(); }
void VXPresetCellController::setAmount(double amount) { amountSliderView_->setValue(amount); }

void VXPresetCellController::setEditable(bool editable) {
    editable_ = editable;
    update();
}

void VXPresetCellController::setIsFavorite(bool favorite) {
    isFavorite_ = favorite;
    QPalette p = nameTextField_->palette();
    p.setColor(QPalette::WindowText, favorite ? favoriteNameColor() : QColor(Qt::white));
    nameTextField_->setPalette(p);
    // The pushed state is more than looks: mouseExitedHandler reads it to decide whether the star
    // may be hidden.
    favoriteButton_->setPushed(favorite);
    favoriteButton_->setImage(VXBundleImage::imageNamed(favorite ? "favorite_star_on" : "favorite_star"));
    // Only a favourite changes the star's visibility here; hiding a plain star is left to
    // mouseExitedHandler.
    if (favorite) favoriteButton_->show();
    update();
}

// Hides QWidget::update, so calls made through this class also choose the arrow again from
// editable_ and isFavorite_ before the repaint is requested. A call through a QWidget pointer
// repaints only.
void VXPresetCellController::update() {
    // Only the user's own presets have a menu to open.
    moreButton_->setImage(editable_ ? VXBundleImage::imageNamed(isFavorite_ ? "arrow_down_on" : "arrow_down") : QImage());
    QWidget::update();
}

void VXPresetCellController::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    favoriteButton_->show();
    moreButton_->show();
}

void VXPresetCellController::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExitedHandler();
}

void VXPresetCellController::mouseExitedHandler() {
    // The pointer leaves the cell on its way into an open menu, and the buttons must not vanish
    // then; the menu's closing callback calls this method again. A selected cell keeps its buttons
    // wherever the pointer is.
    if (menuOpen_ || pushed_) return;
    if (!favoriteButton_->isPushed()) favoriteButton_->hide();
    moreButton_->hide();
}

void VXPresetCellController::contextMenuEvent(QContextMenuEvent* event) {
    if (editable_) showContextMenuFromView(this);
    // Accepted even when there is no menu to show, because Qt would otherwise pass the event on to
    // the parent widget.
    event->accept();
}

void VXPresetCellController::showMoreAction() {
    if (editable_) {
        showContextMenuFromView(moreButton_);
        return;
    }
    // Without a menu the button selects the preset, as a click on the cell does.
    if (auto* grid = parentWidget()) {
        // This class has no press handler of its own, and Qt offers an unaccepted mouse press to
        // the parent widget. That is why nothing is sent when the cell has no parent.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &press);
        (void)grid;
    }
}

void VXPresetCellController::favoriteAction() {
    // Read before the delegate runs, because a model notification raised during that call could
    // refill the star through fillWithPreset. The last line then applies the clicked state
    // whatever happened in between.
    const bool f = favoriteButton_->isPushed();
    if (delegate_) delegate_->presetCellFavoriteDidClick(*this, f);
    setIsFavorite(f);
}

std::string VXPresetCellController::contextMenuTitleForAction(int64_t tag) {
    switch (tag) {
        case ShowInFinder: return vxLocalized("Show in Finder");
        case Delete: return vxLocalized("Delete");
        case Rename: return vxLocalized("Rename...");
        case Export: return vxLocalized("Export...");
        case UpdateWithCurrentSettings: return vxLocalized("Update with Current Settings");
        // Separator and unknown tags have no title and give an empty string.
        default: return {};
    }
}

const std::shared_ptr<VXASuperMenu>& VXPresetCellController::contextMenu() {
    if (!contextMenu_) {
        contextMenu_ = std::make_shared<VXASuperMenu>();
        contextMenu_->setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    }
    // The items are tested apart from the menu itself, so a menu that has been emptied is filled
    // again on the next call.
    if (contextMenu_->items().empty()) {
        // The menu is handed out as a shared pointer and may outlive the cell, so its actions hold
        // the cell weakly and do nothing once it is gone.
        QPointer<VXPresetCellController> self(this);
        for (int64_t tag : {UpdateWithCurrentSettings, Separator, Delete, Rename, ShowInFinder, Separator, Export}) {
            // In this list the tag 0 only marks where a dividing line goes; such an item gets
            // neither an action nor a tag.
            if (tag == Separator) {
                contextMenu_->addItem(VXSuperMenuItem::separatorItem());
                continue;
            }
            auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(contextMenuTitleForAction(tag)), QString(),
                                                             [self, tag](VXSuperMenuItem&) {
                                                                 if (self) self->itemSelected(tag);
                                                             });
            item->setTag(tag);
            contextMenu_->addItem(item);
        }
    }
    return contextMenu_;
}

void VXPresetCellController::showContextMenuFromView(QWidget* view) {
    auto menu = contextMenu();
    // Set before the menu appears, so that a leave event caused by its opening already finds the
    // flag.
    menuOpen_ = true;
    QPointer<VXPresetCellController> self(this);
    menu->popUpFromView(view ? view : this, [self] {
        if (!self) return;
        self->menuOpen_ = false;
        // Does the hiding that was skipped while the menu was open, unless the pointer is back
        // over the cell.
        if (!self->underMouse()) self->mouseExitedHandler();
    });
}

void VXPresetCellController::itemSelected(int64_t tag) {
    // A strong copy keeps the model alive while a modal alert runs, even if the cell is given
    // another model meanwhile. The name is copied for the same reason, so the text stays that of
    // the preset the user chose.
    auto model = viewModel_;
    if (!model) return;
    const std::string name = nameTextField_->text().toStdString();
    switch (tag) {
        case ShowInFinder: model->showPresetInFinder(); break;
        case Delete: {
            ns::Alert alert;
            alert.messageText = vxLocalized("Remove preset") + " '" + name + "'?";
            alert.buttons = {vxLocalized("Yes"), vxLocalized("Cancel")};
            // Without a user the answer is the second button, Cancel, so nothing is deleted unless
            // someone confirms it.
            alert.answerWithoutUser = ns::AlertSecondButtonReturn;
            if (alert.runModal() == ns::AlertFirstButtonReturn) model->deletePreset();
            break;
        }
        case Rename: {
            if (!model->supportRenaming()) break;
            // The rename window may still be open when the model goes away, so its callback must
            // not keep the model alive.
            std::weak_ptr<VXPresetCellViewModel> weak = model;
            VXPresetCreationWindow::executeForWindow(window(), vxLocalized("Rename preset:"), model->presetName(),
                                                     vxLocalized("Rename"),
                                                     [weak](bool, const std::string& newName, uint64_t) {
                                                         auto m = weak.lock();
                                                         // With the model gone there is nothing to rename,
                                                         // and true avoids reporting the name as taken.
                                                         if (!m) return true;
                                                         // Empty, taken and unchanged names all count as taken.
                                                         if (newName.empty() || newName == m->presetName() ||
                                                             VXPresetService::isPresetNameAlreadyTaken(newName))
                                                             return false;
                                                         // The model notifies its observers of the change,
                                                         // and that is how the label in the cell gets the new
                                                         // name.
                                                         m->setPresetName(newName);
                                                         return true;
                                                     });
            break;
        }
        case Export: {
            auto panel = ns::SavePanel::savePanel();
            panel->nameFieldStringValue = name;
            if (auto ext = VXPresetConstants::presetFileExtension()) panel->allowedFileTypes = {*ext};
            panel->canSelectHiddenExtension = true;
            std::weak_ptr<VXPresetCellViewModel> weak = model;
            // Capturing the panel keeps it alive until the sheet ends and lets the callback read
            // the chosen path. The cell itself is not captured, so it may be gone by then.
            panel->beginSheetModalForWindow(window(), [weak, panel, name](int response) {
                auto m = weak.lock();
                if (!m || response != 1) return;
                ns::Error error;
                if (m->exportPresetToURL(ns::URL::fileURLWithPath(panel->path()), &error)) return;
                // A copy that failed is said, so the user does not look for a file that is not there.
                ns::Alert failed;
                failed.messageText = vxLocalized("The preset could not be exported.");
                // Falls back to the preset's name when no reason was given: with no preset,
                // exportPresetToURL returns false without touching the error.
                failed.informativeText = error.message.empty() ? name : error.message;
                failed.buttons = {vxLocalized("OK")};
                failed.runModal();
            });
            break;
        }
        case UpdateWithCurrentSettings: {
            ns::Alert alert;
            alert.messageText = vxLocalized("Overwrite preset");
            alert.informativeText =
                vxLocalized("This action will overwrite \"") + name + vxLocalized("\" preset settings. Continue?");
            alert.buttons = {vxLocalized("OK"), vxLocalized("Cancel")};
            alert.answerWithoutUser = ns::AlertSecondButtonReturn;
            // Goes to the delegate because neither the cell nor its model holds the current
            // settings; without a delegate a confirmed overwrite has no effect.
            if (alert.runModal() == ns::AlertFirstButtonReturn && delegate_) delegate_->presetCellUpdateClicked(*this);
            break;
        }
        default: break;
    }
}
