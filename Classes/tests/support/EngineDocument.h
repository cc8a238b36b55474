/*
 * Fixture that loads one picture through a real processor and leaves the tests an active layer and
 * a history that registers steps. SetUp installs the resources, lets the document make its
 * processor and pumps the main run loop until the load reports an image. Tests then edit through
 * processor_ and read the outcome with steps() and lastAction(). The helpers drain the same loop
 * after an edit, so that queued work is done before a test looks at the result.
 */
#pragma once

// A document over the engine's own processor, loaded from a small grey TIFF, with the shipped
// catalogue, blend modes and preset resources in a private bundle and private user folders.
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/tests/support/TestPictures.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/tests/support/PresetSupport.h"

namespace apptest {

class EngineDocument : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vxtest::installPresetResources(folders_)) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
        const std::filesystem::path source = std::filesystem::path(VX_SOURCE_DIR) / "Resources";
        // overwrite_existing matters when a file of that name is already in the folder: a plain
        // copy_file would throw.
        for (const char* f : {"EffectsInfo.plist", "BlendModeInfo.plist", "VXLayerSettings.plist", "UIProperties.plist"})
            std::filesystem::copy_file(source / f, folders_.resources() / f,
                                       std::filesystem::copy_options::overwrite_existing);
        VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
        document_ = makeDocument();
        document_->makeImageProcessor();
        processor_ = std::dynamic_pointer_cast<VXVexaProcessor>(document_->imageProcessor());
        ASSERT_TRUE(processor_);
        // Set by the load's callback while the loop below is pumped. A null image leaves it false,
        // so a failed load shows up as the 60-second wait running out.
        bool loaded = false;
        processor_->loadImageFromURLs({pictureFile()},
                                      [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(60)));
        ASSERT_TRUE(processor_->activeLayer());
        history_ = document_->historyManager();
        ASSERT_TRUE(history_);
        // Drains what the load left queued, so that none of it runs in the middle of a test.
        ns::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(history_->disableHistoryRegistration());
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when there may be no processor.
        // Cancelling before draining lets leftover callbacks run while the members still exist.
        if (processor_) processor_->cancelProcessingQueue();
        ns::RunLoop::main().runUntilIdle();
    }
    // Called from SetUp rather than a constructor, so a subclass's override takes effect.
    virtual std::shared_ptr<VXDocument> makeDocument() { return std::make_shared<VXDocument>(); }
    // The picture the document loads: a small grey TIFF unless a test needs another.
    virtual ns::URL pictureFile() { return savedTiff(dir_, "photo.tif", 48, 32, 0x60); }

    // An exposure layer on the active layer at the given value.
    std::shared_ptr<VXIPLayer> addExposure(double value) {
        auto layer = processor_->effectsProvider().makeAdjustmentLayerWithIdentifier("ExposureAdjustmentLayer",
                                                                                     processor_->activeLayer());
        // The layer joins the active layer before its value is set, so the change is made on a
        // layer already in place.
        processor_->activeLayer()->addLayer(layer);
        exposureOf(layer)->setValue(value);
        ns::RunLoop::main().runUntilIdle();
        return layer;
    }
    // Looks only at the layer's first effect; null when there is no layer, no effect or no such
    // parameter.
    static std::shared_ptr<VXIPParameter> exposureOf(const std::shared_ptr<VXIPLayer>& layer) {
        if (!layer || !layer->effects() || layer->effects()->empty()) return nullptr;
        for (const auto& p : layer->effects()->front()->parameters().value_or(VXIPEffect::Parameters{}))
            if (p->identifier() == std::string("Exposure")) return p;
        return nullptr;
    }
    // The user's steps (the history's own snapshot records left out).
    std::size_t steps() const {
        // With three records of which one is a forced save, the result is 2.
        std::size_t n = 0;
        for (const auto& d : history_->historyDictsArray())
            if (d.at("actionName").stringValue() != kVXHistoryForceSaveActionName) ++n;
        return n;
    }
    // Unlike steps(), this does not leave out snapshot records, so it can return the forced-save
    // name; empty when there is no history.
    std::string lastAction() const {
        const auto all = history_->historyDictsArray();
        return all.empty() ? std::string() : all.back().at("actionName").stringValue();
    }

    // Members are destroyed in reverse order, so the history, processor and document are released
    // before the folders that hold their files.
    vxtest::ScopedUserFolders folders_;
    QTemporaryDir dir_;
    std::shared_ptr<VXDocument> document_;
    std::shared_ptr<VXVexaProcessor> processor_;
    std::shared_ptr<VXHistoryManagerProtocol> history_;
};

}  // namespace apptest
