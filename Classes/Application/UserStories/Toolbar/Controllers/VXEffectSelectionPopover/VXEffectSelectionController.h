#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXSearchField.h"
#include "Classes/Common/Views/VXSearchFieldController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"

class QVBoxLayout;
class VXASuperMenu;
class VXBlurView;
class VXButton;
class VXEditorContext;
class VXEffectSelectionCellController;
class VXIPLayer;
class VXLocalizedTextField;
class VXSearchField;
class VXImageProcessorProtocol;

// A title row of a section of "All": the category's name in upper case, with a delimiter line
// above it except in the first section.
class VXFiltersCatalogSectionHeaderController : public VXBundleViewController {
public:
    static constexpr int kHeightWithDelimiter = 34;
    // The constant of the delimiter-to-title constraint; the header without the delimiter is
    // shorter by twice it.
    static constexpr int kDelimiterToTitle = 4;

    VXFiltersCatalogSectionHeaderController(std::string name, bool delimeterExists);
    bool delimeterExists() const { return delimeterExists_; }
    const std::string& name() const { return name_; }
    QWidget* delimView() const { return delimView_; }
    QLabel* label() const { return label_; }

protected:
    void loadView() override;

private:
    bool delimeterExists_;
    std::string name_;
    QPointer<QWidget> delimView_;
    QPointer<QLabel> label_;
};

// What a row cell asks its catalogue.
class VXEffectSelectionCellControllerDelegate {
public:
    virtual ~VXEffectSelectionCellControllerDelegate() = default;
    virtual void selectCell(VXEffectSelectionCellController* cell, const std::string& layerIdentifier) = 0;
};

// The filter catalogue: the filters of the effect catalogue by category ("All" in sections, one
// category, the favourites or the recently added), a search over names and descriptions, and a
// tooltip with the pointed-at filter's picture and description. The main window's view shows and
// hides it with the app state's catalogue flag; adding a filter leaves it open. Main thread.
class VXEffectSelectionController : public VXViewController,
                                    public VXSearchFieldControllerDelegate,
                                    public VXVelDebugModelObservingProtocol,
                                    public VXEffectSelectionCellControllerDelegate {
public:
    // Category ids; the position of an item in the category menu is its id.
    enum Category : uint64_t {
        All = 0, Favorites = 1, Recent = 2, Separator = 3, Essential = 4, IssueFixers = 5, Creative = 6,
        Professional = 7, Utility = 8, Velmora2019 = 9, Develop = 10
    };
    static constexpr const char* kTooltipEnabledKey = "VXFiltersCatalogTooltipEnabledKey";
    static constexpr std::size_t kRecentLimit = 15;

    VXEffectSelectionController();
    ~VXEffectSelectionController() override;

    // Personal lists: dictionaries of exactly "Identifier" and "Name", in
    // <container>/Favorites/Favorites.plist and <container>/Recents/Recents.plist.
    static ns::Array getFavoriteItems();
    // Written atomically; a failed write is logged and leaves `favorites` as it was.
    bool setFavoriteItems(const ns::Array& items);
    static ns::Array getRecentItems();
    static void setRecentItems(const ns::Array& items);
    static std::string plistPathForName(const std::string& name);
    // Forgets the recent list read in this process (tests that change the container).
    static void resetRecentItemsCache();
    static std::string categoryNameForId(uint64_t id);
    static double effectSelectionCellControllerHeight();
    static double headerHeightWithoutDelimiter();
    static double headerHeightWithDelimiter();

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    void setHidden(bool hidden);
    bool hidden() const;
    void selectFiltersCategory(uint64_t id);
    uint64_t selectedFiltersCategory() const { return selectedFiltersCategory_; }
    void validateCategoriesAndReload();
    void selectCell(VXEffectSelectionCellController* cell, const std::string& layerIdentifier) override;
    VXEffectSelectionCellController* selectedCell() const { return selectedCell_.lock().get(); }

    // The category menu, made on first use while a document is set.
    VXASuperMenu* groupsMenu();
    void onGroupsMenuButtonPressed();
    void groupsMenuDidSelectItem(uint64_t tag);
    void switchTooltipsState();

    // Search field delegate.
    void searchFieldTextDidChange(VXSearchField* field) override;
    std::optional<bool> searchFieldDoCommandBySelector(VXSearchField* field, const std::string& command) override;
    void debugModelDidChangeShowDevelopFiltersFlag(VXVelDebugModel& model) override;
    void applySearchStringIfExists();
    // The entries of the array that the search text matches: phrase matches first, then entries
    // holding every word; a shown develop layer keeps its entry out.
    ns::Array filteredArrayUsingSearchField(const ns::Array& entries) const;
    // The first catalogue entry's name for the identifier ("NameRAW" for the develop filter on a
    // raw layer); nothing when no entry has it.
    std::optional<std::string> adjustmentLayerNameForIdentifier(const std::string& identifier) const;

    // The list's rows, as a table would ask for them.
    std::size_t numberOfRows() const;
    double heightOfRow(std::size_t row) const;
    // The header title of a header row; nothing for a filter row.
    std::optional<std::string> headerTitleOfRow(std::size_t row) const;
    // The filter entry of a filter row.
    const ns::Dictionary* entryOfRow(std::size_t row) const;
    QWidget* viewForRow(std::size_t row);
    VXEffectSelectionCellController* effectSelectionCellControllForLayerIdentifier(const std::string& identifier);
    void reloadData();
    // Re-evaluates which row is under the pointer (after a scroll or a move).
    void adjustmentLayerCellSelectionHandler();

    const std::vector<uint64_t>& categoriesForAll() const { return categoriesForAll_; }
    const ns::Array& allAdjLayers() const { return allAdjLayers_; }
    const std::vector<ns::Array>& filteredFiltersForAll() const { return filteredFiltersForAll_; }
    const ns::Array& filteredAdjLayersOfSelectedGroup() const { return filteredAdjLayersOfSelectedGroup_; }
    const ns::Array& favorites() const { return favorites_; }
    const ns::Array& recents() const { return recents_; }
    const std::map<std::string, std::shared_ptr<VXEffectSelectionCellController>>& cellControllers() const {
        return cellControllers_;
    }
    VXSearchField* searchField() const;
    VXButton* groupsMenuBtn() const { return groupsMenuBtn_; }
    VXButton* tooltipBtn() const { return tooltipBtn_; }
    QWidget* tooltipContainer() const { return tooltipContainer_; }
    QLabel* tooltipTitleLabel() const { return tooltipTitleLabel_; }
    QLabel* tooltipDescField() const { return tooltipDescField_; }
    QLabel* tooltipImageView() const { return tooltipImageView_; }
    VXBlurView* popoverView() const;
    QScrollArea* tableView() const { return tableView_; }
    // The tooltip's distance from the panel's top.
    double tooltipTopConstant() const { return tooltipTop_; }
    VXEditorContext editor() const;
    std::shared_ptr<VXIPLayer> activeLayer() const;

protected:
    void loadView() override;

private:
    struct Ids;
    VXImageProcessorProtocol* processor() const;
    bool developFiltersShown() const;
    ns::Array effectsInfo() const;
    ns::Array filtersForCategory(uint64_t id) const;
    void updateAllAdjLayers();
    void prepearFiltersForAll();
    void configGroupsMenu();
    void validateGroupsMenuWithIndex(uint64_t id);
    void observeActiveLayer();
    // The document, owner, shown name, identifier and favourite flag of a row cell.
    void configureCell(VXEffectSelectionCellController& cell, const std::string& identifier);
    void appTransitStart();
    void tuneTooltipForSelectedCell();
    void setupPopoverBackground();
    void sendHideReaction();
    // No row under the pointer: the selected one loses its highlight and the tooltip goes.
    void deselectCell();
    void viewShown(bool shown);

    uint64_t selectedFiltersCategory_ = All;
    ns::Array allAdjLayers_, adjLayersOfSelectedGroup_, filteredAdjLayersOfSelectedGroup_, favorites_, recents_;
    std::vector<uint64_t> categoriesForAll_;
    std::vector<ns::Array> filtersForAll_, filteredFiltersForAll_;
    std::map<std::string, std::shared_ptr<VXEffectSelectionCellController>> cellControllers_;
    // Row cells made for a filter listed in more than one section of "All"; each row needs a
    // view of its own.
    std::vector<std::shared_ptr<VXEffectSelectionCellController>> extraCells_;
    std::vector<std::shared_ptr<VXEffectSelectionCellController>> retiredCells_;
    std::vector<std::shared_ptr<VXFiltersCatalogSectionHeaderController>> headers_;
    std::weak_ptr<VXEffectSelectionCellController> selectedCell_;
    std::shared_ptr<VXSearchFieldController> searchFieldController_;
    std::shared_ptr<VXASuperMenu> groupsMenu_;
    bool groupsMenuOpen_ = false;
    std::weak_ptr<VXVelDebugModel> observedDebugModel_;
    ns::Observation activeLayerObservation_, sublayersObservation_;
    double tooltipTop_ = 0;
    bool commandL_ = false;
    QPointer<VXBlurView> popoverView_, tooltipBlurView_;
    QPointer<VXButton> groupsMenuBtn_, tooltipBtn_;
    QPointer<QWidget> searchFieldContainer_, tooltipContainer_, listContent_;
    QPointer<QVBoxLayout> listLayout_;
    QPointer<QScrollArea> tableView_;
    QPointer<QLabel> tooltipImageView_, tooltipTitleLabel_, tooltipDescField_;
};
