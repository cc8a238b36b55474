#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXBundleViewController.h"
#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXNotificationObserver.h"

// The base of the document window's view controllers: it holds its document weakly and keeps
// the observers it wants for that document as one group, renewed whenever the document changes.
// Main thread only.
class VXViewController : public VXBundleViewController,
                         public VXContainerProtocol,
                         public std::enable_shared_from_this<VXViewController> {
public:
    explicit VXViewController(const std::string& nibName = {}, const std::string& bundlePath = {});
    ~VXViewController() override;

    // Sets the document given at creation and registers its observers (after construction, so
    // that a subclass's records are the ones used).
    void initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model);

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    QWidget* contentView() override { return view(); }

    // The observations wanted for the current document; built anew on each call.
    virtual std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() { return {}; }
    void addNotificationObserversForMainModel(const std::shared_ptr<VXMainModelProtocol>& model);
    void remNotificationObserversForMainModel(const std::shared_ptr<VXMainModelProtocol>& model);
    std::size_t registeredObservationCount() const { return registrations_.size(); }

private:
    struct Registration {
        std::weak_ptr<const void> target;
        std::string key;
        const void* object;
        ns::Observation observation;
    };
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::vector<Registration> registrations_;
};
