// Export to Image from the top bar in the real application, through the real save panel: the
// canvas behind the open panel keeps showing the edited picture where it was, and Save writes
// that picture.
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/tests/App/AppFixture.h"

namespace apptest {
namespace {

QFileDialog* shownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Releases down the rows of the shown popover's list until one of them opens the save panel: the
// first row the pointer meets is the top one, "Export to Image...".
bool chooseTopRowOfPopoverOver(QWidget* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !(top->windowFlags() & Qt::Tool)) continue;
        for (QWidget* list : top->findChildren<QWidget*>()) {
            if (!list->hasMouseTracking() || !list->findChildren<QWidget*>().isEmpty()) continue;
            for (int y = 0; y < list->height() && !shownFileDialog(); y += 2)
                QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, y));
            if (shownFileDialog()) return true;
        }
    }
    return false;
}

TEST_F(RealApplication, TheExportPanelLeavesTheCanvasAsItWasAndSaveWritesTheEditedPicture) {
    ns::setSavePanelPresenter(nullptr);  // the application's own panel, not a script
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    auto main = optiontest::mainViewController();
    auto preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    ASSERT_TRUE(preview);
    VXImageView* after = preview->imageView();
    VXImageView* before = preview->compareImageView();
    ASSERT_TRUE(after && before);
    ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
    const QImage shown = canvasPixels();
    const double scale = after->imageScale();
    ASSERT_TRUE(after->isFit());

    QAbstractButton* exportButton = topbarButton("Export");
    ASSERT_TRUE(exportButton);
    exportButton->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(chooseTopRowOfPopoverOver(window()->window())) << "the top bar's Export shows Export to Image...";
    QFileDialog* panel = shownFileDialog();

    // Whatever the panel's opening started has come and gone before the canvas is looked at.
    ASSERT_TRUE(pump(canvasSettles(canvasPixels)));
    EXPECT_EQ(maxDifference(shown, canvasPixels()), 0) << "the canvas behind the panel shows what it showed";
    EXPECT_TRUE(after->isVisible());
    EXPECT_FALSE(before->isVisible()) << "no Before canvas over the edit";
    EXPECT_TRUE(after->isFit());
    EXPECT_DOUBLE_EQ(after->imageScale(), scale);

    const std::string path = (folders.root() / "exported.jpg").string();
    // Typed into the name field, as a user does, and saved.
    auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(panel)->accept();  // what its Save button does
    // The file is encoded off the main thread under a sheet that goes once it is written.
    ASSERT_TRUE(pump([&] { return fs::exists(path) && !VXProgress::isProgressActive(window()->window()); }));
    EXPECT_EQ(maxDifference(shown, canvasPixels()), 0) << "and after it closes";

    bool arrived = false;
    const QImage render = exportRender(*doc, arrived);
    ASSERT_TRUE(pump([&] { return arrived; }));
    const QImage written(QString::fromStdString(path));
    ASSERT_FALSE(written.isNull());
    ASSERT_EQ(written.size(), render.size());
    // JPEG at the first run's quality: a little off everywhere, the picture itself unchanged.
    EXPECT_LT(meanDifference(written, render), 3.0);
    const auto original = preview->originalPreviewImageForImageView(after);
    ASSERT_TRUE(original);
    const QImage unedited = VXCanvasImage::withEngineImage(original)->CGImage().scaled(render.size());
    EXPECT_GT(meanDifference(written, unedited), 10.0) << "the edited picture, not the one Before shows";
}

}  // namespace
}  // namespace apptest
