#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXClasses/VXObject.h"

class VXButton;
class VXSearchField;
class QObject;

class VXSearchFieldControllerDelegate {
public:
    virtual ~VXSearchFieldControllerDelegate() = default;
    virtual void searchFieldTextDidChange(VXSearchField* field) = 0;
    // Optional: nothing means the delegate does not implement it.
    virtual std::optional<bool> searchFieldDoCommandBySelector(VXSearchField*, const std::string&) { return std::nullopt; }
};

// Pairs the search field with a clear button of its own: text changes and editing commands go
// to the delegate (held weakly; one that does not adopt the interface hears nothing), and the
// button shows only while there is text.
class VXSearchFieldController : public ns::ViewController {
public:
    explicit VXSearchFieldController(std::weak_ptr<VXObject> delegate = {});
    ~VXSearchFieldController() override;

    VXSearchField* searchField() { return view() ? searchField_.data() : nullptr; }
    VXButton* clearSearchFieldButton() { return view() ? clearButton_.data() : nullptr; }
    std::shared_ptr<VXObject> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VXObject> delegate) { delegate_ = std::move(delegate); }

    void viewWillAppear();
    void validateClearSearchFieldButtonAnimated(bool animated);
    void searchFieldTextDidChange(VXSearchField* field);
    void clearSearchFieldButtonClicked();
    // An editing command of the field ("cancelOperation:", "insertNewline:", "moveUp:",
    // "moveDown:"); true when the delegate handled it.
    bool controlTextViewDoCommandBySelector(VXSearchField* control, const std::string& command);

protected:
    void loadView() override;

private:
    class KeyCommands;
    std::weak_ptr<VXObject> delegate_;
    QPointer<VXSearchField> searchField_;
    QPointer<VXButton> clearButton_;
    KeyCommands* commands_ = nullptr;
};
