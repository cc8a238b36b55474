#pragma once

#include <memory>

#include "Classes/Application/Models/VXLcpModel/VXLcpModel.h"
#include "Classes/Service/Services/VXVelDebugModel.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

// What the debug panel shows of a document's tuning model, and the changes it makes to it. Any
// change of the model makes the panel reload. The model is held weakly; without it every value
// reads as off or 0 and changes go nowhere.
class VXVelDebugViewModel : public VXAbstractViewModel, public VXVelDebugModelObservingProtocol {
public:
    // Registers itself as an observer of the model.
    static std::shared_ptr<VXVelDebugViewModel> initWithDebugModel(const std::shared_ptr<VXVelDebugModel>& model);

    std::shared_ptr<VXVelDebugModel> debugModel() const { return debugModel_.lock(); }

    bool isLowResEnabled() const;
    bool isShowFPS() const;
    bool fastRAWEnabled() const;
    bool isDevelopFiltersShown() const;
    double lowResRetinaScale() const;
    double lowResNonRetinaScale() const;
    double minSideLength() const;
    double maxSideLength() const;
    // Whether a lens profile was found for the document's picture; none without a lens model.
    const std::shared_ptr<VXLcpModel>& lcpModel() const { return lcpModel_; }
    void setLcpModel(std::shared_ptr<VXLcpModel> model) { lcpModel_ = std::move(model); }
    bool lcpAvailable() const { return lcpModel_ && lcpModel_->lcpAvailable(); }

    void setLowResRetinaScale(double v);
    void updateLowResRetinaScale(double v) { setLowResRetinaScale(v); }
    void setLowResNonRetinaScale(double v);
    void updateLowResNonRetinaScale(double v) { setLowResNonRetinaScale(v); }
    void setMinSideLength(double v);
    void setMaxSideLength(double v);
    void changeLowResEnabledFlag();
    void changeShowFpsFlag();
    void changeFastRawOpeningFlag();
    void changeShowDevelopFilters();
    void resetToDefaults();

    void debugModelDidChangeEnableLowResFlag(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeShowDevelopFiltersFlag(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeShowFPSFlag(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeFastRAWFlag(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeLowResRetinaScale(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeLowResNonRetinaScale(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeMinSideLength(VXVelDebugModel&) override { notifyAboutChanges(); }
    void debugModelDidChangeMaxSideLength(VXVelDebugModel&) override { notifyAboutChanges(); }

private:
    std::weak_ptr<VXVelDebugModel> debugModel_;
    std::shared_ptr<VXLcpModel> lcpModel_;
};
