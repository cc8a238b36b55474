#pragma once

#include <QWidget>
#include <memory>

#include "Classes/Common/VXMainModelProtocol.h"

namespace ns {
struct Event;
}

// The root view of the extension's editor, in the host's window. It takes over what the
// application's own window does with the keyboard: no shortcut runs while a progress display
// covers the editor, a key that no control took goes to the keyboard shortcuts, and the
// backslash released alone ends the quick compare.
class VXExtensionContainerView : public QWidget {
public:
    explicit VXExtensionContainerView(QWidget* parent = nullptr);
    ~VXExtensionContainerView() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) { mainModel_ = model; }

    // A press that no control of the editor took; true when it counts as handled.
    bool performKeyEquivalent(const ns::Event& event);
    // True when the release was the end of the quick compare.
    bool keyUp(const ns::Event& event);
    // Whether a progress display covers the current window of the document.
    bool progressShown() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<VXMainModelProtocol> mainModel_;
};
