#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellViewModel.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/AppKit/Qt/ScreenColorSpace.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"

class QLabel;
class VXASuperMenu;
class VXPresetCellController;

// The presets bar as its cells ask it.
class VXPresetCellControllerDelegate {
public:
    virtual ~VXPresetCellControllerDelegate() = default;
    // The user confirmed "Update with Current Settings".
    virtual void presetCellUpdateClicked(VXPresetCellController&) {}
    virtual void presetCellFavoriteDidClick(VXPresetCellController&, bool) {}
    // The amount slider moved; last is true at the end of a drag.
    virtual void presetCellOpacityDidChange(VXPresetCellController&, double, bool) {}
};

// One preset of the presets bar: its thumbnail, name, favourite star, the amount slider of the
// selected preset and, for the user's own presets, a context menu. Main thread.
class VXPresetCellController : public QWidget {
public:
    enum Action : int64_t {
        Separator = 0,
        ShowInFinder = 1,
        Delete = 2,
        Rename = 3,
        Export = 4,
        UpdateWithCurrentSettings = 5
    };
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 115;
    // The name of a favourite.
    static QColor favoriteNameColor() { return QColor(255, 157, 44); }

    static VXPresetCellController* cell();
    explicit VXPresetCellController(QWidget* parent = nullptr);
    ~VXPresetCellController() override;

    const std::shared_ptr<VXPresetCellViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(const std::shared_ptr<VXPresetCellViewModel>& model);
    VXPresetCellControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(VXPresetCellControllerDelegate* delegate) { delegate_ = delegate; }
    uint64_t index() const { return index_; }
    void setIndex(uint64_t index) { index_ = index; }

    bool pushed() const { return pushed_; }
    void setPushed(bool pushed);
    double amount() const;
    void setAmount(double amount);
    bool editable() const { return editable_; }
    void setEditable(bool editable);
    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool favorite);

    void fillWithPreset(VXPresetCellViewModel& model);
    void fillWithThumbnail(const imageio::NSImage& image);
    void update();

    static std::string contextMenuTitleForAction(int64_t tag);
    // Fills the menu on first use; the items in their order with their tags.
    const std::shared_ptr<VXASuperMenu>& contextMenu();
    void showContextMenuFromView(QWidget* view);
    void itemSelected(int64_t tag);
    void favoriteAction();
    void showMoreAction();

    QLabel* imageView() const { return imageView_; }
    QLabel* nameTextField() const { return nameTextField_; }
    VXAbstractButton* favoriteButton() const { return favoriteButton_; }
    VXAbstractButton* moreButton() const { return moreButton_; }
    VXVelmoraSliderView* amountSliderView() const { return amountSliderView_; }
    QWidget* amountContainer() const { return amountContainer_; }
    QWidget* borderView() const { return borderView_; }
    QLabel* bottomShadowView() const { return bottomShadowView_; }
    const imageio::NSImage& bottomShadowImage() const { return bottomShadowImage_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Observer;
    void mouseExitedHandler();
    void configureAmountSlider();

    std::shared_ptr<VXPresetCellViewModel> viewModel_;
    std::shared_ptr<Observer> observer_;
    VXPresetCellControllerDelegate* delegate_ = nullptr;
    uint64_t index_ = 0;
    bool pushed_ = false, editable_ = false, isFavorite_ = false, menuOpen_ = false;
    QPointer<QLabel> imageView_, nameTextField_, bottomShadowView_;
    std::unique_ptr<ns::ScreenProfileWatch> profileWatch_;  // the thumbnail follows its screen's profile
    imageio::NSImage thumbnail_;                           // as it came, in sRGB
    imageio::NSImage bottomShadowImage_;
    QPointer<VXButton> favoriteButton_, moreButton_;
    QPointer<VXVelmoraSliderView> amountSliderView_;
    QPointer<QWidget> amountContainer_, borderView_;
    std::shared_ptr<VXASuperMenu> contextMenu_;
};
