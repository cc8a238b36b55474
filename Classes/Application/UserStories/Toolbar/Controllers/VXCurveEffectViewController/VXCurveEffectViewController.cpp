/*
 * Lets the user edit the tone curves of an effect and writes each edit back to its parameter.
 * setViewModel reads the curves and subscribes to the parameters; validateSourceCurve then pushes
 * the curve at sourceCurveIndex_ into the editor and hands it the others as a backdrop. An edit
 * comes back through curveChanged, and a change of the stored data through
 * parameterOptionalDataDidChange, which reads the curve anew. The same index picks the parameter,
 * the curve, its colour and the histogram type, so their orders have to agree.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/MainQueue.h"
#include "Classes/Common/Views/VXButton.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

VXCurveEffectViewController::~VXCurveEffectViewController() {
    parameterObservations_.clear();
    thumbnailObservation_.remove();
}

VXToneCurve VXCurveEffectViewController::createCurveWithParameter(const VXIPParameter& parameter) {
    const ns::Array* data = parameter.optionalDataType() == VXParameterOptionalDataNumbers && parameter.optionalData()
                                ? parameter.optionalData()->asArray()
                                : nullptr;
    double power = 0.5;
    std::vector<ns::Point> points;
    // Stored as the power followed by x, y pairs: an even length holds no curve.
    if (data && data->size() % 2 == 1) {
        power = (*data)[0].floatValue();
        // Seven entries such as [0.5, 0, 0, 0.25, 0.4, 1, 1] give a power of 0.5 and, with i at 1,
        // 3 and 5, three points.
        for (std::size_t i = 1; i + 1 < data->size(); i += 2) points.push_back({(*data)[i].floatValue(), (*data)[i + 1].floatValue()});
    }
    // Data that is missing, malformed or holds fewer than two points falls back to the straight
    // diagonal, which is also how a cleared parameter reads.
    if (points.size() < 2) points = {{0, 0}, {1, 1}};
    return VXToneCurve::curveWithPoints(std::move(points), power);
}

std::optional<ns::Array> VXCurveEffectViewController::checkOptionalDataForDefault(const ns::Array& list) {
    static const float identity[] = {0.5f, 0, 0, 1, 1};
    if (list.size() == 5) {
        bool same = true;
        // The comparison is exact, on float values. Clearing loses nothing, because
        // createCurveWithParameter turns absent data into this very curve.
        for (std::size_t i = 0; i < 5; ++i) same = same && list[i].floatValue() == identity[i];
        if (same) return std::nullopt;
    }
    return list;
}

// An index beyond the four channels gives an invalid colour, which VXCurveView draws as white.
QColor VXCurveEffectViewController::colorForCurveAtIndex(int64_t index) {
    switch (index) {
        case 0: return QColor(Qt::white);
        case 1: return QColor(Qt::red);
        case 2: return QColor(Qt::green);
        case 3: return QColor(Qt::blue);
        default: return QColor();
    }
}

void VXCurveEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    const auto effect = model ? model->effect() : nullptr;
    // A new model for the effect already shown keeps the curves and observations. The effect is
    // held weakly, so a freed one locks to null and cannot match a new effect that happens to
    // reuse its address.
    if (effect && effect == shownEffect_.lock()) {
        VXEffectViewController::setViewModel(model);
        return;
    }
    parameterObservations_.clear();
    VXEffectViewController::setViewModel(model);
    shownEffect_ = effect;
    curves_.clear();
    if (effect && effect->parameters())
        for (const auto& p : *effect->parameters()) curves_.push_back(createCurveWithParameter(*p));
    // Reads shownEffect_, so that has to be set first.
    observeParameters();
    validateSourceCurve();
}

void VXCurveEffectViewController::observeParameters() {
    const auto effect = shownEffect_.lock();
    if (!effect || !effect->parameters()) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    // Each handler listens to a single parameter and captures it weakly along with the controller,
    // so neither is kept alive by its own subscription.
    for (const auto& p : *effect->parameters()) {
        std::weak_ptr<VXIPParameter> parameter = p;
        parameterObservations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
            VXEffectPramaDidChangeOptionalData, vxIdentity(p.get()), [weak, parameter](const ns::Notification&) {
                auto me = std::static_pointer_cast<VXCurveEffectViewController>(weak.lock());
                if (auto changed = parameter.lock(); me && changed) me->parameterOptionalDataDidChange(*changed);
            }));
    }
}

void VXCurveEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXCurveEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    curveView_ = VXSMouseEventTrackingView::make<VXCurveView>(root);
    column->addWidget(curveView_, 0, Qt::AlignHCenter);
    // Never shown itself: the editor draws its picture between the background and the curves,
    // which a child widget, painted over its parent, could not be.
    histogramView_ = new VXHistogramView(curveView_);
    histogramView_->hide();
    const ns::Rect area = VXCurveView::curveBounds();
    histogramView_->setViewBounds(QSizeF(area.size.width, area.size.height));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const auto makeButton = [&](const char* name, const char* title) {
        auto* button = new VXButton(root);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(title));
        button->setFixedSize(44, 20);
        row->addWidget(button);
        std::weak_ptr<VXViewController> weak = weak_from_this();
        // The button is also the context object, so the connection ends with it and the captured
        // pointer cannot dangle.
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, button] {
            if (auto me = std::static_pointer_cast<VXCurveEffectViewController>(weak.lock())) me->changeCurve(button);
        });
        return button;
    };
    row->addStretch(1);
    rgbButton_ = makeButton("rgbButton", "RGB");
    redButton_ = makeButton("redButton", "R");
    greenButton_ = makeButton("greenButton", "G");
    blueButton_ = makeButton("blueButton", "B");
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
}

void VXCurveEffectViewController::viewDidLoad() {
    VXEffectViewController::viewDidLoad();
    std::weak_ptr<VXViewController> weak = weak_from_this();
    curveView_->action = [weak](VXCurveView& sender) {
        if (auto me = std::static_pointer_cast<VXCurveEffectViewController>(weak.lock())) me->curveChanged(sender);
    };
    // setViewModel may have run while there was no view, when this call returned at once; the
    // curves read then reach the editor here.
    validateSourceCurve();
    sourceCurveIndex_ = 0;
    rgbButton_->setPushed(true);
    QPointer<VXCurveView> editor = curveView_;
    histogramView_->histogramImageDidChange = [editor](const QImage& picture) {
        if (editor) editor->setHistogramPicture(picture);
    };
    histogramView_->setBackingScaleFactor(curveView_->devicePixelRatioF());
    histogramView_->setCurveHistogram(true);
    histogramView_->setType(0);
    // The first measurement waits for a later turn of the main queue; if the controller is gone by
    // then, nothing happens.
    ns::MainQueue::async([weak] {
        if (auto me = std::static_pointer_cast<VXCurveEffectViewController>(weak.lock())) me->imageDidChange();
    });
    if (const auto doc = VXEditorContext::of(effectiveMainModel()))
        thumbnailObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXProcessedThumbnailDidChange, doc.identity(), [weak](const ns::Notification&) {
                if (auto me = std::static_pointer_cast<VXCurveEffectViewController>(weak.lock())) me->imageDidChange();
            });
}

void VXCurveEffectViewController::imageDidChange() {
    const auto doc = VXEditorContext::of(effectiveMainModel());
    if (histogramView_) histogramView_->setImage(doc.processedThumbnail());
}

void VXCurveEffectViewController::curveChanged(VXCurveView& sender) {
    VXToneCurve curve = sender.toneCurve();
    curve.setIsEdited(true);
    const auto effect = shownEffect_.lock();
    if (!effect || !effect->parameters() || sourceCurveIndex_ < 0 || sourceCurveIndex_ >= int64_t(effect->parameters()->size()))
        return;
    const auto parameter = (*effect->parameters())[std::size_t(sourceCurveIndex_)];
    // An untouched diagonal at power 0.5 becomes [0.5, 0, 0, 1, 1], which
    // checkOptionalDataForDefault turns into no data.
    ns::Array list{curve.power()};
    for (const ns::Point& p : curve.controlPoints()) {
        list.push_back(p.x);
        list.push_back(p.y);
    }
    // Kept before the parameter is written, because parameterOptionalDataDidChange replaces this
    // entry with the curve read back from the parameter; the other order could put the older copy
    // on top.
    if (sourceCurveIndex_ < int64_t(curves_.size())) curves_[std::size_t(sourceCurveIndex_)] = curve;
    const auto stored = checkOptionalDataForDefault(list);
    parameter->setOptionalData(stored ? std::make_shared<const ns::Value>(*stored) : nullptr, VXParameterOptionalDataNumbers);
}

void VXCurveEffectViewController::resetButtons() {
    for (VXButton* b : {rgbButton_.data(), redButton_.data(), greenButton_.data(), blueButton_.data()})
        if (b) b->setPushed(false);
}

void VXCurveEffectViewController::changeCurve(VXButton* sender) {
    // Releasing every button before pushing one keeps the choice exclusive, which
    // validateSelectedCurve relies on: it takes the first pushed button and falls back to index 0.
    resetButtons();
    if (sender) sender->setPushed(true);
    validateSelectedCurve();
}

void VXCurveEffectViewController::validateSelectedCurve() {
    int64_t index = 0;
    if (rgbButton_ && rgbButton_->isPushed())
        index = 0;
    else if (redButton_ && redButton_->isPushed())
        index = 1;
    else if (greenButton_ && greenButton_->isPushed())
        index = 2;
    else if (blueButton_ && blueButton_->isPushed())
        index = 3;
    sourceCurveIndex_ = index;
    validateSourceCurve();
}

void VXCurveEffectViewController::validateSourceCurve() {
    if (!curveView_) return;
    std::vector<VXToneCurve> others;
    std::vector<QColor> colors;
    // The edited curve is left out, since the editor draws it on top with its knots. Curves and
    // colours are appended in pairs because the editor ignores the whole backdrop when their
    // counts differ.
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        if (int64_t(i) == sourceCurveIndex_) continue;
        others.push_back(curves_[i]);
        colors.push_back(colorForCurveAtIndex(int64_t(i)));
    }
    curveView_->additionalCurves = std::move(others);
    curveView_->additionalCurvesColors = std::move(colors);
    if (sourceCurveIndex_ >= 0 && sourceCurveIndex_ < int64_t(curves_.size()))
        curveView_->setToneCurve(curves_[std::size_t(sourceCurveIndex_)]);
    curveView_->curveColor = colorForCurveAtIndex(sourceCurveIndex_);
    curveView_->update();
    if (histogramView_) histogramView_->setType(int8_t(sourceCurveIndex_));
}

void VXCurveEffectViewController::parameterOptionalDataDidChange(const VXIPParameter& parameter) {
    const auto effect = shownEffect_.lock();
    if (!effect || !effect->parameters()) return;
    const auto& list = *effect->parameters();
    // Matched by address. The shorter of the two lists sets the limit, and the editor is refreshed
    // even for a channel not being edited, as its curve is part of the backdrop.
    for (std::size_t i = 0; i < list.size() && i < curves_.size(); ++i)
        if (list[i].get() == &parameter) curves_[i] = createCurveWithParameter(parameter);
    validateSourceCurve();
}

VX_REGISTER_CLASS(VXCurveEffectViewController)
