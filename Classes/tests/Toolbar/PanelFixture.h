#pragma once

// What the panel tests share: a history manager that saves at once, a processor stand-in that
// owns it (and tells whether the picture is raw), a document over it, and effects made from a
// descriptor of the test's own over the framework tests' own effect or a real one.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"
#include "VXCore/tests/support/PanelTestEffect.h"

namespace paneltest {

// Saves every state at once.
struct ImmediateHistory : VXHistoryManagerDelegate {
    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager&, const std::string&, const SaveHandler& h) override {
        if (h) h(ns::Dictionary{{"Hash", "h"}});
    }
    void historyManagerRestoreStateForUUID(VXHistoryManager&, const std::string&, const RestoreHandler& h) override { h(true); }
    void historyManagerRemoveStateForUUID(VXHistoryManager&, const std::string&) override {}
};

// The picture's layer, raw or not.
struct CameraLayer : VXIPLayer, VXLayerWithLensProtocol {
    bool raw = false;
    CameraLayer() : VXIPLayer(nullptr) {}
    std::shared_ptr<VXIPLayer> developLayer() override { return nullptr; }
    std::optional<VXExifInfo> exifInfo() const override {
        VXExifInfo info;
        info.isRaw = raw;
        return info;
    }
};

struct StandInProcessor : VXImageProcessorProtocol {
    std::shared_ptr<VXHistoryManager> history = VXHistoryManager::create();
    std::shared_ptr<ImmediateHistory> saver = std::make_shared<ImmediateHistory>();
    std::shared_ptr<CameraLayer> initial = std::make_shared<CameraLayer>();
    StandInProcessor() { history->setDelegate(saver); }
    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initial; }
    void childDidChangeState(const void*, const ns::Dictionary&) override {}
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return history; }
    std::string fullName() const override { return {}; }
    void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
};

// One layer of effects under the stand-in processor, with the document over both.
struct Panel {
    std::shared_ptr<StandInProcessor> processor = std::make_shared<StandInProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXIPLayer> layer = VXIPLayer::initWithDefaultSettings();
    VXIPEffectsProvider provider{ns::Dictionary{}};

    Panel() {
        document->setImageProcessor(processor);
        // As in a loaded document, the processor's steps are the document's.
        document->setHistoryManager(processor->history);
        layer->setName("Layer");
        layer->setParent(std::static_pointer_cast<VXParentLayerProtocol>(processor));
    }
    // The test's effect, described by `info` as the catalogue would describe it.
    std::shared_ptr<VXIPEffect> addTestEffect(ns::Dictionary info) {
        auto effect = vxtest::makePanelTestEffect();
        info["Identifier"] = std::string("VXPanelTestEffect");
        provider.updateEffect(*effect, info, layer);
        layer->addEffect(effect);
        return effect;
    }
    // A library effect by identifier, described by `info`.
    std::shared_ptr<VXIPEffect> addEffect(const std::string& identifier, ns::Dictionary info) {
        auto effect = VXIPEffect::initWithIdentifier(identifier);
        if (!effect) return nullptr;
        info["Identifier"] = identifier;
        provider.updateEffect(*effect, info, layer);
        layer->addEffect(effect);
        return effect;
    }
    std::size_t steps() const { return processor->history->historyDictsArray().size(); }
};

inline std::shared_ptr<VXIPParameter> parameterOf(const std::shared_ptr<VXIPEffect>& effect, const std::string& id) {
    if (effect && effect->parameters())
        for (const auto& p : *effect->parameters())
            if (p->identifier() == id) return p;
    return nullptr;
}

// The application's main-queue passes as its event loop runs them (in the tracking mode while a
// slider is held), and Qt's own events.
inline void pumpLikeTheApplication() {
    QCoreApplication::processEvents();
    ns::RunLoop::main().runUntilIdle(ns::Application::sharedApplication().runLoopMode());
}

// Widens or narrows the shown view until the slider's track is `width` wide (at 213 the track
// position of a quarter from either end falls on a whole pixel).
inline void fitTrackWidth(QWidget* view, VXSSliderView& slider, int width = 213) {
    view->show();
    for (int i = 0; i < 3 && slider.track()->width() != width; ++i) {
        view->resize(view->width() + width - slider.track()->width(), view->height());
        QApplication::processEvents();
    }
}

// Drags the slider's knob from where it is to the track position of `to` (0...kSteps), one
// pointer event at a time, the application's loop running between them.
inline void dragSlider(VXSSliderView& slider, int to, int moves = 6) {
    VXSSliderTrack* track = slider.track();
    const QPoint from = track->knobCentreForPosition(track->value()).toPoint();
    const QPoint target = track->knobCentreForPosition(to).toPoint();
    QTest::mousePress(track, Qt::LeftButton, Qt::NoModifier, from);
    pumpLikeTheApplication();
    for (int i = 1; i <= moves; ++i) {
        const QPoint at = from + (target - from) * i / moves;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), track->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(track, &move);
        pumpLikeTheApplication();
    }
    QTest::mouseRelease(track, Qt::LeftButton, Qt::NoModifier, target);
    pumpLikeTheApplication();
}

// The document's own engine processor with the photograph loaded; none when it does not load.
inline std::shared_ptr<VXVexaProcessor> loadEngineDocument(VXDocument& document, const std::string& file) {
    document.makeImageProcessor();
    auto processor = std::dynamic_pointer_cast<VXVexaProcessor>(document.imageProcessor());
    if (!processor) return nullptr;
    bool loaded = false;
    processor->loadImageFromURLs({ns::URL::fileURLWithPath(file)},
                                 [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
    return ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(120)) ? processor : nullptr;
}

// The mean of the low-resolution render's channels.
inline double renderedMean(VXImageProcessorProtocol& processor) {
    std::shared_ptr<VXImageProtocol> image;
    bool done = false;
    processor.processLowResAndClampResultWithCompletionHandler([&](auto preview, auto, auto, auto, ns::Size, ns::Rect) {
        image = preview;
        done = true;
    });
    if (!ns::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120)) || !image) return -1;
    const float* data = image->floatImageData();
    const std::size_t n = std::size_t(image->imageWidth()) * std::size_t(image->imageHeight()) * 3;
    if (!data || n == 0) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return sum / double(n);
}

// The open panel answers the files in turn, then cancels; it keeps every panel it was asked.
struct ScriptedOpenPanel : ns::OpenPanelPresenter {
    std::vector<std::string> answers;
    std::vector<ns::OpenPanel> asked;
    int present(ns::OpenPanel& panel) override {
        asked.push_back(panel);
        if (answers.empty()) return ns::ModalResponseCancel;
        panel.paths = {answers.front()};
        answers.erase(answers.begin());
        return ns::ModalResponseOK;
    }
};

}  // namespace paneltest
