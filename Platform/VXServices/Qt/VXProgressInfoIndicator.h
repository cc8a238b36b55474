#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QLabel;

// A titled busy indicator laid over a view: a small rounded panel with a spinner and a title,
// centred on the view and following its size. Main thread only.
class VXProgressInfoIndicator {
public:
    VXProgressInfoIndicator();
    ~VXProgressInfoIndicator();
    VXProgressInfoIndicator(const VXProgressInfoIndicator&) = delete;
    VXProgressInfoIndicator& operator=(const VXProgressInfoIndicator&) = delete;

    // Shows over the view (moving there from any other view) with the title.
    void showProgressForView(QWidget* view, const std::string& title);
    void hideProgress();

    bool isShown() const;
    std::string title() const;
    QWidget* hostView() const;
    QWidget* panel() const { return panel_; }

private:
    QPointer<QWidget> panel_;
    QPointer<QLabel> label_;
};
