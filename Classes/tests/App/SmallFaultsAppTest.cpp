// Small faults of the real application, each where a user meets it: menu titles that show
// every character, the zoom key as the menu prints it, the saved name in the quit question, the
// export dialog's type as the format chosen or typed, the catalogue's "+" and Esc, the presets
// bar's thumbnails after a square crop.
#include <QAction>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>

#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "support/ApplicationScenario.h"
#include "support/TestData.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeViewController.h"
#include "Classes/Application/UserStories/Option/Controllers/VXOptionSegmentViewController.h"
#include "Classes/Application/UserStories/Presets/VXPresetViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXBackgroundColors.h"
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Application/UserStories/VXExportOptionsView.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

using namespace apptest;

namespace {

// What a menu shows for an action's text: "&&" is one "&", a lone "&" only marks a letter.
QString shownText(const QString& text) {
    // A pair such as "&&" is read as one unit: the first character adds one "&" and the extra step
    // of the index passes over the second, so "&&&&" gives "&&". A lone "&" adds nothing, so
    // "&Undo" gives "Undo".
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    // Menu texts carry their key after a tab, which is not part of the title: "Zoom In\tCtrl++"
    // gives "Zoom In".
    return out.section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

TEST_F(RealApplication, AMenuTitleWithAnAmpersandShowsIt) {
    openEditor(samples());
    auto doc = document();
    const auto layer = doc->imageProcessor()->activeLayer();
    // Work queued by the opening runs before the rename, and work queued by the rename runs before
    // the menu is opened and its undo title read.
    ns::RunLoop::main().runUntilIdle();
    layer->setName("Light & Shade");
    ns::RunLoop::main().runUntilIdle();
    QMenu* edit = openedMenu(VXMenuTagEdit);
    ASSERT_TRUE(edit);
    QAction* undo = actionOf(edit, "vxIdentifier", "VXUIIdUndo");
    ASSERT_TRUE(undo);
    // Had the name gone into the title with its "&" unpaired, shownText would drop it and give
    // "Light  Shade" with two spaces, which does not contain the name.
    EXPECT_TRUE(shownText(undo->text()).contains("Light & Shade")) << undo->text().toStdString();
    doc->resetChanges();
}

TEST_F(RealApplication, ZoomInAnswersTheKeyTheMenuPrintsAndTheUnshiftedOne) {
    openEditor(samples());
    auto state = document()->appState();
    // The scale is not positive until the picture has been laid out; the comparisons below need a
    // real starting value.
    ASSERT_TRUE(pump([&] { return state->imageScale > 0; }));
    QAction* zoomIn = actionOf(openedMenu(VXMenuTagView), "vxIdentifier", "VXUIIdZoomIn");
    ASSERT_TRUE(zoomIn);
    // The part after the tab is the key as printed, so this ties the presses below to what the
    // menu promises.
    ASSERT_EQ(zoomIn->text().section('\t', 1), "Ctrl++");
    // "+" as typed on most layouts: Shift and "=".
    double before = state->imageScale;
    ASSERT_TRUE(pressKey("+", kCommand | kShift));
    ASSERT_TRUE(pump([&] { return state->imageScale > before; }));
    // The starting value is taken anew, otherwise the zoom of the first key would already satisfy
    // the wait for the second.
    before = state->imageScale;
    ASSERT_TRUE(pressKey("=", kCommand));
    ASSERT_TRUE(pump([&] { return state->imageScale > before; }));
}

// View > Background lists the canvas colours; a choice recolours the canvas, is marked the next
// time the menu opens and is remembered.
TEST_F(RealApplication, TheViewMenusBackgroundColoursRecolourTheCanvas) {
    openEditor(samples());
    auto state = document()->appState();
    ASSERT_TRUE(pump([&] { return state->imageScale > 0; }));
    // Opens the submenu by hand, since its contents are read without it being shown, and keeps the
    // colour rows only. A missing submenu gives an empty list, which the size checks report
    // instead of a crash.
    const auto coloursOf = [](QMenu* view) {
        QAction* background = actionOf(view, "tag", QString::number(VXMenuTagBackground));
        QMenu* colours = background ? background->menu() : nullptr;
        if (colours) emit colours->aboutToShow();
        QList<QAction*> chosen;
        for (QAction* a : colours ? colours->actions() : QList<QAction*>())
            if (a->property("action").toString() == "selectBackground:") chosen.append(a);
        return chosen;
    };
    QList<QAction*> colours = coloursOf(openedMenu(VXMenuTagView));
    ASSERT_GE(colours.size(), 2) << "the View menu offers no background colours";
    const int64_t was = state->selectedBackgroundColorIdx;
    // The choice must differ from the current colour or nothing would change: 0 leads to 1, 1
    // leads to 0, and 3 leads to 1. Both rows exist, as at least two were required above.
    const int64_t pick = was == 1 ? 0 : 1;
    ASSERT_TRUE(colours[int(pick)]->isEnabled());
    colours[int(pick)]->trigger();

    auto* canvas = optiontest::findWidget<VXImageView>();
    ASSERT_TRUE(canvas);
    // The row's position in the menu is also its index in the colour list, so the same number
    // finds the expected colour, the selected index and the saved one.
    const auto wanted = VXBackgroundColors::itemAtIndex(pick);
    ASSERT_TRUE(wanted && wanted->color());
    EXPECT_TRUE(pump([&] { return VXViewExtensions::color(canvas) == wanted->color(); })) << "the canvas is recoloured";
    EXPECT_EQ(state->selectedBackgroundColorIdx, pick);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), pick);
    // The rows are fetched again from a new opening rather than reused, because the mark is
    // expected on the reopened menu. Exactly one row may be checked, the chosen one.
    colours = coloursOf(openedMenu(VXMenuTagView));
    ASSERT_GT(colours.size(), int(pick));
    for (int k = 0; k < colours.size(); ++k)
        EXPECT_EQ(colours[k]->isChecked(), k == int(pick)) << "row " << k << " of the reopened menu";
}

TEST_F(RealApplication, AfterSaveAsTheQuitQuestionNamesTheSavedDocument) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    openEditor(copied(folder, {"IMG_0960.JPG"}));
    auto doc = document();
    ASSERT_EQ(doc->displayName(), "IMG_0960.JPG");
    // A first edit, so that the document has something to save; after the save the opposite key
    // makes it edited once more, under its new name.
    ASSERT_TRUE(pressKey("]", kCommand));
    const fs::path package = folders.root() / "edit1.vxcor2";
    // The fixture's panel answers with this path, so Save As runs to the end without a dialog.
    savePanels->path = package.string();
    doc->saveDocumentAs(nullptr);
    // Both conditions are needed: the package on disk does not by itself show that the document
    // counts as saved, and the edit below must start from an unedited document.
    ASSERT_TRUE(pump([&] { return fs::exists(package) && !doc->isDocumentEdited(); }));
    EXPECT_EQ(doc->displayName(), "edit1.vxcor2");

    ASSERT_TRUE(pressKey("[", kCommand));
    ASSERT_TRUE(pump([&] { return doc->isDocumentEdited(); }));
    answer = [](const ns::Alert&) { return ns::AlertFirstButtonReturn + 1; };  // Cancel
    // The count before the call proves that the last alert is the quit question asked here, not
    // one left from an earlier step.
    const std::size_t shown = alerts->shown.size();
    // The question is asked directly instead of by quitting, and Cancel leaves the document open,
    // so it can still be used below.
    controller()->reviewUnsavedChanges(doc, [](bool) {});
    ASSERT_EQ(alerts->shown.size(), shown + 1);
    const std::string asked = alerts->shown.back().messageText;
    EXPECT_NE(asked.find("\"edit1.vxcor2\""), std::string::npos) << asked;
    EXPECT_EQ(asked.find("IMG_0960"), std::string::npos) << asked;
    // The canned Cancel is taken away and the changes are reset, so neither reaches what follows
    // this test's body.
    answer = nullptr;
    doc->resetChanges();
}

TEST_F(RealApplication, TheExportDialogsTypeFilterAndNameFollowTheFormatAndATypedExtensionChoosesIt) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    openEditor(copied(folder, {"IMG_0960.JPG"}));
    auto doc = document();
    ns::setSavePanelPresenter(nullptr);  // the application's own dialog
    doc->exportToImage();
    QFileDialog* dialog = nullptr;
    // The dialog is looked up on each pass, since it appears as a child of the window some time
    // after the export was asked for; the pointer is kept for the steps below.
    ASSERT_TRUE(pump([&] { return (dialog = window()->findChild<QFileDialog*>()) && dialog->isVisible(); }));
    dialog->setDirectory(QString::fromStdString(folders.root().string()));
    VXExportOptionsView* options = nullptr;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (auto* o = dynamic_cast<VXExportOptionsView*>(w)) options = o;
    // "fileNameEdit" is the object name that Qt's own dialog gives its name field; a native dialog
    // would have no such child.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(options && name);
    const auto choose = [&](const char* format) {
        const int index = options->popUpButton()->findText(format);
        ASSERT_GE(index, 0) << format;
        options->popUpButton()->setCurrentIndex(index);
        // Setting the index from code does not send activated, which Qt keeps for a choice made by
        // the user, so it is sent here for code that listens to it.
        emit options->popUpButton()->activated(index);
    };
    choose("JPEG");
    // The name starts with the extension of the format being left, so the change to TIFF has
    // something to replace: "export1.jpg" must become "export1.tiff".
    name->setText("export1.jpg");
    choose("TIFF");
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.tif")) << dialog->nameFilters().join(' ').toStdString();
    EXPECT_FALSE(dialog->nameFilters().join(' ').contains("*.jpg"));
    EXPECT_EQ(name->text().toStdString(), "export1.tiff") << "the name follows the chosen format";

    // A name typed with the JPEG extension while TIFF is chosen is written as that JPEG.
    name->setText("export2.jpg");
    // The dialog's accept is a protected slot, so it is called by name through the meta-object, as
    // the Save button would reach it.
    QMetaObject::invokeMethod(dialog, "accept");
    const fs::path written = folders.root() / "export2.jpg";
    // A file can exist while still empty, so its size is waited for as well.
    ASSERT_TRUE(pump([&] { return fs::exists(written) && fs::file_size(written) > 0; }));
    // The typed extension must not be taken for part of the base name and have the TIFF one added
    // behind it.
    EXPECT_FALSE(fs::exists(folders.root() / "export2.jpg.tiff"));
    EXPECT_FALSE(fs::exists(folders.root() / "export2.jpg.tif"));
    // The reader checks the data, so TIFF data stored under the .jpg name would not be reported as
    // "jpeg".
    EXPECT_EQ(QImageReader(QString::fromStdString(written.string())).format(), QByteArray("jpeg"));
}

TEST_F(RealApplication, TheCataloguesPlusClosesWhatItOpenedAndEscapeClosesItWhereverTheFocusIs) {
    openEditor(samples());
    auto state = document()->appState();
    QAbstractButton* plus = nullptr;
    // The button is usable only once it is both visible and enabled; a click before that would be
    // lost.
    ASSERT_TRUE(pump([&] {
        for (auto* b : window()->findChildren<QAbstractButton*>())
            if (b->objectName() == "addFiltersButton" && b->isVisible() && b->isEnabled()) plus = b;
        return plus != nullptr;
    }));
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return state->isFilterCatalogVisible(); })) << "+ opens the catalogue";
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !state->isFilterCatalogVisible(); })) << "and + again closes it";

    // Opened a third time, because the second click closed it and Esc needs an open catalogue to
    // close.
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return state->isFilterCatalogVisible(); }));
    // The focus on the canvas, not in the catalogue's search field.
    QWidget* canvas = optiontest::mainViewController()->previewHandler()->contentView();
    // With the focus here, the key press is delivered to the canvas, so the catalogue must close
    // without having the focus itself.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_TRUE(pump([&] { return !state->isFilterCatalogVisible(); }, std::chrono::seconds(10))) << "Esc closes it";
}

TEST_F(RealApplication, PresetThumbnailsTakeThePicturesProportionsAfterASquareCrop) {
    openEditor(samples());
    auto doc = document();
    auto main = optiontest::mainViewController();
    ASSERT_TRUE(main);
    auto bar = std::dynamic_pointer_cast<VXPresetViewController>(main->presetHandler());
    auto slot = std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler());
    ASSERT_TRUE(bar && slot);
    const ns::Size canvas = doc->imageProcessor()->canvasSize();
    // The rest depends on a wide picture: it fills the thumbnail's width, and typing its height as
    // the width really cuts something off.
    ASSERT_GT(canvas.width, canvas.height);
    // Gives null while the cell, its view model or its picture is not there yet, so it can be
    // polled. It looks the cell up each time and so follows a renewed one.
    const auto thumbnail = [&]() -> imageio::ImageRef {
        auto* cell = bar->cellForItem(0);
        return cell && cell->viewModel() ? cell->viewModel()->renderedImage().cgImage : nullptr;
    };
    ASSERT_TRUE(pump([&] { return thumbnail() != nullptr; }));
    // Uncropped, the wide picture fills the width of the thumbnail.
    EXPECT_EQ(thumbnail()->width, 340u);
    // One pixel of tolerance covers rounding: a 3000 x 2000 canvas gives 226.7, so 226 and 227
    // both pass.
    EXPECT_NEAR(double(thumbnail()->height), 340 * canvas.height / canvas.width, 1.0);

    // Crop mode from the tool palette, the width typed as the height: a square.
    auto* paletteView = main->navigationToolHandler() ? main->navigationToolHandler()->contentView() : nullptr;
    auto* cropButton = paletteView ? paletteView->findChild<VXAbstractButton*>("cropButton") : nullptr;
    ASSERT_TRUE(cropButton);
    QTest::mouseClick(cropButton, Qt::LeftButton);
    // The mode changes before the bar has finished fading, so the container is taken only when the
    // fade is over.
    ASSERT_TRUE(pump([&] { return mode() == VXModeCrop && !slot->isFading(); }));
    auto cropBar = std::dynamic_pointer_cast<VXCropModeViewController>(slot->currentContainer());
    ASSERT_TRUE(cropBar);
    VXEditableTextField* width = cropBar->widthTextField();
    width->setFocus();
    // The old width is selected so that the typed digits replace it instead of being added to it;
    // Return then commits the value before Apply is clicked.
    width->selectAll();
    QTest::keyClicks(width, QString::number(canvas.height));
    QTest::keyClick(width, Qt::Key_Return);
    QTest::mouseClick(cropBar->applyButton(), Qt::LeftButton);
    // The test gives up its share of the crop bar before waiting for the mode to end, so it does
    // not keep the bar alive past its use.
    cropBar.reset();
    const auto cropped = [&] {
        const auto& c = doc->imageProcessor()->cropDescription();
        return c && !c->isIdentity() && c->cropRect().size.width == canvas.height;
    };
    ASSERT_TRUE(pump([&] { return mode() == VXModeHand && cropped(); }));
    // Only the width was typed, so the height must still be the full canvas: 3000 x 2000 becomes
    // 2000 x 2000.
    ASSERT_EQ(doc->imageProcessor()->cropDescription()->cropRect().size.height, canvas.height);

    // The thumbnails are renewed square, and the cell shows them square, not cut to its shape.
    imageio::ImageRef square;
    // The last thumbnail is kept outside the wait, so that a failure can print the size it had;
    // the old wide one stays in place until the renewal.
    EXPECT_TRUE(pump([&] {
        square = thumbnail();
        return square && square->width == square->height;
    }, std::chrono::seconds(30))) << (square ? square->width : 0) << " x " << (square ? square->height : 0);
    ASSERT_TRUE(square);
    // A square is 230 on both sides, not the 340 that the wide picture took across.
    EXPECT_EQ(square->height, 230u);
    auto* imageView = bar->cellForItem(0)->findChild<QLabel*>("imageView");
    ASSERT_TRUE(imageView);
    // The picture may be right and still be shown cut, so the label itself must be square and as
    // high as the cell allows.
    EXPECT_EQ(imageView->width(), imageView->height());
    EXPECT_EQ(imageView->height(), VXPresetCellController::kHeight);
    doc->resetChanges();
}
