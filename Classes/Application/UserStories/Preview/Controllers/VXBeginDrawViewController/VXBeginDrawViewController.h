/*
 * Pairs the message last set with the label that displays it.
 */
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include "Classes/Common/VXBundleViewController.h"

// A one-line message panel over the canvas.
class VXBeginDrawViewController : public VXBundleViewController {
public:
    VXBeginDrawViewController();
    const QString& message() const { return message_; }
    void setMessage(const QString& message);
    QLabel* messageTextField() {
        // The label is made in loadView, so the view is asked for first.
        view();
        return messageTextField_;
    }

protected:
    void loadView() override;

private:
    QString message_;
    QPointer<QLabel> messageTextField_;
};
