// The panels of the develop layer: the lens and transform panel of modes 1007 and 1008 over the
// shipped catalogue's develop layer, its check-box control, and the develop panel's tabs.
#include "Toolbar/FilterListFixture.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXALCParameterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXDCPParameterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXRawDevelopViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewModel.h"
#include "Classes/Common/KLCommon.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXAnalytics.h"

namespace {

using namespace paneltest;

// A picture layer that says whether it is raw, with the develop layer the test gives it.
struct PictureLayer : DevelopingLayer, VXLayerWithLensProtocol {
    bool raw = false;
    bool adjustment = false;
    bool isRaw() const override { return raw; }
    bool isAdjustmentLayer() const override { return adjustment; }
    std::shared_ptr<VXIPLayer> developLayer() override { return develop; }
    std::optional<VXExifInfo> exifInfo() const override {
        VXExifInfo info;
        info.isRaw = raw;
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

}  // namespace
