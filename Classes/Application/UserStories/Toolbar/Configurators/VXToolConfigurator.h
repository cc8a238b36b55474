#pragma once

#include <memory>
#include <string>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Platform/Foundation/NotificationCenter.h"

class QWidget;
class VXAppStateService;
class VXHistoryManagerProtocol;
class VXImageProcessorProtocol;

// What the editing tools' configurators share: the document they prepare (held weakly), the
// "Preparing..." sheet over its window, and running the set-up once the document's processor has
// its picture. The set-up runs once; a configurator that is dropped first runs nothing. Main
// thread only; made with std::make_shared.
class VXToolConfigurator : public std::enable_shared_from_this<VXToolConfigurator> {
public:
    explicit VXToolConfigurator(const VXEditorContext& editor) : editor_(editor) {}
    virtual ~VXToolConfigurator() = default;
    VXToolConfigurator(const VXToolConfigurator&) = delete;
    VXToolConfigurator& operator=(const VXToolConfigurator&) = delete;

    const VXEditorContext& editor() const { return editor_; }
    // The set-up itself, once the processor has loaded.
    virtual void obtainImageProcessor() = 0;
    void imageProcessorDidLoad(const ns::Notification& notification);
    // Waiting for the processor's picture.
    bool isWaitingForLoad() const { return loadObservation_.isActive(); }

protected:
    std::shared_ptr<VXAppStateService> appState() const;
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    QWidget* window() const;
    void beginPreparingSheet();
    void endSheet();
    // obtainImageProcessor now when the processor has loaded, else when it says so.
    void runWhenLoaded();
    // A new history manager for the mode: its progress display, its first step, made the
    // document's alternate manager. None when the injector makes none.
    std::shared_ptr<VXHistoryManagerProtocol> installModeHistory(bool showProgress, const std::string& firstStep);
    // Clipping overlays off while a copy is made, and back on where they were.
    void hideClippingOverlays();
    void restoreClippingOverlays();

    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    VXEditorContext editor_;
    ns::Observation loadObservation_;
    bool coldPixelsWereShown_ = false;
    bool hotPixelsWereShown_ = false;
};
