/*
 * Declares the page that owns the model, the thumbnail store and the grid controller, and stands
 * as delegate to the first and the last. The three are made on first use through their accessors,
 * while the widgets appear when the view loads. Events flow from widgets and drops into the model,
 * and come back through the batchPreviewModel callbacks, which refresh the grid and the controls.
 * The owner sets the two handlers to learn that the user goes on or leaves. Virtual methods let a
 * subclass change the layout and the refresh.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewCollectionDelegate.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXClasses/VXObject.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class VXAbstractButton;
class VXBatchPreviewCollectionViewConrtoller;
class VXSOpenDragView;
class VXSSpinner;
class VXThumbBatchPreview;

inline constexpr const char* kVXBatchPreviewIncludeSubfoldersKey = "VXBatchPreviewIncludeSubfolders";
inline constexpr const char* kVXLastOpenedDirectoryPreviewKey = "LastOpenedDirectoryPreview";

// The input page of the batch window: files come in by the open panel or a drop and show as a
// grid of thumbnails; the process button hands the model on. Made through
// VXProperClass::newInstance("VXBatchPreviewController"), so the product page is the one made.
class VXBatchPreviewController : public ns::ViewController,
                                 public VXObject,
                                 public VXBatchPreviewModelDelegate,
                                 public VXBatchPreviewCollectionDelegate,
                                 public std::enable_shared_from_this<VXBatchPreviewController> {
public:
    VXBatchPreviewController();
    // Defined in the .cpp because the unique_ptr member needs the complete grid controller type to
    // delete it, and here that type is just declared.
    ~VXBatchPreviewController() override;

    // Receives the shared model itself, not a copy of its list. When unset, the process button
    // still pauses thumbnail generation but nothing is handed on.
    std::function<void(const std::shared_ptr<VXBatchPreviewModel>&)> completionHandler;
    // Runs for the close button and for a plain Escape; before the latter, queued reads are
    // cancelled and thumbnails cleared.
    std::function<void()> closeBatchHandler;

    const std::shared_ptr<VXBatchPreviewModel>& model();
    const std::shared_ptr<VXThumbBatchPreview>& batchThumb();
    VXBatchPreviewCollectionViewConrtoller& singleCollectionController();
    // Returns the URLs by way of model(), so it creates the model if there is none yet.
    VXBatchPreviewModel::URLList urls() { return model()->URLs(); }
    std::vector<VXBatchPreviewModel::Bracket> brackets() { return model()->brackets(); }

    virtual void viewWillAppear();
    void loadImagesButtonPressed();
    void processButtonPressed();
    void closeBatch();
    void includeSubfoldersChange();
    void includeSubfoldersOpenPanelChange(bool on);
    // Escape without modifiers clears and closes; the event goes on in every case.
    void keyDown(QKeyEvent* event);
    // The grid's way into the same Escape handling as keyDown.
    void previewCollection(QKeyEvent* keyDownEvent) override;
    void clearPhotos();
    void cancelProcessingAndClearPhotos();
    void clearThumbs();
    void cancelGeneratingThumbs();
    void clearAndClose();
    // A subclass that shows another list can override this to refresh it; the model's change
    // callback goes through here.
    virtual void reloadData();
    void updateCheckboxesIncludeSubfolders(bool on);
    void showInvalidFileAlertForPath(const std::string& path);
    // What a confirmed panel and a drop both do.
    void addURLs(const std::vector<ns::URL>& urls);
    bool validateDrop(const std::vector<ns::URL>& urls);
    virtual void adjustUI();

    void batchPreviewModelDidChange(VXBatchPreviewModel&) override;
    void batchPreviewModel(VXBatchPreviewModel&, const std::string& foundInvalidFile) override;
    void batchPreviewModelDidFinishLoadURLs(VXBatchPreviewModel&) override;

    // Outlets.
    QPushButton* loadButton() { return view(), loadButton_; }
    QPushButton* addMoreImagesButton() { return view(), addMoreButton_; }
    QPushButton* processButton() { return view(), processButton_; }
    QPushButton* closeButton() { return view(), closeButton_; }
    VXSOpenDragView* dragView() { return view(), dragView_; }
    QWidget* dragPreviewView() { return view(), dragPreviewView_; }
    QCheckBox* includeSubfoldersCheckBox() { return view(), includeSubfoldersCheckBox_; }
    VXSSpinner* spinner() { return view(), spinner_; }
    QLabel* processingLabel() { return view(), processingLabel_; }
    QWidget* previewContainer() { return view(), previewContainer_; }
    QWidget* buttonContainer() { return view(), buttonContainer_; }
    QWidget* collectionsBackgroundView() { return view(), collectionsBackground_; }
    // The open panel's check box while the panel runs; its last state otherwise.
    bool includeSubfoldersAccessoryState() const { return accessoryState_; }

protected:
    void loadView() override;
    virtual void awakeFromNib();
    virtual void configureButtonContainer();
    virtual void configurePreviewContainer();
    void configureIncludeSubfolder();
    void configureDrag();
    void configureUI();
    void addToPreviewContainer(QWidget* list);
    // True from the moment addURLs is called, even before the queue starts on the files.
    bool readingFiles() { return model()->parsingURLs(); }

    QWidget* buttonContainer_ = nullptr;
    QWidget* previewContainer_ = nullptr;
    QPushButton* processButton_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* addMoreButton_ = nullptr;
    QWidget* dragPreviewView_ = nullptr;
    QWidget* collectionsBackground_ = nullptr;
    QLabel* processingLabel_ = nullptr;
    VXSSpinner* spinner_ = nullptr;

private:
    // Null until model() is first called. The destructor relies on this to avoid making a model
    // just to shut it down.
    std::shared_ptr<VXBatchPreviewModel> model_;
    std::shared_ptr<VXThumbBatchPreview> batchThumb_;
    // Holds raw pointers back to the page, so it must not outlive it; sole ownership here sees to
    // that.
    std::unique_ptr<VXBatchPreviewCollectionViewConrtoller> singleCollectionController_;
    QPushButton* closeButton_ = nullptr;
    VXSOpenDragView* dragView_ = nullptr;
    QCheckBox* includeSubfoldersCheckBox_ = nullptr;
    QWidget* headerView_ = nullptr;
    // Starts as true, the same value that configureIncludeSubfolder stores on a first run.
    bool accessoryState_ = true;
    // Owned here because the drop view is given just the raw pointer.
    std::shared_ptr<class VXSOpenDragViewDelegate> dragDelegate_;
};
