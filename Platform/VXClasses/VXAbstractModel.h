#pragma once

#include <memory>
#include <mutex>
#include <vector>

// Anything that observes a model; concrete observers add the methods the model calls.
class VXModelObserver {
public:
    virtual ~VXModelObserver() = default;
};

class VXAbstractModel;

// Hears every change of the models it observes, whatever changed.
class VXAbstractModelObservingProtocol : public virtual VXModelObserver {
public:
    virtual void handleChangesWith(VXAbstractModel& model) = 0;
};

// Base of models that tell a list of observers about themselves. Observers are held weakly.
class VXAbstractModel {
public:
    virtual ~VXAbstractModel() = default;

    void addObserver(const std::shared_ptr<VXModelObserver>& observer);
    void removeObserver(const VXModelObserver* observer);
    std::vector<std::shared_ptr<VXModelObserver>> observers() const;

    // Calls the method on every observer of that class, with this model as the argument.
    template <class O, class M>
    void notifyObserversWithSelector(void (O::*selector)(M&)) {
        for (const auto& o : observers())
            if (auto typed = std::dynamic_pointer_cast<O>(o)) ((*typed).*selector)(static_cast<M&>(*this));
    }
    // The generic announcement: handleChangesWith on every observer that takes it.
    void notifyAboutChanges() { notifyObserversWithSelector(&VXAbstractModelObservingProtocol::handleChangesWith); }

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<VXModelObserver>> observers_;
};
