#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

// A placeholder into which a controller puts its content at run time: the content fills the
// container or sits at its centre, and follows the container's size.
class VXContainer : public QWidget {
public:
    explicit VXContainer(QWidget* parent = nullptr) : QWidget(parent) {}

    bool userInteractionDisabled() const { return userInteractionDisabled_; }
    // Clicks then pass to the views behind the container.
    void setUserInteractionDisabled(bool disabled);

    void addContentWithFitToSize(QWidget* view);
    // Keeps the view when it is already this container's content.
    void updateContentWithFitToSize(QWidget* view);
    void addContentWithAlignCenter(QWidget* view) { addContentWithAlignCenter(view, 0, 0); }
    void addContentWithAlignCenter(QWidget* view, double xShift, double yShift);
    void removeContent();
    // The view a click at the point (container coordinates) goes to; null while interaction is
    // disabled.
    QWidget* hitTest(const QPoint& point) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    struct Placement {
        QPointer<QWidget> view;
        bool fit = true;
        double xShift = 0, yShift = 0;
    };
    void place(const Placement& p) const;
    void applyInteraction(QWidget* view) const;

    std::vector<Placement> placements_;
    bool userInteractionDisabled_ = false;
};
