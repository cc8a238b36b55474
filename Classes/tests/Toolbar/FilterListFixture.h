/*
 * Joins a document, a processor and one active layer so that filter-row tests can run without the
 * engine. The FilterList constructor gives the document its processor and that processor's
 * history, parents the active layer to the processor and attaches a recorder to the model. From
 * then on addFilter puts layers into whichever layer is active at the time, and bind points the
 * model at one of them. Edits show up as entries in the recorder's log and as a growing count from
 * steps.
 */
#pragma once

// An active layer of filters under a processor stand-in with an edited layer, and a filter model
// bound to one of them: what the filter-row tests share.
#include "Toolbar/PanelFixture.h"

#include "Classes/Application/UserStories/Toolbar/Models/VXFilterModel.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Bundle.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace paneltest {

// An active layer whose develop filter the test names.
struct DevelopingLayer : VXIPLayer {
    std::shared_ptr<VXIPLayer> develop;
    DevelopingLayer() : VXIPLayer(nullptr) {}
    std::shared_ptr<VXIPLayer> developLayer() override { return develop; }
};

struct ListProcessor : StandInProcessor {
    std::shared_ptr<DevelopingLayer> active = std::make_shared<DevelopingLayer>();
    std::shared_ptr<VXIPLayer> edited;
    // When set, the layer the processor calls its initial one.
    std::shared_ptr<VXIPLayer> initialOverride;
    std::shared_ptr<VXIPLayer> initialLayer() const override { return initialOverride ? initialOverride : initial; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    std::shared_ptr<VXIPLayer> editedLayer() const override { return edited; }
    // The layer is stored before the notification goes out, so an observer that asks for
    // editedLayer at once gets the new one. Setting the same layer again, or null, posts as well.
    void setEditedLayer(const std::shared_ptr<VXIPLayer>& layer) override {
        edited = layer;
        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorEditedLayerDidChange, vxIdentity(this));
    }
};

struct Recorder : VXFilterModelObservingProtocol, VXAbstractModelObservingProtocol {
    std::vector<std::string> log;
    void handleChangesWith(VXAbstractModel&) override { log.push_back("changes"); }
    void filterModelMaskNeedsUpdate(VXFilterModel&) override { log.push_back("update"); }
    void filterModelMaskNeedsScheduleUpdate(VXFilterModel&) override { log.push_back("schedule"); }
    void filterModelNeedsUpdateMaskVisibility(VXFilterModel&) override { log.push_back("visibility"); }
    void filterModelUpdateBorder(VXFilterModel&) override { log.push_back("border"); }
    void filterModelDidChangeEnableState(VXFilterModel&) override { log.push_back("enable"); }
};

struct FilterList {
    std::shared_ptr<ListProcessor> processor = std::make_shared<ListProcessor>();
    std::shared_ptr<VXDocument> document = std::make_shared<VXDocument>();
    std::shared_ptr<VXFilterModel> model = std::make_shared<VXFilterModel>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    FilterList() {
        document->setImageProcessor(processor);
        document->setHistoryManager(processor->history);
        processor->active->setParent(std::static_pointer_cast<VXParentLayerProtocol>(processor));
        model->addObserver(recorder);
    }
    std::shared_ptr<VXIPLayer> addFilter(const std::string& name) {
        auto layer = VXIPLayer::initWithDefaultSettings();
        layer->setName(name);
        processor->active->addLayer(layer);
        return layer;
    }
    std::size_t steps() const { return processor->history->historyDictsArray().size(); }
    // The document goes in before the layer. Whatever these two calls made the model report is
    // dropped, so a test that binds first finds in the log only what its own actions caused.
    void bind(const std::shared_ptr<VXIPLayer>& layer) {
        model->setMainModel(document);
        model->setLayer(layer);
        recorder->log.clear();
    }
};

}  // namespace paneltest
