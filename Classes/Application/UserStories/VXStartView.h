#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class VXButton;
class VXLocalizedTextField;
class VXSOpenDragView;

// The start screen's layout: a drop area holding the Open button, the sample and batch buttons
// below it, the four links with their captions, and the version and copyright lines at the
// bottom. Its controller fills and answers it.
class VXStartView : public QWidget {
    Q_OBJECT
public:
    explicit VXStartView(QWidget* parent = nullptr);

    // The line written once the start view is up (the end of the road so far when run headless).
    static constexpr const char* kShownLogLine = "VXStartView: start view shown";

    VXSOpenDragView* dragView() const { return dragView_; }
    VXButton* openButton() const { return openButton_; }
    VXButton* batchProcessingButton() const { return batchProcessingButton_; }
    VXButton* loadSampleImagesButton() const { return loadSampleImagesButton_; }
    VXLocalizedTextField* copyrightLabel() const { return copyrightLabel_; }
    VXLocalizedTextField* versionLabel() const { return versionLabel_; }
    VXButton* appProductButton() const { return appProductButton_; }
    VXButton* appNewsButton() const { return appNewsButton_; }
    VXButton* appGuideButton() const { return appGuideButton_; }
    VXButton* appPresetsButton() const { return appPresetsButton_; }
    VXLocalizedTextField* appProductTitle() const { return appProductTitle_; }
    VXLocalizedTextField* appNewsTitle() const { return appNewsTitle_; }
    VXLocalizedTextField* appGuideTitle() const { return appGuideTitle_; }
    VXLocalizedTextField* appPresetsTitle() const { return appPresetsTitle_; }

    // Called each time the view is shown.
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool announced_ = false;
    VXSOpenDragView* dragView_ = nullptr;
    VXButton* openButton_ = nullptr;
    VXButton* batchProcessingButton_ = nullptr;
    VXButton* loadSampleImagesButton_ = nullptr;
    VXLocalizedTextField* copyrightLabel_ = nullptr;
    VXLocalizedTextField* versionLabel_ = nullptr;
    VXButton* appProductButton_ = nullptr;
    VXButton* appNewsButton_ = nullptr;
    VXButton* appGuideButton_ = nullptr;
    VXButton* appPresetsButton_ = nullptr;
    VXLocalizedTextField* appProductTitle_ = nullptr;
    VXLocalizedTextField* appNewsTitle_ = nullptr;
    VXLocalizedTextField* appGuideTitle_ = nullptr;
    VXLocalizedTextField* appPresetsTitle_ = nullptr;
};
