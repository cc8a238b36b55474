#pragma once

#include <string>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"

// This product's filter body: no blend-mode, reset or delete button (the header row resets), and
// row controllers kept by row and handed the effect now at their row. A kept controller serves
// only an effect of the kind it was made for; another kind gets a new one in its place.
class VXCorAdjustViewController : public VXAdjustViewController {
public:
    VXCorAdjustViewController();
    double bottomSpace() const override { return 19; }
    std::shared_ptr<ns::ViewController> controllerForItem(VXSOutlineItem item, std::size_t index) override;
    std::size_t cachedControllersCount() const { return cahcedControllers_.size(); }

protected:
    void viewDidLoad() override;

private:
    struct Cached {
        std::string kind;
        std::shared_ptr<ns::ViewController> controller;
    };
    std::vector<Cached> cahcedControllers_;
};
