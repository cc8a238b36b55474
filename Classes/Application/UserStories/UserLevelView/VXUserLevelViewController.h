#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"

class QLabel;
class VXCATextLabel;
class VXUserLevelCardView;

// The level chooser: three cards (amateur, pro, super pro) on a panel that shrinks to fit small
// windows. Choosing a card sets the user level, which decides the panels and the default
// workspace the editor opens with; a saved document keeps the level unset. Main thread only.
class VXUserLevelViewController : public VXOnboardingViewController {
public:
    VXUserLevelViewController();
    ~VXUserLevelViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;

    uint64_t selectedUserLevel() const { return selectedUserLevel_; }
    // 1 amateur, 2 pro, 3 super pro.
    void setSelectedUserLevel(uint64_t level);
    bool documentFormat() const { return documentFormat_; }
    void autoComplete(const ns::Notification& notification);
    // Starts the move to the hand tool, opens the sample images and then lets the move finish.
    void newUserTransitFromOnboarding() override;

    // The scale that fits the panel into its container (never above 1), applied around its centre.
    void adjustOnboardingScale();
    double onboardingScale() const { return scale_; }
    static constexpr QSize kPanelSize{800, 440};

    // What the mouse monitor does with a move or a left-button release at a screen position.
    void handleMouseEvent(QEvent::Type type, QPoint globalPosition);
    VXUserLevelCardView* hoveredView() const { return hoveredView_; }
    VXUserLevelCardView* amateurView() const { return cards_[0]; }
    VXUserLevelCardView* proView() const { return cards_[1]; }
    VXUserLevelCardView* superProView() const { return cards_[2]; }
    VXCATextLabel* amateurButton() const { return buttons_[0]; }
    QWidget* backgroundView() const { return backgroundView_; }
    bool isMonitoring() const { return monitor_ != nullptr; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    class Monitor;
    void observeAppState();
    void configMonitors();
    void removeMonitor();
    void layoutPanel();
    void setHover(bool hover, VXUserLevelCardView* card);

    uint64_t selectedUserLevel_ = 0;
    bool documentFormat_ = false;
    double scale_ = 1.0;
    QPointer<QWidget> backgroundView_;
    QPointer<QLabel> titleLabel_;
    std::array<QPointer<VXUserLevelCardView>, 3> cards_;
    std::array<QPointer<VXCATextLabel>, 3> buttons_;
    std::array<QPointer<VXCATextLabel>, 3> names_;
    std::array<QPointer<QLabel>, 3> images_;
    QPointer<VXUserLevelCardView> hoveredView_;
    std::unique_ptr<Monitor> monitor_;
    ns::Observation autoCompleteObservation_;
    QPointer<QObject> resizeWatcher_;
};
