/*
 * Hands the application bundle's path to the base controller and ignores the bundle path argument.
 */
#include "Classes/Common/VXBundleViewController.h"

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

VXBundleViewController::VXBundleViewController(const std::string& nibName, const std::string&)
    : ns::ViewController(nibName, VXBundleAdditions::appBundle().bundlePath()) {}
