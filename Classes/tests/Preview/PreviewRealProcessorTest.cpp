// The canvas controller over the engine's own processor, as the injector makes it: a picture
// loaded from a file reaches the image view as a render of exactly the visible region.
#include <QImage>

#include <cstdlib>
#include <filesystem>

#include "Classes/Service/Services/VXInjectorService.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Preview/PreviewControllerFixture.h"

namespace fs = std::filesystem;

namespace {

TEST(PreviewRealProcessor, VisibleRegionIsRenderedAndShown) {
    std::string pattern = (fs::temp_directory_path() / "corvanehdr-preview-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path folder = pattern;
    const fs::path file = folder / "gradient.png";
    QImage picture(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 2, y * 3, 128));
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));

    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    auto processor =
        std::dynamic_pointer_cast<VXImageProcessorProtocol>(VXInjectorService::makeInstanceByProtocol("VXImageProcessorProtocol"));
    ASSERT_TRUE(processor);
    bool loaded = false;
    processor->loadImageFromURLs({ns::URL::fileURLWithPath(file.string())},
                                 [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(120)));
    ASSERT_TRUE(processor->isLoaded());

    auto document = std::make_shared<VXDocument>();
    document->setImageProcessor(processor);
    auto controller = std::make_shared<TestPreviewController>();
    controller->region = {{16, 8}, {48, 32}};
    controller->shown = {24, 16};
    controller->view();
    controller->setMainModel(document);  // renders the region at once
    // On a loaded machine the quick low-resolution preview of the whole picture can reach the
    // view before the region's render: wait for a picture of the shown size.
    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] {
            const auto image = controller->imageView()->previewImage();
            return image && image->imageWidth() == 24u && image->imageHeight() == 16u;
        },
        std::chrono::seconds(120)));
    EXPECT_TRUE(controller->comparePreviewImage());
    EXPECT_FALSE(controller->lowResPreview());

    controller.reset();
    document.reset();
    processor->cancelProcessingQueue();
    ns::RunLoop::main().runUntilIdle();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
