#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>
#include <string>

#include <QLabel>
#include "Classes/Application/UserStories/VXLineProgressView.h"

// The sheet of a long operation: a title over an animated bar, on a dimming background.
class VXProgressWindow : public QDialog {
    Q_OBJECT
public:
    static VXProgressWindow* progressWindow();
    static VXProgressWindow* progressWindowWithTitle(const std::string& title);

    const std::optional<std::string>& progressTitle() const { return progressTitle_; }
    // The title is a localisation key; an empty one shows "Loading...".
    void setProgressTitle(const std::optional<std::string>& title);
    bool showDisabledBackground() const { return showDisabledBackground_; }
    void setShowDisabledBackground(bool show);
    void updateProgressTitle();

    QLabel* titleTextField() const { return titleTextField_; }
    QWidget* backgroundDisablingView() const { return backgroundDisablingView_; }

    // The embedded form (the Photos extension shows progress inside the host's window): a view
    // to cover the editor with, holding this panel centred at progressViewTopConstraint below
    // its top. Made on first use; it owns the panel from then on.
    QWidget* contentView();
    double progressViewTopConstraint() const { return progressViewTopConstraint_; }
    // The panel's place in the embedded form: 32 points below the top of the editor.
    void adjustPosition();

protected:
    explicit VXProgressWindow(QWidget* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QPointer<QLabel> titleTextField_;
    QPointer<QWidget> backgroundDisablingView_;

private:
    void placeInContentView();

    std::optional<std::string> progressTitle_;
    bool showDisabledBackground_ = false;
    QPointer<QWidget> contentView_;
    double progressViewTopConstraint_ = 0;
};

// The sheet with a determinate bar and, when shown, a percent label.
class VXProgressWithPercentsWindow : public VXProgressWindow {
    Q_OBJECT
public:
    static VXProgressWithPercentsWindow* progressWindow();
    static VXProgressWithPercentsWindow* progressWindowWithTitle(const std::string& title);

    bool showPercents() const { return showPercents_; }
    void setShowPercents(bool show);
    double progress() const { return progress_; }
    void setProgress(double progress);
    void forceHangAnimation();
    void updateProgress();

    QLabel* percentTextField() const { return percentTextField_; }
    VXLineProgressView* lineProgressView() const { return lineProgressView_; }

private:
    explicit VXProgressWithPercentsWindow(QWidget* parent = nullptr);
    bool showPercents_ = true;
    double progress_ = 0.0;
    QPointer<QLabel> percentTextField_;
    QPointer<VXLineProgressView> lineProgressView_;
};
