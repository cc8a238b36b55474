#pragma once

#include <string>

#include "Platform/AppKit/Qt/ViewController.h"

// A view controller whose interface file always comes from the application's bundle, whatever
// bundle it is given.
class VXBundleViewController : public ns::ViewController {
public:
    explicit VXBundleViewController(const std::string& nibName = {}, const std::string& bundlePath = {});
};
