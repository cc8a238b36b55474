/*
 * Declares a view controller built by a static factory from a bracket list, a shared settings
 * object and a delegate. It both implements the exposure value protocol and holds a weak delegate
 * of the same protocol, so a value it needs can be asked of its owner instead of being stored
 * here. Button handlers take the sending widget, while menu handlers take the chosen action, whose
 * tag carries the choice.
 */
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/HDRMerge/VXHDRUrlsByEvsProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXCollapsedContainer.h"

class QAction;
class QMenu;
class QWidget;
class VXButton;
class VXCollapsedContainer;
class VXHDRSettings;

// The Options popover of the merge dialog: ghost reduction with its amount and reference
// bracket, chromatic-aberration reduction, and colour denoise for raw files. It edits the
// settings bar's settings object. Main thread.
class VXHDRMergeSettingsController : public VXViewController, public VXHDRUrlsByEvsProtocol {
public:
    static std::shared_ptr<VXHDRMergeSettingsController> hdrSettingViewControllerWithURLs(
        const std::vector<ns::URL>& urls, const std::shared_ptr<VXHDRSettings>& settings,
        const std::weak_ptr<VXHDRUrlsByEvsProtocol>& delegate);
    ~VXHDRMergeSettingsController() override;

    bool isRaw() const { return isRaw_; }
    const std::vector<ns::URL>& urls() const { return urls_; }
    const std::shared_ptr<VXHDRSettings>& hdrSettingsModel() const { return settings_; }
    void setHdrSettingsModel(const std::shared_ptr<VXHDRSettings>& settings);

    std::optional<float> evForURL(const ns::URL& url) const override;

    void updateUI();
    void validateGhostReduction();
    void validateColorDenoise();
    void validateChromaticAberation();

    // Built on first use: one item per bracket, its index as tag.
    QMenu* deghostingReferenceImageMenu();
    QMenu* amountMenu();

    void onReferenceImageButton(QWidget* sender);
    void onAmountButton(QWidget* sender);
    void changeDeghostingReferenceImage(QAction* item);
    void changeDeghostingAmount(QAction* item);
    void changeGhostReduction();
    void changeChromaticAbberationReduction();
    void changeColorDenoise();

    // Outlets.
    VXCollapsedContainer* ghostReductionContainer() const { return ghostReductionContainer_; }
    VXCollapsedContainer* chromaticAberrationContainer() const { return chromaticAberrationContainer_; }
    VXCollapsedContainer* colorDenoiseContainer() const { return colorDenoiseContainer_; }
    VXButton* deghostingButton() const { return deghostingButton_; }
    VXButton* chrpmaticAberationButton() const { return chrpmaticAberationButton_; }
    VXButton* colorDenoiseButton() const { return colorDenoiseButton_; }
    VXButton* amountButton() const { return amountButton_; }
    VXButton* referenceImageButton() const { return referenceImageButton_; }

    // The amount levels offered, lowest first, as (tag, title).
    static const std::vector<std::pair<int64_t, const char*>>& amountLevels();
    // "%@ (EV %@%.01f)": the file name without extension, "+" above 0, one decimal.
    static std::string referenceTitle(const ns::URL& url, std::optional<float> ev);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // Private, so outside code gets an instance only from the factory, already held by a
    // shared_ptr.
    VXHDRMergeSettingsController() = default;
    void configure();
    static void updateItemsStateForMenu(QMenu* menu, int64_t tag);

    bool isRaw_ = false;
    // Weak because the settings bar owns this controller through a shared_ptr and passes itself as
    // the delegate; a strong pointer here would close a cycle and neither would be freed.
    std::weak_ptr<VXHDRUrlsByEvsProtocol> delegate_;
    // The same object the settings bar holds, not a copy, so a change made through either one is
    // seen by both.
    std::shared_ptr<VXHDRSettings> settings_;
    // Bracket tags are positions in this list, so its order has to match the list behind the
    // settings object's reference index.
    std::vector<ns::URL> urls_;

    // The view hierarchy may delete these widgets, and a QPointer then reads as null instead of
    // dangling.
    QPointer<VXCollapsedContainer> ghostReductionContainer_, chromaticAberrationContainer_, colorDenoiseContainer_;
    QPointer<VXButton> deghostingButton_, chrpmaticAberationButton_, colorDenoiseButton_, amountButton_,
        referenceImageButton_;
    QPointer<QWidget> ghostReductionView_, chromaticAberrationView_, colorDenoiseView_;
    // Plain pointers that start as null; unlike the QPointers above they do not clear themselves
    // when a menu is deleted.
    QMenu* amountMenu_ = nullptr;
    QMenu* referenceMenu_ = nullptr;
};
