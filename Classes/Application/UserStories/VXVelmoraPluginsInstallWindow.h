#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <array>

#include "Classes/Common/Views/VXCollapsedContainer.h"
#include "Platform/VXServices/Qt/VXSPluginsInstallWindow.h"

class QLabel;
class QPropertyAnimation;

// The application's installer window: its content fades in, the installer's checks start as
// soon as it is loaded, and an installed host gets a small mark just left of its status text.
// A mark sits in the host's row at the status field's horizontal centre plus its constraint.
class VXVelmoraPluginsInstallWindow : public VXSPluginsInstallWindow {
public:
    using VXSPluginsInstallWindow::VXSPluginsInstallWindow;

    QColor notInstalledTextColor() const override;
    QColor installedTextColor() const override;

    void updatePhotoshopPluginInstallStatus() override;
    void updateLightroomPluginInstallStatus() override;
    void updateAperturePluginInstallStatus() override;
    void updateElementsPluginInstallStatus() override;

    QLabel* installedIcon(VXSPluginHost host) const { return icons_[slot(host)]; }
    const VXLayoutConstraint& installIconConstraint(VXSPluginHost host) const { return constraints_[slot(host)]; }
    // The content's fade-in, while it exists.
    QPropertyAnimation* contentFadeAnimation() const { return fade_; }
    double contentAlpha() const { return contentAlpha_; }

protected:
    void loadInterface(QWidget* contentView) override;
    void awakeFromNib() override;

private:
    static std::size_t slot(VXSPluginHost host) { return static_cast<std::size_t>(host); }
    void updateInstalledIcon(VXSPluginHost host);
    void placeIcon(VXSPluginHost host);

    std::array<QPointer<QLabel>, 4> icons_;
    std::array<VXLayoutConstraint, 4> constraints_{};
    QPointer<QPropertyAnimation> fade_;
    double contentAlpha_ = 1;
};
