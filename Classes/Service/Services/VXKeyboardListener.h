#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

// Posted on the main thread with the listener as object whenever the Option (Alt) key goes down
// or up; "VXOptionKeyDidChangeStateKey" holds the new state.
inline constexpr const char* VXOptionKeyDidChangeStateNotification = "VXOptionKeyDidChangeStateNotification";
inline constexpr const char* VXOptionKeyDidChangeStateKey = "VXOptionKeyDidChangeStateKey";

// Follows the Option key for the whole application through an application event filter that
// passes every event on.
class VXKeyboardListener : public QObject {
public:
    static VXKeyboardListener& sharedInstance();

    bool isOptionKeyPressed() const { return optionKeyPressed_; }
    // Announces only a change.
    void setOptionKeyPressed(bool pressed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VXKeyboardListener() = default;
    void installOnApplication();

    QPointer<QCoreApplication> installedOn_;
    bool optionKeyPressed_ = false;
};
