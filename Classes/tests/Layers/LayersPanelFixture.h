/*
 * Gives each test a layers panel over a document in Hand mode. SetUp lets the base open the
 * document first, then has the injector make the list for it and takes the header from that list,
 * so the two belong together. Tests that need a stack call threeLayers themselves.
 */
#pragma once

// The layers panel as the injector makes it, over a document of the engine's own processor.
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"
#include "Classes/Application/UserStories/Layers/VXLayersListHeaderController.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/tests/support/EngineDocument.h"
#include "Platform/Foundation/RunLoop.h"

namespace layerstest {

class LayersPanel : public apptest::EngineDocument {
protected:
    void SetUp() override {
        EngineDocument::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        document_->appState()->forceTransit(VXModeHand);
        list_ = std::dynamic_pointer_cast<VXLayerListViewController>(
            VXInjectorService::makeInstanceByProtocol("VXLayerListProtocol", document_));
        ASSERT_TRUE(list_);
        list_->view()->resize(260, 400);
        header_ = std::dynamic_pointer_cast<VXLayersListHeaderController>(list_->header());
        ASSERT_TRUE(header_);
    }
    void TearDown() override {
        // The list was made over document_, so it is let go before the base takes the document
        // down.
        list_.reset();
        EngineDocument::TearDown();
    }
    // Two adjustment layers above the picture: three in all.
    void threeLayers() {
        // Expects the picture to be the only layer so far; a second call would fail the count of
        // three.
        for (int i = 0; i < 2; ++i) document_->layerMenus()->addAdjustmentLayerActionShowEffectListController(false);
        ns::RunLoop::main().runUntilIdle();
        ASSERT_EQ(processor_->layers().size(), 3u);
    }

    std::shared_ptr<VXLayerListViewController> list_;
    std::shared_ptr<VXLayersListHeaderController> header_;
};

}  // namespace layerstest
