#pragma once

#include <QImage>
#include <QPointF>
#include <cstdint>
#include <limits>
#include <memory>

#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Service/Services/VXMenu.h"
#include "VXSharedClasses/VXASuperMenu.h"

class QWidget;
class VXAbstractMenuItem;
class VXColorSelectionMenuRepresentable;

class VXColorSelectionMenuDelegate {
public:
    virtual ~VXColorSelectionMenuDelegate() = default;
    virtual void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable*,
                                                 const std::shared_ptr<VXColorSelectionMenuItem>&, int64_t) {}
};

// What both background menus offer: the current colour marked, shown from a view, the choice
// reported to the delegate and remembered.
class VXColorSelectionMenuRepresentable {
public:
    // Selecting this marks the saved colour.
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    virtual ~VXColorSelectionMenuRepresentable() = default;
    std::shared_ptr<VXColorSelectionMenuDelegate> selectionDelegate() const { return selectionDelegate_.lock(); }
    void setSelectionDelegate(const std::shared_ptr<VXColorSelectionMenuDelegate>& d) { selectionDelegate_ = d; }
    virtual void selectItemWithIndex(int64_t index) = 0;
    // Pops the menu up from a view for the pointer at `globalPosition`; nothing without a view.
    virtual void show(QWidget* sender, QPointF globalPosition) = 0;

    // A 20 × 20 image filled with the colour; transparent for an item without one.
    static QImage swatchImage(const VXColorSelectionMenuItem& item);

protected:
    void notifySelectionOfItem(const std::shared_ptr<VXColorSelectionMenuItem>& item, int64_t index);

private:
    std::weak_ptr<VXColorSelectionMenuDelegate> selectionDelegate_;
};

// The plain context menu: a "BACKGROUND" header, then one item per colour.
class VXColorSelectionMenuSimple : public VXMenu, public VXColorSelectionMenuRepresentable {
public:
    VXColorSelectionMenuSimple();
    void selectItemWithIndex(int64_t index) override;
    void selectBackground(const std::shared_ptr<ns::MenuItem>& item);
    void show(QWidget* sender, QPointF globalPosition) override;
};

// The pop-over menu in the application's style, without a header.
class VXColorSelectionMenuCustom : public VXASuperMenu, public VXColorSelectionMenuRepresentable {
public:
    VXColorSelectionMenuCustom();
    // Fills the items; run once the menu is owned by a shared pointer (the items point back to it).
    void buildItems();
    void selectItemWithIndex(int64_t index) override;
    void selectBackground(VXSuperMenuItem* item);
    void show(QWidget* sender, QPointF globalPosition) override;
};

class VXBackgroundColorSelectionMenu {
public:
    // Type 0 the plain menu, 1 the pop-over menu, anything else none.
    static std::shared_ptr<VXColorSelectionMenuRepresentable> menuWithType(
        unsigned type, const std::shared_ptr<VXColorSelectionMenuDelegate>& delegate = nullptr);
};
