/*
 * Keeps the tour's "already shown" mark in a property list and decides where the user goes when
 * the onboarding ends. Reads and writes take the whole dictionary through savedSettings and
 * setSavedSettings, with no copy kept in memory, so a later question sees what is in the file at
 * that moment.
 */
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"

#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLogger.h"

std::string VXOnboardingViewController::settingsPlistPath() {
    return ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "settings.plist");
}

ns::Dictionary VXOnboardingViewController::savedSettings() {
    const auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(settingsPlistPath());
    if (!value || !value->asDictionary()) return {};
    return *value->asDictionary();
}

void VXOnboardingViewController::setSavedSettings(const ns::Dictionary& settings) {
    ns::PropertyListSerialization::writePropertyList(ns::Value(settings), settingsPlistPath(), true);
}

bool VXOnboardingViewController::savedOnboardingAlreadyShown() {
    const ns::Dictionary settings = savedSettings();
    const ns::Value* shown = ns::find(settings, kOnboardingAlreadyShownKey);
    if (!shown) return false;
    if (const bool* b = shown->asBool()) return *b;
    // A number stands for its truth: zero is false, anything else true.
    if (const int64_t* i = shown->asInteger()) return *i != 0;
    // A value of another type, such as a string, counts as not shown, the same as a missing key.
    return false;
}

void VXOnboardingViewController::setOnboardingAlreadyShown() {
    // The dictionary is read first because the write replaces the whole file; writing the mark
    // alone would drop the other settings.
    ns::Dictionary settings = savedSettings();
    settings[kOnboardingAlreadyShownKey] = ns::Value(true);
    setSavedSettings(settings);
}

void VXOnboardingViewController::startTransitFromOnboarding() {
    // The cast also yields null when there is no main model, so both cases end in the log line.
    const auto document = std::dynamic_pointer_cast<VXOnboardingMainModelProtocol>(mainModel());
    if (!document) {
        VXSLog(std::source_location::current(), "The main model cannot load an image");
        return;
    }
    if (document->originalImagePath().empty())
        newUserTransitFromOnboarding();
    else
        document->loadModel();
}
