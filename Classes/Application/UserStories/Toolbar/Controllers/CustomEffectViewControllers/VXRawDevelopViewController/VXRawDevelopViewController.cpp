/*
 * Lays out the develop panel as three stacked pages of fixed rows, then fills the rows with
 * controllers for named effect parameters. loadView makes the containers empty; viewDidLoad sets
 * up the segmented control and fills the first page, and onChangeSelectedSegment fills the other
 * two on demand. The active layer decides what is shown: an adjustment layer gets no segmented
 * control, and a layer that is not raw gets no profile row. Segment titles, page order and the
 * literal indices 0, 1 and 2 must agree. Callbacks given to controls hold the panel weakly and do
 * nothing once it is gone.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXRawDevelopViewController.h"

#include <QStackedWidget>
#include <typeinfo>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXColorTemperatureEffectViewController/VXColorTemperatureEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXRawDevelopViewController/VXDCPParameterViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersTabGroupsViewController/VXEffectParametersTabGroupsViewController.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {
constexpr int kTabBarTop = 6;
constexpr int kTabBarHeight = 22;
// Works out as 6 + 22 + 7 = 35, the same number as kTabBarGap in the header. The two must change
// together, because removeGap relies on them being equal to bring the pages to the very top.
constexpr int kTabViewTop = kTabBarTop + kTabBarHeight + 7;
constexpr int kRowHeight = 20;
constexpr int kRowGap = 4;
// The geometry is absolute and no layout manager is involved, so every width below derives from
// this value: the bar gets 300 - 16 = 284 and a row 300 - 2 = 298.
constexpr int kWidth = 300;
}  // namespace

VXRawDevelopViewController::VXRawDevelopViewController() = default;
VXRawDevelopViewController::~VXRawDevelopViewController() = default;

// Creates the widgets only; no parameter or layer is consulted yet, so the raw-only rows are
// always created and hidden later if not wanted. The object names matter, since containerNamed
// finds containers by them.
void VXRawDevelopViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXRawDevelopViewController");
    root->setFixedHeight(int(kHeight));
    segmentedControl_ = new VXSSegmentedControl(root);
    segmentedControl_->setObjectName("segmentedControl");
    segmentedControl_->setGeometry(8, kTabBarTop, kWidth - 16, kTabBarHeight);
    tabView_ = new QStackedWidget(root);
    tabView_->setObjectName("tabView");
    tabView_->setGeometry(0, kTabViewTop, kWidth, int(kHeight) - kTabViewTop);
    // Rows are laid at fixed places, as the develop layout gives them, so that a missing row can
    // move the ones below it up by its own height.
    const auto page = [&](const char* name) {
        auto* p = new QWidget;
        p->setObjectName(name);
        tabView_->addWidget(p);
        return p;
    };
    // The order of these three calls fixes the page indices that onChangeSelectedSegment and the
    // row-removing methods use: 0, 1 and 2.
    QWidget* adjust = page("Adjust");
    QWidget* lens = page("Lens");
    QWidget* transform = page("Transform");
    // Places a row at y and advances the caller's y past it by height plus gap, so the order of
    // the calls is the order on screen. With the default height, rows start at 0, 24, 48 and so
    // on.
    const auto row = [](QWidget* parent, const char* name, int& y, int height = kRowHeight) {
        auto* c = new VXContainer(parent);
        c->setObjectName(name);
        c->setGeometry(1, y, kWidth - 2, height);
        y += height + kRowGap;
        return c;
    };
    int y = 0;
    // The height is 25 - 4 = 21, so row and gap together take exactly kProfileRowGap and the next
    // row starts at 25. Hiding this row and moving the others up by 25 then leaves no hole.
    dcpContainer_ = row(adjust, "dcpContainer", y, kProfileRowGap - kRowGap);
    colorTempContainer_ = row(adjust, "colorTempContainer", y, int(VXColorTemperatureEffectViewController::kHeight));
    exposureContainer_ = row(adjust, "exposureContainer", y);
    contrastContainer_ = row(adjust, "contrastContainer", y);
    highlightsContainer_ = row(adjust, "highlightsContainer", y);
    shadowsContainer_ = row(adjust, "shadowsContainer", y);
    whitesContainer_ = row(adjust, "whitesContainer", y);
    blacksContainer_ = row(adjust, "blacksContainer", y);
    clarityContainer_ = row(adjust, "clarityContainer", y);
    // Each page has its own coordinates, so the running position starts again at the top.
    y = 0;
    defringeContainer_ = row(lens, "defringeContainer", y);
    // The two raw-only rows together are as tall as the gap they leave.
    chromaticAbberationContainer_ = row(lens, "chromaticAbberationContainer", y, kRawLensRowsGap / 2 - kRowGap);
    // Each raw-only row is 42 / 2 - 4 = 17 high and takes 21 with its gap. The pair therefore runs
    // from 24 to 66, where the caption below starts.
    autoLensCorrectionContainer_ = row(lens, "autoLensCorrectionContainer", y, kRawLensRowsGap / 2 - kRowGap);
    autoLensCorrectionTextField_ = new VXLocalizedTextField(lens);
    autoLensCorrectionTextField_->setObjectName("autoLensCorrectionTextField");
    autoLensCorrectionTextField_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 10));
    autoLensCorrectionTextField_->setStyleSheet("color: rgb(140, 140, 140);");
    autoLensCorrectionTextField_->setStringValue("Manual Correction");
    autoLensCorrectionTextField_->setGeometry(8, y, kWidth - 16, 14);
    y += 14 + kRowGap;
    distortionContainer_ = row(lens, "distortionContainer", y);
    lcAmountContainer_ = row(lens, "lcAmountContainer", y);
    midpointContainer_ = row(lens, "midpointContainer", y);
    y = 0;
    veticalContainer_ = row(transform, "veticalContainer", y);
    horizontalContainer_ = row(transform, "horizontalContainer", y);
    rotateContainer_ = row(transform, "rotateContainer", y);
    aspectContainer_ = row(transform, "aspectContainer", y);
    scaleContainer_ = row(transform, "scaleContainer", y);
    xOffsetContainer_ = row(transform, "xOffsetContainer", y);
    yOffsetContainer_ = row(transform, "yOffsetContainer", y);
    setView(root);
}

// The Adjust page is the one shown first, so it is filled here. configureTabs comes before
// configureRawTab, but neither depends on a result of the other.
void VXRawDevelopViewController::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    configureTabs();
    configureRawTab();
}

// Answers null before the view is loaded, and also for a name that no container carries. The
// search goes through the whole widget tree, so names have to be unique within the panel.
VXContainer* VXRawDevelopViewController::containerNamed(const std::string& name) const {
    return isViewLoaded() ? const_cast<VXRawDevelopViewController*>(this)->view()->findChild<VXContainer*>(QString::fromStdString(name))
                          : nullptr;
}

// A missing document, processor or active layer counts as not raw, so the panel then takes its
// shorter form.
bool VXRawDevelopViewController::activeLayerIsRaw() const {
    const auto doc = editor();
    const auto processor = doc ? doc.imageProcessor() : nullptr;
    const auto active = processor ? processor->activeLayer() : nullptr;
    return active && active->isRaw();
}

// The shift is relative to the present position, so a second call with the same view moves it
// again. Callers must make sure that a removal runs once only.
void VXRawDevelopViewController::moveUp(QWidget* view, int points) {
    if (view) view->move(view->x(), view->y() - points);
}

// Reads the active layer once, as the view loads; a later change of layer does not bring the bar
// back or take it away.
void VXRawDevelopViewController::configureTabs() {
    const auto doc = editor();
    const auto processor = doc ? doc.imageProcessor() : nullptr;
    const auto active = processor ? processor->activeLayer() : nullptr;
    if (active && active->isAdjustmentLayer()) {
        // With the bar hidden and its action never set, the user cannot change pages. The stack
        // stays on its first page, which a QStackedWidget makes current when it is added.
        segmentedControl_->hide();
        removeGap();
        return;
    }
    auto& bar = *segmentedControl_;
    bar.setSelectedTextColor(QColor(253, 184, 65));
    bar.setTextColor(QColor(0x9f, 0x9f, 0x9f));
    bar.setTitlesFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    QStringList titles;
    for (const char* t : {"Adjust", "Lens", "Transform"}) titles << QString::fromStdString(VXSLocalization::localizedStringForKey(t));
    bar.setSegmentTitles(titles);
    bar.setIsDrawBottomAndRightLine(false);
    bar.setCornerRadius(2);
    bar.setIsDrawRightLine(true);
    bar.setRightLineColor(QColor(0, 0, 0, 128));
    bar.setButtonDefaultColor(
        KLCommon::uiPropertiesColorForKey(VXEffectParametersTabGroupsViewControllerSegmentedButtonDefaultColorKey)
            .value_or(QColor(60, 60, 60)),
        QColor(0, 0, 0, 128), QColor(0, 0, 0, 128));
    // A strong reference stored in the panel's own control could keep the panel alive for good. If
    // the panel has gone, lock() gives null and the click is ignored.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    bar.action = [weak](VXSSegmentedControl&) {
        if (auto self = std::static_pointer_cast<VXRawDevelopViewController>(weak.lock())) self->onChangeSelectedSegment();
    };
    // Safe with or without a call to the action set above, as index 0 merely shows the first page,
    // which is current already.
    bar.setSelectedSegment(0);
}

// Moves the stack from 35 to 0. Its height is left as it was, so the pages keep their size.
void VXRawDevelopViewController::removeGap() { moveUp(tabView_, kTabBarGap); }

// An index outside the stack, such as -1 for no selection, leaves the current page in place. The
// configure methods return at once after their first run, so switching back and forth costs
// nothing more.
void VXRawDevelopViewController::onChangeSelectedSegment() {
    const int index = segmentedControl_ ? segmentedControl_->selectedSegment() : 0;
    if (tabView_ && index >= 0 && index < tabView_->count()) tabView_->setCurrentIndex(index);
    if (index == 2) configureTransformTab();
    if (index == 1) configureLensTab();
}

// Fills the Adjust page. It has no guard against a second run, unlike the other two pages: it
// would make new controllers and, for a layer that is not raw, move the rows up again.
void VXRawDevelopViewController::configureRawTab() {
    const auto main = effectiveMainModel();
    if (activeLayerIsRaw()) {
        dcpParameterViewController_ = std::make_shared<VXDCPParameterViewController>();
        dcpParameterViewController_->initWithParameter(paramForIdentifier("Texture"));
        // The parameter and the model are handed over before view() is asked for, so that they are
        // in place when the profile row's view is loaded.
        dcpParameterViewController_->setMainModel(main);
        dcpContainer_->addContentWithFitToSize(dcpParameterViewController_->view());
    } else {
        removeDCPContainer();
    }
    colorTempViewController_ = std::make_shared<VXColorTemperatureEffectViewController>();
    colorTempViewController_->initWithMainModel(main);
    // The white balance row takes a whole effect rather than one parameter, so it needs a view
    // model of its own. That model uses the document of the panel's view model, or the effective
    // main model when there is none.
    auto model = std::make_shared<VXEffectViewModel>(viewModel() ? viewModel()->mainModel() : main);
    // The effect is found as the parent of the "Temperature" parameter. Without that parameter the
    // view model is still passed on, with no effect set.
    if (const auto temperature = paramForIdentifier("Temperature"))
        model->setEffect(std::dynamic_pointer_cast<VXIPEffect>(temperature->parent().lock()));
    colorTempViewController_->setViewModel(model);
    colorTempContainer_->addContentWithFitToSize(colorTempViewController_->view());

    configureContainer(exposureContainer_, "Exposure", nullptr);
    configureContainer(contrastContainer_, "Contrast", nullptr);
    configureContainer(highlightsContainer_, "Highlights", nullptr);
    // Has to follow configureContainer for the same identifier, because it looks up the controller
    // of that row. Highlights and Whites mark white pixels, Shadows and Blacks black ones.
    setHandleWhitePixels(true, false, "Highlights");
    configureContainer(whitesContainer_, "Whites", nullptr);
    setHandleWhitePixels(true, false, "Whites");
    configureContainer(shadowsContainer_, "Shadows", nullptr);
    setHandleWhitePixels(false, true, "Shadows");
    configureContainer(blacksContainer_, "Blacks", nullptr);
    setHandleWhitePixels(false, true, "Blacks");
    configureContainer(clarityContainer_, "Clarity", nullptr);
}

void VXRawDevelopViewController::removeDCPContainer() {
    dcpContainer_->hide();
    if (!tabView_ || !tabView_->widget(0)) return;
    // Direct children only: what sits inside a container moves with it, and would be shifted twice
    // if it were moved by itself. The white balance row, for example, goes from 25 to 0.
    for (QWidget* child : tabView_->widget(0)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != dcpContainer_) moveUp(child, kProfileRowGap);
}

// The flag is set before the work, so the page is filled once in the panel's life and the raw test
// is made at that moment only.
void VXRawDevelopViewController::configureLensTab() {
    if (lensContainerConfigured_) return;
    lensContainerConfigured_ = true;
    if (!activeLayerIsRaw()) removeAutoLensCorrectionAndChromaticAberrationContainers();
    configureContainer(defringeContainer_, "DefringeOn", nullptr);
    configureContainer(chromaticAbberationContainer_, "ChromaticAberrationOn", nullptr);
    configureContainer(autoLensCorrectionContainer_, "AutoLensCorrectionOn", nullptr);
    configureContainer(distortionContainer_, "Distortion", highlightedCallback());
    configureContainer(lcAmountContainer_, "Vignette", nullptr);
    configureContainer(midpointContainer_, "Vignette Midpoint", nullptr);
}

void VXRawDevelopViewController::removeAutoLensCorrectionAndChromaticAberrationContainers() {
    autoLensCorrectionContainer_->hide();
    chromaticAbberationContainer_->hide();
    if (!tabView_ || !tabView_->widget(1)) return;
    for (QWidget* child : tabView_->widget(1)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != autoLensCorrectionContainer_ && child != chromaticAbberationContainer_ && child != autoLensCorrectionTextField_)
            moveUp(child, kRawLensRowsGap);
}

void VXRawDevelopViewController::configureTransformTab() {
    if (transformContainerConfigured_) return;
    transformContainerConfigured_ = true;
    const std::pair<VXContainer*, const char*> rows[] = {
        {veticalContainer_, "Vertical"}, {horizontalContainer_, "Horizontal"}, {rotateContainer_, "Rotate"},
        {aspectContainer_, "Aspect"},    {scaleContainer_, "Scale"},           {xOffsetContainer_, "OffsetX"},
        {yOffsetContainer_, "OffsetY"},
    };
    // Each row gets its own callback, since configureContainer moves the one it is given into the
    // controller.
    for (const auto& [container, identifier] : rows) configureContainer(container, identifier, highlightedCallback());
}

void VXRawDevelopViewController::configureContainer(VXContainer* container, const std::string& identifier,
                                                    std::function<void(bool)> callback) {
    // The base method must be named in full, because the three-argument overload hides it from
    // ordinary lookup. It runs first so that the controller can be looked up below.
    VXCustomEffectViewController::configureContainer(container, identifier);
    // A nullptr argument becomes an empty std::function, which means that the row does not report
    // highlighting.
    if (!callback) return;
    if (const auto controller = paramViewControllerForIdentifier(identifier)) controller->setHighlightedCallback(std::move(callback));
}

// White wins when both flags are true, and with both false only the main model is set. A flag is
// never switched off here.
void VXRawDevelopViewController::setHandleWhitePixels(bool white, bool black, const std::string& identifier) {
    const auto controller = paramViewControllerForIdentifier(identifier);
    // Only the plain slider marks clipped pixels; a control made for the parameter does not.
    if (!controller || typeid(*controller) != typeid(VXContinuousParamViewController)) return;
    // The exact type test above, which a subclass fails too, is what makes this unchecked cast
    // valid.
    auto& slider = static_cast<VXContinuousParamViewController&>(*controller);
    slider.setMainModel(effectiveMainModel());
    if (white)
        slider.setHandleWhitePixels(true);
    else if (black)
        slider.setHandleBlackPixels(true);
}

// The view model and its layer are read at each call, not when the callback is made, so a layer
// hidden later stops the notifications. The document's identity is the sender, which lets
// observers listen to one document only.
std::function<void(bool)> VXRawDevelopViewController::highlightedCallback() {
    std::weak_ptr<VXViewController> weak = weak_from_this();
    return [weak](bool highlighted) {
        auto self = std::static_pointer_cast<VXRawDevelopViewController>(weak.lock());
        if (!self) return;
        const auto layer = self->viewModel() ? self->viewModel()->layer() : nullptr;
        if (!layer || layer->hidden()) return;
        ns::NotificationCenter::defaultCenter().post(kVXSliderViewHighlightedNotification, self->editor().identity(),
                                                     ns::Dictionary{{"highlighted", highlighted}});
    };
}

VX_REGISTER_CLASS(VXRawDevelopViewController)
