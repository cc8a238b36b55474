// The panels of the develop layer: the lens and transform panel of modes 1007 and 1008 over the
// shipped catalogue's develop layer, its check-box control, and the develop panel's tabs.
#include "Toolbar/FilterListFixture.h"

#include "support/TestData.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXALCParameterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXDCPParameterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXRawDevelopViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewModel.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXDodgeBurnViewController/VXDodgeBurnViewController.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXDCPHelper.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXAnalytics.h"

namespace {

using namespace paneltest;

// A picture layer that says whether it is raw, with the develop layer the test gives it.
struct PictureLayer : DevelopingLayer, VXLayerWithLensProtocol {
    bool raw = false;
    bool adjustment = false;
    std::string camera, model;
    bool isRaw() const override { return raw; }
    bool isAdjustmentLayer() const override { return adjustment; }
    std::shared_ptr<VXIPLayer> developLayer() override { return develop; }
    std::optional<VXExifInfo> exifInfo() const override {
        VXExifInfo info;
        info.isRaw = raw;
        info.cameraName = camera;
        info.cameraModel = model;
        return info;
    }
};

struct PictureProcessor : ListProcessor {
    std::shared_ptr<PictureLayer> picture = std::make_shared<PictureLayer>();
    std::shared_ptr<VXIPLayer> activeLayer() const override { return picture; }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {picture}; }
};

// A document over a picture whose develop layer comes from the shipped catalogue.
struct DevelopDocument {
    std::shared_ptr<PictureProcessor> processor = std::make_shared<PictureProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXAppStateService> state;

    explicit DevelopDocument(bool raw = false) {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        document->setImageProcessor(processor);
        document->setHistoryManager(processor->history);
        processor->picture->raw = raw;
        processor->picture->setParent(std::static_pointer_cast<VXParentLayerProtocol>(processor));
        processor->picture->develop = makeDevelop();
        state = document->appState();
        state->forceTransit(VXModeHand);
    }
    ~DevelopDocument() { ns::Bundle::setMainBundlePath({}); }
    std::shared_ptr<VXIPLayer> makeDevelop() {
        auto develop = VXIPEffectsProvider().makeAdjustmentLayerWithIdentifier("DevelopAdjustmentLayer", processor->picture);
        if (develop) processor->picture->addLayer(develop);
        return develop;
    }
    std::shared_ptr<VXEffectViewModel> modelFor(const std::shared_ptr<VXIPLayer>& develop) {
        auto model = std::make_shared<VXEffectViewModel>(document);
        model->setLayer(develop);
        if (develop && develop->effects() && !develop->effects()->empty()) model->setEffect(develop->effects()->front());
        return model;
    }
    bool enter(VXMode mode) {
        state->transitStartWithRelease(mode);
        return ns::RunLoop::main().runUntil([&] { return state->currentMode() == mode; }, std::chrono::seconds(10));
    }
};

// Every posting of one notification, in order.
struct Posts {
    std::vector<ns::Notification> seen;
    ns::Observation observation;
    explicit Posts(const char* name)
        : observation(ns::NotificationCenter::defaultCenter().addObserver(
              name, nullptr, [this](const ns::Notification& n) { seen.push_back(n); })) {}
    std::size_t count() const { return seen.size(); }
    const ns::Notification& at(std::size_t i) const { return seen.at(i); }
};

std::vector<std::string> identifiersOf(const VXLensAndTransformAdjustVC::Controllers& controllers) {
    std::vector<std::string> out;
    for (const auto& c : controllers) out.push_back(c->parameter() ? c->parameter()->identifier().value_or("") : "");
    return out;
}

std::shared_ptr<VXParamViewController> controllerOf(const VXLensAndTransformAdjustVC::Controllers& controllers,
                                                    const std::string& identifier) {
    for (const auto& c : controllers)
        if (c->parameter() && c->parameter()->identifier() == identifier) return c;
    return nullptr;
}

struct LensPanel : DevelopDocument {
    std::shared_ptr<VXLensAndTransformAdjustVC> panel = std::make_shared<VXLensAndTransformAdjustVC>();
    LensPanel() {
        panel->setMainModel(document);
        panel->setViewModel(modelFor(processor->picture->develop));
        panel->view()->resize(300, int(VXLensAndTransformAdjustVC::kHeight));
    }
    QWidget* shown() const {
        const auto children = panel->adjustersContainer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        return children.size() == 1 ? children.front() : nullptr;
    }
};

TEST(LensAndTransformPanel, EachModeShowsItsGroupUnderItsTitleAndSwitchingSwapsTheSameControls) {
    LensPanel t;
    ASSERT_TRUE(t.panel->lensCorrectionEffect());
    EXPECT_EQ(t.panel->lensCorrectionEffect()->identifier(), "VEXALensCorrectionEffect");
    // The library keeps the three switches out of the groups (they are its hidden parameters);
    // the develop panel's Lens tab has them.
    EXPECT_EQ(identifiersOf(t.panel->lensVCs()), (std::vector<std::string>{"Distortion", "Vignette", "Vignette Midpoint"}));
    EXPECT_EQ(identifiersOf(t.panel->transformVCs()),
              (std::vector<std::string>{"Vertical", "Horizontal", "Rotate", "Aspect", "Scale", "OffsetX", "OffsetY"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXContinuousParamViewController>(controllerOf(t.panel->lensVCs(), "Distortion")));
    // Stacked once, top to bottom, named by place.
    const auto rows = t.panel->lensContainer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.front()->objectName(), "view_0");

    ASSERT_TRUE(t.enter(VXModeFilterLensCorrection));
    EXPECT_EQ(t.panel->titleLabel()->text(), "Lens Correction");
    EXPECT_EQ(t.shown(), t.panel->lensContainer());
    const auto lensControls = t.panel->lensVCs();
    const QWidget* firstRow = lensControls.front()->view();

    ASSERT_TRUE(t.enter(VXModeFilterTransform));
    EXPECT_EQ(t.panel->titleLabel()->text(), "Transform");
    EXPECT_EQ(t.shown(), t.panel->transformContainer());
    ASSERT_TRUE(t.enter(VXModeFilterLensCorrection));
    EXPECT_EQ(t.shown(), t.panel->lensContainer());
    EXPECT_EQ(t.panel->lensVCs(), lensControls);
    EXPECT_EQ(t.panel->lensVCs().front()->view(), firstRow);
}

TEST(LensAndTransformPanel, OnlyDistortionAndTheTransformSlidersAskForTheGridAndOnlyInTheTwoModes) {
    LensPanel t;
    Posts heard(kVXSliderViewHighlightedNotification);
    const auto callbackOf = [&](const std::string& id) {
        auto c = controllerOf(t.panel->lensVCs(), id);
        if (!c) c = controllerOf(t.panel->transformVCs(), id);
        return c ? c->highlightedCallback() : std::function<void(bool)>();
    };
    for (const char* id : {"Vignette", "Vignette Midpoint"}) EXPECT_FALSE(callbackOf(id)) << id;
    for (const char* id : {"Distortion", "Vertical", "Horizontal", "Rotate", "Aspect", "Scale", "OffsetX", "OffsetY"})
        ASSERT_TRUE(callbackOf(id)) << id;

    callbackOf("Distortion")(true);  // in the hand mode
    EXPECT_EQ(heard.count(), 0u);
    ASSERT_TRUE(t.enter(VXModeFilterTransform));
    callbackOf("Rotate")(true);
    callbackOf("Rotate")(false);
    ASSERT_EQ(heard.count(), 2u);
    EXPECT_EQ(heard.at(0).object, vxIdentity(t.document.get()));
    EXPECT_TRUE(ns::find(heard.at(0).userInfo, "highlighted")->boolValue());
    EXPECT_FALSE(ns::find(heard.at(1).userInfo, "highlighted")->boolValue());
}

TEST(LensAndTransformPanel, ResetTouchesOnlyTheModesGroupAfterItsCancelEvent) {
    LensPanel t;
    auto distortion = controllerOf(t.panel->lensVCs(), "Distortion")->parameter();
    auto rotate = controllerOf(t.panel->transformVCs(), "Rotate")->parameter();
    distortion->setValue(30);
    rotate->setValue(20);
    t.panel->resetButtonClicked();  // hand mode: nothing
    EXPECT_EQ(rotate->value(), 20);

    ASSERT_TRUE(t.enter(VXModeFilterTransform));
    VXAnalytics::sink().clear();
    t.panel->resetButton()->click();
    EXPECT_EQ(rotate->value(), 0);
    EXPECT_EQ(distortion->value(), 30);
    ASSERT_FALSE(VXAnalytics::sink().lines().empty());
    EXPECT_NE(VXAnalytics::sink().lines().front().find("Transform"), std::string::npos);

    ASSERT_TRUE(t.enter(VXModeFilterLensCorrection));
    t.panel->resetButton()->click();
    EXPECT_EQ(distortion->value(), 0);
}

TEST(LensAndTransformPanel, ASecondPictureRebindsTheSameControlsAndAnotherGroupSizeRebuildsThem) {
    LensPanel t;
    const auto controls = t.panel->lensVCs();
    const auto rows = t.panel->lensContainer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    auto second = t.makeDevelop();
    t.panel->setViewModel(t.modelFor(second));
    EXPECT_EQ(t.panel->lensVCs(), controls);
    EXPECT_EQ(t.panel->lensContainer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), rows);
    const auto lens = t.panel->lensCorrectionEffect();
    ASSERT_TRUE(lens);
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->parameter(), t.panel->lensParams()[i]);

    // A lens group of another size: every control goes and one per parameter comes.
    auto group = lens->groups().front();
    auto shorter = group->parameters();
    shorter.pop_back();
    group->setParameters(shorter);
    auto third = t.makeDevelop();
    auto thirdGroup = KLCommon::lensCorrectionEffectOfDevelopLayer(third)->groups().front();
    auto params = thirdGroup->parameters();
    params.resize(2);
    thirdGroup->setParameters(params);
    t.panel->setViewModel(t.modelFor(third));
    ASSERT_EQ(t.panel->lensVCs().size(), 2u);
    EXPECT_EQ(t.panel->lensVCs()[1]->parameter(), params[1]);
    EXPECT_EQ(t.panel->lensContainer()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}

// ---- develop panel ----

struct DevelopPanel : DevelopDocument {
    std::shared_ptr<VXRawDevelopViewController> panel = std::make_shared<VXRawDevelopViewController>();
    explicit DevelopPanel(bool raw, bool adjustment = false) : DevelopDocument(raw) {
        processor->picture->adjustment = adjustment;
        panel->setViewModel(modelFor(processor->picture->develop));
        panel->view();
    }
    void select(int segment) {
        panel->segmentedControl()->setSelectedSegment(segment);
        panel->onChangeSelectedSegment();
    }
    int top(const char* container) const { return panel->containerNamed(container)->y(); }
};

TEST(CheckBoxParameterControl, ShowsOnForAnyPositiveValueAndWritesTheMultiplier) {
    DevelopPanel t(true);
    t.select(1);
    auto box = std::dynamic_pointer_cast<VXALCParameterViewController>(t.panel->paramViewControllerForIdentifier("DefringeOn"));
    ASSERT_TRUE(box);
    box->view();
    auto p = box->parameter();
    p->setDiscreteValuesMultiplier(2);
    EXPECT_FALSE(box->ALCCheck()->isChecked());
    EXPECT_TRUE(box->ALCCheck()->text().contains("Defringe"));
    box->ALCCheck()->click();
    EXPECT_EQ(p->value(), 2);
    box->ALCCheck()->click();
    EXPECT_EQ(p->value(), 0);
    p->setValue(0.5);
    EXPECT_TRUE(box->ALCCheck()->isChecked());
}

TEST(RawDevelopPanel, ANonRawPictureHasNoProfileRowNorRawLensRowsAndTheRowsBelowMoveUp) {
    DevelopPanel raw(true), plain(false);
    ASSERT_TRUE(raw.panel->dcpParameterViewController());
    EXPECT_FALSE(plain.panel->dcpParameterViewController());
    EXPECT_TRUE(plain.panel->containerNamed("dcpContainer")->isHidden());
    for (const char* row : {"colorTempContainer", "exposureContainer", "clarityContainer"})
        EXPECT_EQ(raw.top(row) - plain.top(row), VXRawDevelopViewController::kProfileRowGap) << row;

    EXPECT_FALSE(plain.panel->lensContainerConfigured());
    plain.select(1);
    raw.select(1);
    EXPECT_TRUE(plain.panel->containerNamed("chromaticAbberationContainer")->isHidden());
    EXPECT_TRUE(plain.panel->containerNamed("autoLensCorrectionContainer")->isHidden());
    EXPECT_FALSE(raw.panel->containerNamed("autoLensCorrectionContainer")->isHidden());
    for (const char* row : {"distortionContainer", "midpointContainer", "defringeContainer"})
        EXPECT_EQ(raw.top(row) - plain.top(row), VXRawDevelopViewController::kRawLensRowsGap) << row;
    EXPECT_EQ(plain.panel->autoLensCorrectionTextField()->y(), raw.panel->autoLensCorrectionTextField()->y());
    // The hidden rows still have their controls.
    EXPECT_TRUE(plain.panel->paramViewControllerForIdentifier("AutoLensCorrectionOn"));

    // Lens, Adjust, Lens: built once.
    const auto distortion = plain.panel->paramViewControllerForIdentifier("Distortion");
    plain.select(0);
    plain.select(1);
    EXPECT_EQ(plain.panel->paramViewControllerForIdentifier("Distortion"), distortion);
    EXPECT_EQ(plain.panel->tabView()->currentIndex(), 1);
    EXPECT_FALSE(plain.panel->transformContainerConfigured());
    plain.select(2);
    EXPECT_TRUE(plain.panel->transformContainerConfigured());
    EXPECT_TRUE(plain.panel->paramViewControllerForIdentifier("OffsetY"));
}

TEST(RawDevelopPanel, OnAnAdjustmentLayerThereIsNoTabBarAndTheTabsMoveUp) {
    DevelopPanel image(false), adjustment(false, true);
    EXPECT_TRUE(adjustment.panel->segmentedControl()->isHidden());
    EXPECT_FALSE(image.panel->segmentedControl()->isHidden());
    EXPECT_EQ(image.panel->tabView()->y() - adjustment.panel->tabView()->y(), VXRawDevelopViewController::kTabBarGap);
    EXPECT_EQ(image.panel->segmentedControl()->segmentTitles(), (QStringList{"Adjust", "Lens", "Transform"}));
}

TEST(RawDevelopPanel, ClippingMarksAndTheGridFollowTheirSliders) {
    DevelopPanel t(false);
    t.select(1);
    t.select(2);
    const auto slider = [&](const char* id) {
        return std::dynamic_pointer_cast<VXContinuousParamViewController>(t.panel->paramViewControllerForIdentifier(id));
    };
    for (const char* id : {"Highlights", "Whites"}) {
        if (!slider(id)) continue;  // a row the develop effect does not have stays empty
        EXPECT_TRUE(slider(id)->handleWhitePixels()) << id;
        EXPECT_FALSE(slider(id)->handleBlackPixels()) << id;
    }
    for (const char* id : {"Shadows", "Blacks"}) {
        if (!slider(id)) continue;
        EXPECT_TRUE(slider(id)->handleBlackPixels()) << id;
        EXPECT_FALSE(slider(id)->handleWhitePixels()) << id;
    }
    ASSERT_TRUE(slider("Highlights") && slider("Shadows"));
    EXPECT_FALSE(slider("Exposure")->handleWhitePixels() || slider("Exposure")->handleBlackPixels());

    Posts heard(kVXSliderViewHighlightedNotification);
    EXPECT_FALSE(slider("Exposure")->highlightedCallback());
    EXPECT_FALSE(slider("Vignette")->highlightedCallback());
    const auto distortion = slider("Distortion")->highlightedCallback();
    ASSERT_TRUE(distortion);
    ASSERT_TRUE(slider("Scale")->highlightedCallback());
    t.processor->picture->develop->setHidden(true);
    distortion(true);
    EXPECT_EQ(heard.count(), 0u);
    t.processor->picture->develop->setHidden(false);
    distortion(true);
    slider("Scale")->highlightedCallback()(false);
    ASSERT_EQ(heard.count(), 2u);
    EXPECT_TRUE(ns::find(heard.at(0).userInfo, "highlighted")->boolValue());
    EXPECT_FALSE(ns::find(heard.at(1).userInfo, "highlighted")->boolValue());
}

// ---- camera-profile chooser ----

namespace fs = std::filesystem;

// A raw picture's develop panel with a private user-profile folder and no system profiles.
struct ProfileChooser {
    QTemporaryDir tmp;
    std::unique_ptr<DevelopPanel> develop;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(
        [this](const ns::Alert&) { return answer; });
    std::shared_ptr<ns::AlertPresenter> previousAlerts = ns::setAlertPresenter(alerts);
    int answer = ns::AlertFirstButtonReturn;
    const bool rawEffects = VXIPEffectsProvider::replaceEffectIDIntoRawID();
    ProfileChooser() {
        // The raw picture's develop layer gets the raw develop effect, which holds the profile.
        VXIPEffectsProvider::setReplaceEffectIDIntoRawID(true);
        setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root() / "system").c_str(), 1);
        fs::create_directories(root() / "data/group.test");
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.test");
        VXDCPHelper::reloadUserDCPs();
        develop = std::make_unique<DevelopPanel>(true);
    }
    ~ProfileChooser() {
        ns::setAlertPresenter(previousAlerts);
        VXIPEffectsProvider::setReplaceEffectIDIntoRawID(rawEffects);
    }
    fs::path root() const { return fs::path(tmp.path().toStdString()); }
    VXDCPParameterViewController& chooser() const { return *develop->panel->dcpParameterViewController(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& i : chooser().dcpMenu()->items()) out.push_back(i->isSeparatorItem() ? "-" : i->title().toStdString());
        return out;
    }
    std::vector<std::string> ticked() const {
        std::vector<std::string> out;
        for (const auto& i : chooser().dcpMenu()->items())
            if (i->state() == 1) out.push_back(i->title().toStdString());
        return out;
    }
    std::string chosenName() const {
        const auto data = chooser().parameter()->optionalData();
        const auto* d = data ? data->asDictionary() : nullptr;
        const auto* name = d ? ns::find(*d, VXParameterOptionalDataOrigFileNameKey) : nullptr;
        return name ? name->stringValue() : std::string();
    }
    // A profile file of the given name, outside the user folder.
    std::string incoming(const std::string& name) const {
        fs::create_directories(root() / "incoming");
        const fs::path to = root() / "incoming" / name;
        // A real profile when the samples are there; the menu reads only names either way.
        const fs::path sample = vxtest::testDataFile("dcp/NIKON D800.dcp");
        if (!sample.empty())
            fs::copy_file(sample, to, fs::copy_options::overwrite_existing);
        else
            std::ofstream(to) << "dcp";
        return to.string();
    }
};

TEST(CameraProfileChooser, TheMenuListsTheDefaultTheLoadRowsAndTheUsersProfilesTickedByName) {
    ProfileChooser t;
    ASSERT_TRUE(t.develop->panel->dcpParameterViewController());
    ASSERT_TRUE(t.chooser().parameter());
    EXPECT_EQ(t.titles(), (std::vector<std::string>{"Velmora Default", "-", "Load Custom DCP Profile…",
                                                    "Load DCP Profile From DNG…", "-", "Set as Default for This Camera"}));
    EXPECT_EQ(t.ticked(), (std::vector<std::string>{"Velmora Default"}));
    EXPECT_EQ(t.chooser().dcpButton()->text(), "Velmora Default");

    const std::string longName = "A profile named with thirty-five ch";
    ASSERT_TRUE(t.chooser().loadCustomDCPFromPath(t.incoming(longName + ".dcp")));
    EXPECT_EQ(t.chosenName(), longName);
    const auto titles = t.titles();
    ASSERT_EQ(titles.size(), 9u);
    EXPECT_EQ(titles[5], "RECENT PROFILES");
    EXPECT_EQ(titles[6], longName.substr(0, 30) + "...");
    EXPECT_EQ(titles[7], "-");
    EXPECT_EQ(t.ticked(), (std::vector<std::string>{titles[6]}));
    EXPECT_EQ(t.chooser().dcpButton()->text().toStdString(), longName);

    // Stored data naming a profile the menu does not list ticks nothing and still shows its name.
    t.chooser().setParamOptionalDataWithPath(std::string("/gone/Gone.dcp"), std::string("Gone"));
    EXPECT_TRUE(t.ticked().empty());
    EXPECT_EQ(t.chooser().dcpButton()->text(), "Gone");
}

TEST(CameraProfileChooser, TheCamerasSystemProfilesComeUnderTheirHeadingOnlyWhenThereAreSome) {
    ProfileChooser t;
    const auto heading = [&] {
        const auto titles = t.titles();
        return std::find(titles.begin(), titles.end(), "EXTERNAL PROFILES") != titles.end();
    };
    t.develop->processor->picture->camera = "Nikon";
    t.develop->processor->picture->model = "D800";
    const fs::path folder = t.root() / "system/Adobe/CameraRaw/CameraProfiles/Adobe Standard";
    fs::create_directories(folder);
    std::ofstream(folder / "Canon EOS 5D Mark III Adobe Standard.dcp") << "dcp";
    const auto reread = [&] {
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorDidUpdate, vxIdentity(t.develop->processor.get()));
    };
    reread();
    EXPECT_FALSE(heading()) << "another camera's profile";

    std::ofstream(folder / "Nikon D800 Adobe Standard.dcp") << "dcp";
    reread();
    const auto titles = t.titles();
    const auto at = std::find(titles.begin(), titles.end(), "EXTERNAL PROFILES");
    ASSERT_NE(at, titles.end());
    EXPECT_EQ(at - titles.begin(), 2) << "after the default and its separator";
    EXPECT_EQ(*(at + 1), "Adobe Standard");
    EXPECT_EQ(*(at + 2), "-");
}

TEST(CameraProfileChooser, ANameClashOrAFailedExtractionTellsAndKeepsTheChoiceAndTheFolder) {
    ProfileChooser t;
    auto open = std::make_shared<ScriptedOpenPanel>();
    auto previousOpen = ns::setOpenPanelPresenter(open);
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(VXDCPParameterViewController::kLastDirKey);
    const std::string first = t.incoming("Mine.dcp");
    open->answers = {first};
    t.chooser().loadCustomDCPAction();
    EXPECT_EQ(t.chosenName(), "Mine");
    const auto remembered = defaults.objectForKey(VXDCPParameterViewController::kLastDirKey);
    ASSERT_TRUE(remembered);

    t.chooser().setParamOptionalDataWithPath(std::string(), std::string("Velmora Default"));
    fs::create_directories(t.root() / "elsewhere");
    const fs::path again = t.root() / "elsewhere" / "Mine.dcp";
    fs::copy_file(first, again);
    open->answers = {again.string()};
    t.chooser().loadCustomDCPAction();
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(t.alerts->shown.size(), 1u);
    EXPECT_EQ(t.alerts->shown[0].informativeText, "DCP with the same name already exists");
    EXPECT_EQ(t.chosenName(), "Velmora Default");
    EXPECT_EQ(defaults.objectForKey(VXDCPParameterViewController::kLastDirKey)->stringValue(), remembered->stringValue());

    const fs::path notDng = t.root() / "incoming" / "Broken.dng";
    std::ofstream(notDng) << "not a dng";
    EXPECT_FALSE(t.chooser().loadDCPFromDNGAtPath(notDng.string()));
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(t.alerts->shown.size(), 2u);
    EXPECT_EQ(t.alerts->shown[1].informativeText, "Couldn't extract DCP from DNG");
    EXPECT_EQ(t.chosenName(), "Velmora Default");
    ns::setOpenPanelPresenter(previousOpen);
}

TEST(CameraProfileChooser, DeletingTheTickedProfileFallsBackToTheDefaultAndAnotherKeepsTheChoice) {
    ProfileChooser t;
    ASSERT_TRUE(t.chooser().loadCustomDCPFromPath(t.incoming("First.dcp")));
    ASSERT_TRUE(t.chooser().loadCustomDCPFromPath(t.incoming("Second.dcp")));
    EXPECT_EQ(t.chosenName(), "Second");
    const auto rowOf = [&](const char* title) {
        for (const auto& i : t.chooser().dcpMenu()->items())
            if (i->title() == title) return std::dynamic_pointer_cast<VXUserDCPMenuItem>(i);
        return std::shared_ptr<VXUserDCPMenuItem>();
    };
    auto first = rowOf("First");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->deleteButtonHidden());
    first->itemEntered(true);
    EXPECT_FALSE(first->deleteButtonHidden());
    first->deleteAction();
    EXPECT_EQ(t.chosenName(), "Second");
    EXPECT_FALSE(rowOf("First"));
    rowOf("Second")->deleteAction();
    EXPECT_EQ(t.chosenName(), "Velmora Default");
    EXPECT_EQ(t.ticked(), (std::vector<std::string>{"Velmora Default"}));
    EXPECT_TRUE(VXDCPHelper::userDCPs().empty());
}

TEST(DodgeBurnFilter, TheCataloguesFilterHasItsOverlaySublayerToPaint) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    auto layer = VXIPEffectsProvider().makeAdjustmentLayerWithIdentifier("DodgeBurnAdjustmentLayer");
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->subLayers().size(), 1u);
    EXPECT_EQ(layer->subLayers().front()->identifier(), "DodgeBurnOverlayLayer");
    ns::Bundle::setMainBundlePath({});
}

}  // namespace
