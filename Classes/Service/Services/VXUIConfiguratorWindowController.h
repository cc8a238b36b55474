/*
 * Declares a controller that owns its window and borrows the service it drives.
 */
#pragma once

#include <memory>

// With QWidget only declared, the destructor has to be defined in the source file.
class QLabel;
class QWidget;
class VXUserInterfaceService;

// The rules designer's window: Import, Export and the last result.
class VXUIConfiguratorWindowController {
public:
    explicit VXUIConfiguratorWindowController(VXUserInterfaceService& service);
    ~VXUIConfiguratorWindowController();

    void showWindow();
    void onImport();
    void onExport();
    void updateView();
    QLabel* messageLabel() const { return messageLabel_; }
    QWidget* window() const { return window_.get(); }

private:
    // Held by reference, so the service must outlive this controller.
    VXUserInterfaceService& service_;
    std::unique_ptr<QWidget> window_;
    // Owned by the window, not deleted here.
    QLabel* messageLabel_ = nullptr;
};
