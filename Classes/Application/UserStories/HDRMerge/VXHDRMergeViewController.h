#pragma once

#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeControllerProtocol.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewController.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXContainer.h"

class QGraphicsOpacityEffect;
class VXHDROptionsController;

// The screen between choosing brackets and creating the merged document: the brackets ordered by
// exposure value in a grid, the merge settings, Cancel and Create. It sorts the set through the
// engine once, in the background, and keeps each bracket's exposure value. Main thread, apart
// from the sort.
class VXHDRMergeViewController : public VXViewController,
                                 public VXHDRPreviewControllerDelegate,
                                 public VXHDRMergeControllerProtocol {
public:
    // Registers the document's observers, starts the sort, loads the view transparent.
    static std::shared_ptr<VXHDRMergeViewController> initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model,
                                                                       const std::vector<ns::URL>& urls);
    ~VXHDRMergeViewController() override;

    QWidget* contentView() override { return VXViewController::contentView(); }
    void hdrMergeControllerShow() override;
    void hdrMergeControllerHideWithCompletion(std::function<void()> completion) override;
    const std::vector<ns::URL>& urls() const override { return urls_; }
    std::shared_ptr<VXHDRSettings> hdrSettingsModel() override;

    // A newly made list: re-embeds the children, hands it to the settings bar (which moves the
    // reference to its middle) and reloads the grid.
    void setUrls(const std::vector<ns::URL>& urls);
    const std::map<std::string, float>& urlsEVsDic() const { return urlsEVsDic_; }
    void setUrlsEVsDic(const std::map<std::string, float>& evs) { urlsEVsDic_ = evs; }

    const std::shared_ptr<VXHDRPreviewController>& hdrPreviewController();
    const std::shared_ptr<VXHDROptionsController>& hdrOptionsController();
    void configureViews();

    std::optional<float> evForURL(const ns::URL& url) const override;
    std::vector<ns::URL> urlsForHDRPreviewController(VXHDRPreviewController& controller) override;
    void hdrPreviewControllerRemoveUrl(VXHDRPreviewController& controller, const ns::URL& url) override;

    // Create (VXUIIdCreateHDR) disables the sender and passes the list and the settings; any other
    // mark passes nothing.
    void onReaction(VXButton* sender);
    void createHDR(const ns::Notification& notification);
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Called on the main thread once the engine's sort has answered and the list is applied.
    std::function<void()> sortAnsweredHandler;
    // Whether the engine's sort has answered (tests wait for it).
    bool sortAnswered() const { return sortAnswered_; }
    // The running fade, if any (tests drive it).
    QVariantAnimation* runningAnimation() const { return animation_; }
    double alpha() const;

    QLabel* headerLabel() const { return headerLabel_; }
    VXContainer* previewCollectionContainer() const { return previewCollectionContainer_; }
    VXContainer* settingsContainer() const { return settingsContainer_; }
    VXButton* cancelButton() const { return cancelButton_; }
    VXButton* createButton() const { return createButton_; }

    // The engine's sort is not for two callers at once; every caller of the application goes
    // through this (on any thread).
    using SortCompletion = std::function<void(const std::optional<std::vector<std::string>>& paths,
                                              const std::optional<std::vector<double>>& evs)>;
    static void sortPathsByEvs(const std::vector<std::string>& paths, const SortCompletion& completion);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXHDRMergeViewController() = default;
    void sortURLsByEvsAndRefresh();
    void fillURLsEVsDicWithDefaultValue();
    void applySortAnswer(const std::optional<std::vector<std::string>>& sorted, const std::optional<std::vector<double>>& evs,
                         const std::map<std::string, ns::URL>& original);
    void fadeTo(double alpha, bool easeInOut, std::function<void()> done);

    std::vector<ns::URL> urls_;
    std::map<std::string, float> urlsEVsDic_;
    std::shared_ptr<VXHDRPreviewController> preview_;
    std::shared_ptr<VXHDROptionsController> options_;
    bool sortAnswered_ = false;
    // Create handed the files and the settings object to the document, whose merge reads them on
    // its own thread: the dialog writes neither from then on.
    bool handedOver_ = false;
    std::function<void()> pendingHideCompletion_;
    QPointer<QLabel> headerLabel_;
    QPointer<VXContainer> previewCollectionContainer_, settingsContainer_;
    QPointer<VXButton> cancelButton_, createButton_;
    QPointer<QGraphicsOpacityEffect> opacity_;
    QPointer<QVariantAnimation> animation_;
};
