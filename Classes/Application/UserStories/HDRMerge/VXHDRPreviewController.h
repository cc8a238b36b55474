#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/HDRMerge/VXHDRUrlsByEvsProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/AppKit/Qt/GridView.h"

class VXHDRPreviewController;

// What the grid asks of the merge dialog: the list to show, and removals.
class VXHDRPreviewControllerDelegate : public VXHDRUrlsByEvsProtocol {
public:
    virtual std::vector<ns::URL> urlsForHDRPreviewController(VXHDRPreviewController& controller) = 0;
    virtual void hdrPreviewControllerRemoveUrl(VXHDRPreviewController& controller, const ns::URL& url) = 0;
};

// The brackets of the merge dialog as a grid of thumbnails with their exposure values, sized so
// that the whole set fits the visible area when it can. Main thread.
class VXHDRPreviewController : public VXViewController,
                               public VXHDRUrlsByEvsProtocol,
                               public ns::GridViewDataSource,
                               public ns::GridViewLayoutDelegate {
public:
    static constexpr const char* kItemIdentifier = "VXHDRPreviewItem";
    static std::shared_ptr<VXHDRPreviewController> make();
    ~VXHDRPreviewController() override;

    std::weak_ptr<VXHDRPreviewControllerDelegate> delegate;

    ns::GridView* collectionView() const { return collectionView_; }
    const std::vector<ns::URL>& urls() const { return urls_; }
    void reload();
    void removeURL(const ns::URL& url);
    void updateCellsParams();

    // The grid's shape after the last layout pass.
    QSizeF imageSize;
    int64_t numberOfRows = 0;
    int64_t cellsInARow = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    QSizeF cellInsets;

    std::optional<float> evForURL(const ns::URL& url) const override;

    size_t numberOfItemsInGridView(ns::GridView& grid) override;
    QWidget* gridViewItemAtIndex(ns::GridView& grid, size_t index) override;
    QSizeF sizeForItemInGridView(ns::GridView& grid) override;
    QMarginsF insetForSectionInGridView(ns::GridView& grid) override;
    QSizeF visibleSizeOfGridView(ns::GridView& grid) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXHDRPreviewController() = default;
    std::vector<ns::URL> urls_;
    QPointer<ns::GridView> collectionView_;
    QPointer<QObject> appearWatcher_;
};
