/*
 * Works the batch options step through its fields, popups and preset cells, then reads back the
 * stored options, the lists and the files on disk. Typing goes through simulated keys, while a
 * control set from code is followed by its handler, action or signal where setting it alone would
 * not count as a user's choice. Saving is checked by building a second controller in the same test
 * and seeing what it picks up from the folders. Several expectations compare what is shown with
 * what is stored, because the two may differ on purpose.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

namespace fs = std::filesystem;
using Options = VXVelmoraBatchOptionsViewController;

// Types into a field as a user would and leaves it.
void typeInto(QLineEdit* field, const QString& text) {
    // Sends real key events, because setText() would not count as an edit by the user. Backspace
    // on the selection means that an empty text still changes a filled field. Focus stays in the
    // field at return, so a test that needs the end of editing calls controlTextDidEndEditing()
    // itself.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(field, text);
}

// The view marks a value outside the limits by the field's text colour and by nothing else that is
// read here.
bool isRed(QLineEdit* field) { return field->palette().color(QPalette::Text) == QColor(Qt::red); }

class BatchOptionsStep : public ::testing::Test {
protected:
    vxtest::ScopedUserFolders folders_;
};

TEST_F(BatchOptionsStep, SizeFieldsLimitWhileTypedAndMendEmptiesWhenLeft) {
    Options options;
    QWidget* view = options.view();
    view->show();
    // The typed text and the stored number are listed apart, since a red field still leaves a
    // limited value in the options.
    struct Case {
        QLineEdit* field;
        const char* typed;
        bool red;
        double stored;
    };
    // Reads the options anew on each call and gives every size as a double, so one comparison fits
    // all four fields.
    const auto stored = [&](QLineEdit* f) {
        const VXBatchOptions& o = options.batchOptions();
        if (f == options.longEdgeTextField()) return double(o.longEdge);
        if (f == options.shortEdgeTextField()) return double(o.shortEdge);
        if (f == options.dimensionsWidthTextField()) return o.dimensions.width;
        return o.dimensions.height;
    };
    // The limits are 50 and 15000. Outside them the field turns red and the nearer limit is
    // stored: 20000 gives 15000, and 10 and -5 give 50. 640.9 is in range, stays black and loses
    // its fraction.
    const Case cases[] = {{options.longEdgeTextField(), "20000", true, 15000}, {options.longEdgeTextField(), "10", true, 50},
                          {options.longEdgeTextField(), "1200", false, 1200},  {options.shortEdgeTextField(), "20000", true, 15000},
                          {options.dimensionsWidthTextField(), "-5", true, 50}, {options.dimensionsHeightTextField(), "640.9", false, 640}};
    for (const Case& c : cases) {
        // Shown whichever size choice is current, as a hidden field does not take the focus
        // typeInto() asks for.
        c.field->setVisible(true);
        typeInto(c.field, c.typed);
        EXPECT_EQ(isRed(c.field), c.red) << c.typed;
        EXPECT_DOUBLE_EQ(stored(c.field), c.stored) << c.typed;
    }
    // Leaving a field at zero or below, or empty, stores 1 and shows it.
    for (const char* typed : {"-5", ""}) {
        QLineEdit* width = options.dimensionsWidthTextField();
        typeInto(width, typed);
        // While -5 is being typed the stored width is 50, as in the table above. Only this step
        // turns it into 1 and rewrites the field.
        options.controlTextDidEndEditing(width);
        EXPECT_DOUBLE_EQ(options.batchOptions().dimensions.width, 1.0) << typed;
        EXPECT_EQ(width->text(), "1") << typed;
        // The height keeps the 640 from the table, so mending one field leaves its neighbour
        // alone.
        EXPECT_DOUBLE_EQ(options.batchOptions().dimensions.height, 640) << typed;
    }
}

TEST_F(BatchOptionsStep, ResolutionIsStoredPerInchAndShownInTheChosenUnit) {
    Options options;
    options.view();
    options.updateProcessingSettingsWithDictionary({{kVXVelmoraBatchSettingsResolution, 300.0},
                                                    {kVXVelmoraBatchSettingsResolutionUnit, int64_t(1)}});
    options.adjustUI();
    // Unit 1 is per centimetre: 300 / 2.54 is 118.1, shown as 118.
    EXPECT_EQ(options.resolutionTextField()->text(), "118");
    options.resolutionUnitPopup()->setCurrentIndex(0);
    // Setting the index from code does not emit the popup's activated signal, so the handler is
    // called directly.
    options.updateResolutionSettings();
    EXPECT_EQ(options.resolutionTextField()->text(), "300");
    const ns::Value* stored = ns::find(options.batchOptions().imageProcessingSettings, kVXVelmoraBatchSettingsResolution);
    ASSERT_TRUE(stored);
    // Changing the unit converts only the display. Had the rounded 118 been taken back from the
    // field, this would read 299.72.
    EXPECT_EQ(stored->doubleValue(), 300.0);
    // Typed per centimetre, kept per inch.
    options.resolutionUnitPopup()->setCurrentIndex(1);
    options.updateResolutionSettings();
    typeInto(options.resolutionTextField(), "100");
    // 100 per centimetre times 2.54 is 254 per inch.
    EXPECT_EQ(ns::find(options.batchOptions().imageProcessingSettings, kVXVelmoraBatchSettingsResolution)->doubleValue(), 254.0);
}

TEST_F(BatchOptionsStep, HDRChoicesNeedBracketsWhileCleanUpChoicesDoNot) {
    Options options;
    options.view()->show();
    // They live in the advanced options view, which its button shows and Done hides again.
    EXPECT_FALSE(options.alignmentCheckBox()->isVisible());
    QTest::mouseClick(options.advancedOptionsButton(), Qt::LeftButton);
    EXPECT_TRUE(options.isAdvancedOptionsShown());
    EXPECT_TRUE(options.alignmentCheckBox()->isVisible());
    // The two views take turns: the start button is out of sight until Done brings the main
    // options back.
    EXPECT_FALSE(options.startButton()->isVisible());
    QTest::mouseClick(options.doneAdvancedOptionsButton(), Qt::LeftButton);
    EXPECT_FALSE(options.isAdvancedOptionsShown());
    EXPECT_TRUE(options.startButton()->isVisible());
    // Switched on beforehand, as the loop expects the amount label at full alpha with brackets
    // under this setting.
    options.updateProcessingSettingsWithDictionary({{kVXVelmoraBatchSettingsGhostReduction, true}});
    // Runs from off to on, so the controls must come back after being disabled and not just start
    // out enabled.
    for (bool brackets : {false, true}) {
        options.setUseBrackets(brackets);
        const double alpha = brackets ? 1.0 : 0.4;
        EXPECT_EQ(options.alignmentCheckBox()->isEnabled(), brackets);
        EXPECT_EQ(options.ghostReductionCheckBox()->isEnabled(), brackets);
        EXPECT_EQ(options.referenceImagePopup()->isEnabled(), brackets);
        EXPECT_TRUE(options.chromaticAberrationCheckBox()->isEnabled());
        EXPECT_TRUE(options.colorDenoiseCheckBox()->isEnabled());
        // The labels cannot be disabled like the check boxes; their dimming is read from a
        // property set on each one, 0.4 without brackets and 1.0 with them.
        for (QLabel* label : {options.hdrSettingsLabel(), options.additionalSettingsLabel(), options.referenceImageLabel(),
                              options.amountLabel()})
            EXPECT_DOUBLE_EQ(label->property("alphaValue").toDouble(), alpha) << label->text().toStdString();
    }
    // Sharpening picks its picture; an unknown level shows none.
    options.sharpeningSegments()->setSelectedSegment(2);
    // The action is called by hand, as a click on the segment would do.
    options.sharpeningSegments()->action(*options.sharpeningSegments());
    EXPECT_EQ(options.sharpeningImageView()->objectName(), "sharpen_medium");
    options.updateProcessingSettingsWithDictionary({{kVXVelmoraBatchSettingsSharpeningLevel, int64_t(7)}});
    options.updateSharpeningSlider();
    // Level 7 has no picture of its own. The view must fall back to none and not go on showing the
    // medium one chosen before.
    EXPECT_EQ(options.sharpeningImageView()->objectName(), "sharpen_none");
}

TEST_F(BatchOptionsStep, PresetGroupsListTheUsersGroupAsUserAndSkipEmptyOnes) {
    {
        Options options;
        options.view();
        // With no presets stored yet, the entry for no preset is the only one.
        EXPECT_EQ(options.presetGroupPopup()->count(), 1);
        EXPECT_EQ(options.presetGroupPopup()->itemText(0), "None");
        // A UUID nobody has gives no preset at all.
        options.setBatchSettings({{kVXBatchSettingsPresetGroupId, "Custom"}, {kVXBatchSettingsPresetUUID, "gone"},
                                  {kVXBatchSettingsPresetAmount, 0.3}});
        // Compared with fresh options as a whole: when the UUID is not found, the group and the
        // amount of 0.3 are not kept either.
        EXPECT_EQ(options.batchOptions().imageProcessingSettings, options.newBatchOptions().imageProcessingSettings);
    }
    // A small preset: its identifiers and one adjustment layer without effects.
    const ns::Dictionary look{{kVXPresetIdentifierKey, "Look.vrp"},
                              {"uuid", "5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11"},
                              {"AdjustmentLayers",
                               ns::Array{ns::Dictionary{{"Identifier", "DevelopAdjustmentLayer"}, {"Effects", ns::Array{}}}}}};
    ASSERT_TRUE(VXPresetService::createPresetWithDic(look));
    // A second controller, built after the preset was stored, so that its group list can include
    // it.
    Options options;
    // Given before the view is first asked for, so the popups come up with this preset already
    // chosen.
    options.setAppliedPresetId("5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11");
    options.view();
    ASSERT_EQ(options.presetGroupPopup()->count(), 2);
    EXPECT_EQ(options.presetGroupPopup()->itemText(1), "User");
    // The host's preset is the one chosen, at its amount.
    EXPECT_EQ(options.presetGroupPopup()->currentIndex(), 1);
    EXPECT_EQ(ns::find(options.batchOptions().imageProcessingSettings, kVXBatchSettingsPresetUUID)->stringValue(),
              "5C6E7E2A-0B8B-4C1E-9D43-0D5E1E0A1B11");
    EXPECT_TRUE(options.presetPopup()->isVisibleTo(options.view()));
    // Row 0 is None. Choosing it hides the preset popup, while the UUID entry itself stays in the
    // settings.
    options.presetGroupChanged(0);
    EXPECT_EQ(ns::find(options.batchOptions().imageProcessingSettings, kVXBatchSettingsPresetUUID)->stringValue(), "");
    EXPECT_FALSE(options.presetPopup()->isVisibleTo(options.view()));
}

TEST_F(BatchOptionsStep, FileNamingPartsAreTypedShownInTheSampleAndKeptByAStoredSet) {
    Options options;
    options.setOriginalFileName("IMG_0042");
    QWidget* view = options.view();
    view->show();
    EXPECT_EQ(options.fileNameSampleLabel()->text(), "Example: IMG_0042.jpg");
    // Each segment shows its own section.
    VXSSegmentedControl* segments = options.namingTypeSegments();
    ASSERT_EQ(segments->segmentCount(), 4);
    // Segment and section share the same index. The action follows the selection by hand, as a
    // click would.
    for (int i = 0; i < 4; ++i) {
        segments->setSelectedSegment(i);
        segments->action(*segments);
        EXPECT_EQ(options.namingSections()->currentIndex(), i);
    }
    typeInto(options.prefixStringLabel(), "Trip-");
    // The marks in braces are the counter's place and their number its least width: three marks
    // turn 12 into 012.
    typeInto(options.suffixStringLabel(), "_{###}");
    // A counter of 0 or less (an emptied field too) becomes 1 in the field before it is taken.
    QLineEdit* counter = options.suffixCounterLabel();
    counter->setFocus();
    for (const char* typed : {"0", "-"}) {
        counter->selectAll();
        // Typed over the selection instead of through typeInto(), whose Backspace would empty the
        // field and bring the 1 before the key under test arrives.
        QTest::keyClicks(counter, typed);
        EXPECT_EQ(counter->text(), "1") << typed;
        // The cursor stands behind the 1, where a user would go on typing.
        EXPECT_EQ(counter->cursorPosition(), 1) << typed;
    }
    // The field shows 1 by now. Without selecting it, the new digits would be added to it and give
    // 112.
    counter->selectAll();
    QTest::keyClicks(counter, "12");
    options.letterCasePopup()->setCurrentIndex(1);
    // The popup emits this signal only for a user's choice, so the test emits it after setting the
    // index.
    options.letterCasePopup()->activated(1);
    const VXBatchOptions& o = options.batchOptions();
    EXPECT_EQ(o.prefixNamingOptions.stringValue, "Trip-");
    // The pattern and the counter are kept apart; only the sample, and later the file names, put
    // them together.
    EXPECT_EQ(o.suffixNamingOptions, (VXBatchNamingOptions{"_{###}", 12}));
    EXPECT_EQ(o.letterCase, VXBatchOptions::LetterCaseLower);
    // Prefix, original name and suffix are joined first and lowered together: Trip-, IMG_0042 and
    // _012 become trip-img_0042_012, followed by the extension.
    EXPECT_EQ(options.fileNameSampleLabel()->text(), "Example: trip-img_0042_012.jpg");

    // Stored and selected again, the set names files the same way and shows its parts.
    options.createPresetWithName(VXBOLastUsedPresetName);
    Options again;
    again.setOriginalFileName("IMG_0042");
    again.view();
    // Equality of the options covers the stored data; the lines after it check that the controls
    // were filled from them too.
    EXPECT_EQ(again.batchOptions(), options.batchOptions());
    EXPECT_EQ(again.prefixStringLabel()->text(), "Trip-");
    EXPECT_EQ(again.suffixCounterLabel()->text(), "12");
    EXPECT_EQ(again.letterCasePopup()->currentIndex(), 1);
    EXPECT_EQ(again.fileNameSampleLabel()->text(), "Example: trip-img_0042_012.jpg");
}

// MARK: - Stored sets

TEST_F(BatchOptionsStep, StoredSetsReadBackAndTheLastUsedOneClosesTheDefaults) {
    // Default sets are looked for in the resources folder, so the Web set is copied there from the
    // source tree before any controller is built.
    fs::create_directories(folders_.resources() / "Batch Options Presets");
    fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Batch Options Presets" / "Web.vxbatchoptions",
                  folders_.resources() / "Batch Options Presets" / "Web.vxbatchoptions");
    std::string lastUsedPath;
    {
        // Lives in a block of its own, so the second controller below can learn its choices only
        // from the disk.
        Options first;
        first.view();
        first.typePopupButton()->setCurrentIndex(1);
        first.typePopupButton()->activated(1);
        first.updateProcessingSettingsWithDictionary({{kVXVelmoraBatchSettingsSharpeningLevel, int64_t(3)}});
        VXBatchOptions started;
        first.setStartCallback([&](const VXBatchOptions& o) { started = o; });
        // Starting does two things: it hands the options to the callback and stores them as the
        // last-used set.
        first.startButtonPressed();
        EXPECT_EQ(started.saveType, "public.png");
        lastUsedPath = first.presetPathForName(VXBOLastUsedPresetName);
    }
    // A damaged file is skipped without a word.
    std::ofstream(fs::path(lastUsedPath).parent_path() / "Broken.vxbatchoptions") << "<plist><dict><key>";
    Options options;
    options.view();
    // The folder holds the damaged file too. Two defaults and an empty user list show that it went
    // into neither.
    ASSERT_EQ(options.defaultBatchOptionsPresets().size(), 2u);
    EXPECT_EQ(options.defaultBatchOptionsPresets()[0].name, "Web");
    // The last-used set is a stored file like the user's own, but it is listed with the defaults
    // and after them.
    EXPECT_EQ(options.defaultBatchOptionsPresets()[1].name, VXBOLastUsedPresetName);
    EXPECT_TRUE(options.userBatchOptionsPresets().empty());
    EXPECT_EQ(options.batchOptions().saveType, "public.png");
    // The last-used set is selected on opening, which is why the options already read as PNG
    // above.
    EXPECT_EQ(options.selectedBatchPresetIdx(), 1);
    // The first argument picks the table: false for the defaults, true for the user's sets.
    EXPECT_EQ(options.cellAt(false, 0)->iconName(), "webIcon");
    EXPECT_EQ(options.cellAt(false, 1)->iconName(), "last_used_icon");
    EXPECT_TRUE(options.defaultPresetsTable()->item(1)->isSelected());
    // A default row never offers deleting, and its delete request does nothing.
    options.cellAt(false, 1)->showDeleteButton();
    EXPECT_FALSE(options.cellAt(false, 1)->isDeleteButtonShown());
    // Called directly, past the button that is not shown, so the controller has to refuse by
    // itself and leave the file alone.
    options.cellDidDelete(*options.cellAt(false, 1));
    EXPECT_TRUE(fs::exists(lastUsedPath));
    // Changing an option clears the selection; the Web set then reads back equal to its file.
    options.selectPresetRow(false, 0);
    // The expected value is read from the file on the spot, so this holds whatever the Web set
    // contains.
    EXPECT_EQ(options.batchOptions(),
              *VXBatchOptions::optionsWithContentsOfFile(
                  (folders_.resources() / "Batch Options Presets" / "Web.vxbatchoptions").string()));
    // With the slider moved, the options no longer match the Web set, so both the index and the
    // marked row must go.
    options.jpegQualitySlider()->setValue(10);
    EXPECT_EQ(options.selectedBatchPresetIdx(), Options::kNoPresetSelected);
    EXPECT_FALSE(options.defaultPresetsTable()->item(0)->isSelected());
}

TEST_F(BatchOptionsStep, NewSetsAreNamedInPlaceAndRefusedNamesKeepTheEdit) {
    auto alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    // The presenter is shared by the process and the fixture does not reset it, so the one found
    // here is kept and put back at the end.
    const auto previous = ns::setAlertPresenter(alerts);
    Options options;
    options.view();
    // Nothing changed: refused with the alert, nothing added.
    options.createPresetButtonPressed();
    // A set that would differ in nothing is refused before any row is added.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "No parameters are changed");
    EXPECT_TRUE(options.userBatchOptionsPresets().empty());

    // Any changed option is enough for the button to be accepted now.
    options.jpegQualitySlider()->setValue(40);
    options.createPresetButtonPressed();
    ASSERT_TRUE(options.cellAt(true, 0));
    options.cellAt(true, 0)->setTitle("Small");
    // The cell asks the controller whether the title will do; true means that the name was taken
    // and the edit is ending.
    ASSERT_TRUE(options.cellAt(true, 0)->tryEndEditing());
    // A wait of zero just lets queued events run, through which the end of the edit is completed.
    QTest::qWait(0);
    // Changed once more, since a second set without a change would meet the refusal above.
    options.jpegQualitySlider()->setValue(50);
    options.createPresetButtonPressed();
    // The mode is 1 while a new set is being named and returns to 0 when that ends.
    EXPECT_EQ(options.mode(), 1u);
    ASSERT_EQ(options.userBatchOptionsPresets().size(), 2u);
    EXPECT_EQ(options.editingPresetIndex(), 1u);
    VXVelmoraBatchOptionsPresetCellView* cell = options.cellAt(true, 1);
    ASSERT_TRUE(cell && cell->editing());
    // One name at a time: no further set can be added until this one is named.
    EXPECT_FALSE(options.addPresetButton()->isEnabled());
    // Another user set's name and blanks are refused; the cell keeps editing with the cut text.
    for (const std::string typed : {"Small", "Small  ", "   "}) {
        EXPECT_FALSE(options.cellShouldEndEditing(*cell, typed)) << typed;
        // Trailing blanks are cut before the name is judged, so the second entry collides with
        // Small. For blanks alone find_last_not_of() gives npos, and adding 1 wraps to 0, so an
        // empty title is expected.
        EXPECT_EQ(cell->title(), typed.substr(0, typed.find_last_not_of(' ') + 1)) << typed;
    }
    // A default set's name is free; trailing spaces stay, on disk as well.
    EXPECT_TRUE(options.cellShouldEndEditing(*cell, "Web"));
    cell->setTitle("Large  ");
    // The question about Web above was answered without ending the edit, so the cell could still
    // be given another title.
    ASSERT_TRUE(cell->tryEndEditing());
    QTest::qWait(0);
    EXPECT_EQ(options.mode(), 0u);
    EXPECT_EQ(options.userBatchOptionsPresets()[1].name, "Large  ");
    // The index is valid only during naming. Afterwards it must point at no set, while the new row
    // is left selected.
    EXPECT_EQ(options.editingPresetIndex(), Options::NotFound);
    EXPECT_TRUE(options.userPresetsTable()->item(1)->isSelected());
    EXPECT_TRUE(fs::exists(options.presetPathForName("Large  ")));

    // A file that appears in the folder is listed at the next activation; a deleted set's file goes.
    fs::copy_file(options.presetPathForName("Small"), fs::path(options.presetsFolderPath()) / "Copied.vxbatchoptions");
    // The folder is read again when the window becomes key, and the file copied in is not listed
    // before that.
    options.windowDidBecomeKey();
    ASSERT_EQ(options.userBatchOptionsPresets().size(), 3u);
    // The name comes from the file name, as the content is a copy of Small's. The new set is
    // listed first, ahead of those made earlier.
    EXPECT_EQ(options.userBatchOptionsPresets()[0].name, "Copied");
    options.cellDidDelete(*options.cellAt(true, 0));
    QTest::qWait(0);
    EXPECT_EQ(options.userBatchOptionsPresets().size(), 2u);
    // For a user's set, unlike a default one, the same request removes the row and the file.
    EXPECT_FALSE(fs::exists(fs::path(options.presetsFolderPath()) / "Copied.vxbatchoptions"));
    ns::setAlertPresenter(previous);
}

}  // namespace
