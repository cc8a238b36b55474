#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The invitation to review the application or send feedback: a modal window without a title
// bar. Every button ends the modal session with 1.
class VXRateWindow : public QDialog {
public:
    explicit VXRateWindow(QWidget* parent = nullptr);

    // Runs the window application-modal; true when the session ended with 1.
    static bool runWindow();
    // Called after an export or a share has prepared its images; asks nothing of the user.
    static void runWindowIfNeeded() {}

    static constexpr const char* kReviewLinkKey = "VXAppStoreSendReview";
    static constexpr const char* kFeedbackLinkKey = "VXAppStoreSendFeedback";

    void review();
    void feedback();
    void cancel();
    void closeWindow();

    QLabel* thanksForUsingTextField() const { return thanksForUsingTextField_; }
    QLabel* imageView() const { return imageView_; }
    QPushButton* reviewButton() const { return reviewButton_; }
    QPushButton* feedbackButton() const { return feedbackButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void awakeFromNib();
    void openLinkNamed(const char* key);

    QPointer<QLabel> thanksForUsingTextField_;
    QPointer<QLabel> imageView_;
    QPointer<QPushButton> reviewButton_, feedbackButton_, cancelButton_;
};
