#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <string>

namespace ns {

// Owns a view, made on first use. The interface file is named by the nib name and looked for in
// the bundle at the given path.
class ViewController {
public:
    explicit ViewController(std::string nibName = {}, std::string nibBundlePath = {});
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::string& nibName() const { return nibName_; }
    const std::string& nibBundlePath() const { return nibBundlePath_; }
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    void setView(QWidget* view);
    // The size the controller's content asks for (a row reports its height so, width 0).
    virtual QSizeF preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(const QSizeF& size) { preferredContentSize_ = size; }

protected:
    // Makes the view; the default is an empty widget.
    virtual void loadView();
    virtual void viewDidLoad() {}

private:
    std::string nibName_;
    std::string nibBundlePath_;
    QPointer<QWidget> view_;
    QSizeF preferredContentSize_;
};

}  // namespace ns
