#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "Platform/Foundation/NotificationCenter.h"

// Puts the main window where it was when last closed (the very first one at its default place)
// and, for a document window, records its frame once a document has loaded and on closing (the
// application's end included).
class VXWindowParamsSyncer : public QObject {
    Q_OBJECT
public:
    explicit VXWindowParamsSyncer(QWidget* window);
    ~VXWindowParamsSyncer() override;

    void restoreWindowState();
    void documentDidLoad(const ns::Notification& notification);
    void windowDidBecomeKey();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool recordsFrame_ = false;
    bool observesKey_ = false;
    ns::Observation documentDidLoad_;
    ns::Observation applicationWillTerminate_;
};
