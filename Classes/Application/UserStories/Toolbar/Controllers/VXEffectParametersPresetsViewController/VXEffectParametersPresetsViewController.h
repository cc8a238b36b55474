#pragma once

#include <QColor>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Classes/Common/VXBundleViewController.h"
#include "Platform/AppKit/Qt/GridView.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXEffectParametersPresetCellController;
class VXIPEffect;

// A row of colour swatches, one per built-in preset of an effect, the preset last applied
// marked. Clicking another swatch applies its preset (one history step); any other change of
// the effect's parameters clears the mark, a reset marks the first swatch. The mark is view
// state only. Made with std::make_shared and given its effect before its view loads.
class VXEffectParametersPresetsViewController : public VXBundleViewController,
                                                public ns::GridViewDataSource,
                                                public ns::GridViewLayoutDelegate,
                                                public std::enable_shared_from_this<VXEffectParametersPresetsViewController> {
public:
    static constexpr uint64_t kNotFound = uint64_t(std::numeric_limits<int64_t>::max());
    static constexpr const char* kCellIdentifier = "VXEffectParametersPresetCellController";

    VXEffectParametersPresetsViewController();
    ~VXEffectParametersPresetsViewController() override;

    const std::shared_ptr<VXIPEffect>& effect() const { return effect_; }
    void setEffect(const std::shared_ptr<VXIPEffect>& effect) { effect_ = effect; }
    ns::GridView* collectionView() const { return collectionView_; }
    uint64_t currentIndex() const { return currentIndex_; }
    // The swatch colours by preset index; an index past the table takes the colour of its
    // place in a repeat of the table.
    const std::vector<QColor>& cellColors();
    QColor colorForIndex(std::size_t index);

    void validateCellsSelection();
    void effectDidReset(const ns::Notification&);
    void effectParameterDidChange(const ns::Notification&);
    // What a swatch's click does (its cell's selectedCallback).
    void selectPresetAtIndex(uint64_t index);
    // How often the grid was reloaded.
    int reloadCount() const { return reloadCount_; }

    QSizeF preferredContentSize() const override { return {0, 30}; }

    size_t numberOfItemsInGridView(ns::GridView& grid) override;
    QWidget* gridViewItemAtIndex(ns::GridView& grid, size_t index) override;
    QSizeF sizeForItemInGridView(ns::GridView& grid) override;
    QMarginsF insetForSectionInGridView(ns::GridView&) override { return {}; }
    QSizeF visibleSizeOfGridView(ns::GridView& grid) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void observeParameterChanges();
    std::shared_ptr<VXIPEffect> effect_;
    ns::GridView* collectionView_ = nullptr;
    uint64_t currentIndex_ = kNotFound;
    std::vector<QColor> cellColors_;
    ns::Observation resetObservation_;
    ns::Observation changeObservation_;
    int reloadCount_ = 0;
};
