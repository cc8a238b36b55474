#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

// The base of the sheet's views: showInView fills a container with a new view of the class.
class VXView : public QWidget {
public:
    explicit VXView(QWidget* parent = nullptr) : QWidget(parent) {}

    // Every earlier view of the container goes; the new one fills it.
    template <typename View>
    static View* showInView(QWidget* container) {
        QLayout* layout = container->layout();
        if (!layout) {
            layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Out of the container at once (a view may be replaced from its own button's click,
            // so it is deleted later, not now).
            layout->removeWidget(child);
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
        auto* view = new View(container);
        layout->addWidget(view);
        view->show();
        return view;
    }
};
