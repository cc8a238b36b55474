#include "Platform/VXServices/Qt/VXSPluginsInstallWindow.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "Platform/VXServices/Qt/VXSLocalizationQt.h"

namespace {

const char* hostTitle(VXSPluginHost host) {
    switch (host) {
        case VXSPluginHost::Photoshop: return "Adobe Photoshop";
        case VXSPluginHost::Lightroom: return "Adobe Lightroom";
        case VXSPluginHost::Aperture: return "Apple Aperture";
        case VXSPluginHost::Elements: return "Adobe Photoshop Elements";
    }
    return "";
}

}  // namespace

VXSPluginsInstallWindow::VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName,
                                                 std::string applicationUUID,
                                                 std::shared_ptr<VXSPluginsInstaller> installer)
    : applicationName_(std::move(applicationName)),
      pluginAppName_(std::move(pluginAppName)),
      applicationUUID_(std::move(applicationUUID)),
      installer_(installer ? std::move(installer)
                           : std::make_shared<VXSPluginsInstaller>(applicationName_, pluginAppName_, applicationUUID_)) {
    installer_->statusDidChange = [this](VXSPluginHost host) {
        if (loaded_) updatePluginInstallStatus(host);
    };
    installer_->installDidFinish = [this](VXSPluginHost, bool installed) {
        if (!installed) installFailed_ = true;
        if (installsPending_ > 0) --installsPending_;
        if (loaded_) adjustInstallerStatus();
    };
}

VXSPluginsInstallWindow::~VXSPluginsInstallWindow() {
    // Answers still queued for the main thread must not reach a window that is gone.
    installer_->statusDidChange = nullptr;
    installer_->installDidFinish = nullptr;
    installer_->reinstallCheckDidFinish = nullptr;
    delete window_.data();
}

QDialog* VXSPluginsInstallWindow::window() {
    load();
    return window_;
}

void VXSPluginsInstallWindow::load() {
    if (loaded_) return;
    window_ = new QDialog;
    window_->setWindowTitle(QString::fromStdString(applicationName_) + " " + vxLocalizedQString("Plug-ins"));
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    contentView_ = new QWidget(window_);
    outer->addWidget(contentView_);
    loadInterface(contentView_);
    loaded_ = true;
    awakeFromNib();
}

void VXSPluginsInstallWindow::loadInterface(QWidget* contentView) {
    auto* layout = new QVBoxLayout(contentView);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (const VXSPluginHost host : kVXSPluginHosts) {
        const int row = static_cast<int>(index(host));
        grid->addWidget(new QLabel(QString::fromUtf8(hostTitle(host)), contentView), row, 0);
        auto* statusRow = new QWidget(contentView);
        statusRow->setMinimumWidth(240);
        auto* rowLayout = new QHBoxLayout(statusRow);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* field = new QLabel(statusRow);
        field->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(field);
        grid->addWidget(statusRow, row, 1);
        rows_[index(host)] = statusRow;
        status_[index(host)] = field;
    }
    summary_ = new QLabel(contentView);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    installButton_ = new QPushButton(vxLocalizedQString("Install"), contentView);
    auto* close = new QPushButton(vxLocalizedQString("Close"), contentView);
    buttons->addWidget(installButton_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(installButton_, &QPushButton::clicked, contentView, [this] { installPlugins(); });
    QObject::connect(close, &QPushButton::clicked, contentView, [this] {
        if (window_) window_->accept();
    });
}

void VXSPluginsInstallWindow::awakeFromNib() {
    updateUI();
    adjustInstallerStatus();
    installer_->checkAndUpdatePluginsAsync();
    for (const VXSPluginHost host : kVXSPluginHosts) installer_->validateInstallStatusAsync(host);
}

void VXSPluginsInstallWindow::present(QWidget* parent, std::function<void()> completion) {
    load();
    if (parent && window_->parentWidget() != parent) window_->setParent(parent, window_->windowFlags() | Qt::Sheet);
    window_->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (completion) {
        auto once = std::make_shared<std::function<void()>>(std::move(completion));
        QObject::connect(window_, &QDialog::finished, window_, [once](int) {
            if (*once) std::exchange(*once, nullptr)();
        });
    }
    window_->open();
}

void VXSPluginsInstallWindow::startForWindow(QWidget* parent, std::function<void()> completion) {
    present(parent, std::move(completion));
}

void VXSPluginsInstallWindow::chekAndReinstallPluginsIfNeedsForWindow(QWidget* parent) {
    QPointer<QWidget> target = parent;
    const bool hadWindow = parent != nullptr;
    installer_->reinstallCheckDidFinish = [this, target, hadWindow](bool needsReinstall) {
        // A document window closed meanwhile gets no sheet.
        if (!needsReinstall || (hadWindow && !target)) return;
        // Loading the window starts the update of the out-of-date plug-ins.
        present(target, nullptr);
    };
    installer_->checkNeedsReinstallAsync();
}

void VXSPluginsInstallWindow::updateUI() {
    updatePhotoshopPluginInstallStatus();
    updateLightroomPluginInstallStatus();
    updateAperturePluginInstallStatus();
    updateElementsPluginInstallStatus();
}

void VXSPluginsInstallWindow::adjustInstallerStatus() {
    bool allInstalled = true;
    for (const VXSPluginHost host : kVXSPluginHosts) allInstalled = allInstalled && installer_->isPluginInstalled(host);
    if (installButton_) installButton_->setEnabled(!allInstalled && installsPending_ == 0);
    if (!summary_) return;
    if (installsPending_ > 0)
        summary_->setText(vxLocalizedQString("Installing..."));
    else if (installFailed_)
        summary_->setText(vxLocalizedQString("Some plug-ins could not be installed."));
    else if (allInstalled)
        summary_->setText(vxLocalizedQString("All plug-ins are installed."));
    else
        summary_->clear();
}

void VXSPluginsInstallWindow::installPlugins() {
    if (installsPending_ > 0) return;
    installFailed_ = false;
    for (const VXSPluginHost host : kVXSPluginHosts) {
        if (installer_->isPluginInstalled(host)) continue;
        ++installsPending_;
        installer_->installPluginAsync(host);
    }
    if (loaded_) adjustInstallerStatus();
}

void VXSPluginsInstallWindow::updatePluginInstallStatus(VXSPluginHost host) {
    switch (host) {
        case VXSPluginHost::Photoshop: updatePhotoshopPluginInstallStatus(); break;
        case VXSPluginHost::Lightroom: updateLightroomPluginInstallStatus(); break;
        case VXSPluginHost::Aperture: updateAperturePluginInstallStatus(); break;
        case VXSPluginHost::Elements: updateElementsPluginInstallStatus(); break;
    }
    adjustInstallerStatus();
}

void VXSPluginsInstallWindow::showInstallStatus(VXSPluginHost host) {
    QLabel* field = status_[index(host)];
    if (!field) return;
    const bool installed = installer_->isPluginInstalled(host);
    field->setText(statusText(host, installed));
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, installed ? installedTextColor() : notInstalledTextColor());
    field->setPalette(palette);
}

void VXSPluginsInstallWindow::updatePhotoshopPluginInstallStatus() { showInstallStatus(VXSPluginHost::Photoshop); }
void VXSPluginsInstallWindow::updateLightroomPluginInstallStatus() { showInstallStatus(VXSPluginHost::Lightroom); }
void VXSPluginsInstallWindow::updateAperturePluginInstallStatus() { showInstallStatus(VXSPluginHost::Aperture); }
void VXSPluginsInstallWindow::updateElementsPluginInstallStatus() { showInstallStatus(VXSPluginHost::Elements); }

QString VXSPluginsInstallWindow::statusText(VXSPluginHost, bool installed) const {
    return installed ? vxLocalizedQString("Plug-in installed") : vxLocalizedQString("Plug-in not installed");
}

QColor VXSPluginsInstallWindow::notInstalledTextColor() const { return QColor(128, 128, 128); }
QColor VXSPluginsInstallWindow::installedTextColor() const { return QColor(0, 128, 0); }
