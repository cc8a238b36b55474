#pragma once

#include <QColor>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchSettingsKeys.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsPresetCellView.h"
#include "Platform/VXServices/Qt/VXBatchOptionsViewController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class VXPreset;
class VXPresetGroup;
class VXSSegmentedControl;

// The error domain of the options step's own refusals.
inline constexpr const char* kVXVelmoraBatchOptionsErrorDomain = "com.corvane.hdr.batch.options";

// The options step of the batch window: export type, quality, folder, size and resolution,
// output sharpening, the image preset and its amount, the HDR merge choices for bracket sets,
// and the stored sets of options (the bundle's default sets, the last-used set, the user's).
class VXVelmoraBatchOptionsViewController : public VXBatchOptionsViewController,
                                            public VXVelmoraBatchOptionsPresetCellViewDelegate {
public:
    // A stored set: the options and the name it is listed and stored under.
    struct Preset {
        std::string name;
        VXBatchOptions options;
    };
    static constexpr uint8_t kNoPresetSelected = 255;
    static constexpr size_t NotFound = size_t(-1);

    VXVelmoraBatchOptionsViewController();
    ~VXVelmoraBatchOptionsViewController() override;

    // The defaults with no image preset at full amount: what "nothing changed" compares with.
    VXBatchOptions newBatchOptions() const override;

    unsigned mode() const { return mode_; }
    bool useBrackets() const { return useBrackets_; }
    void setUseBrackets(bool on);
    const std::optional<std::string>& appliedPresetId() const { return appliedPresetId_; }
    void setAppliedPresetId(std::optional<std::string> presetId) { appliedPresetId_ = std::move(presetId); }
    size_t editingPresetIndex() const { return editingPresetIndex_; }
    uint8_t selectedBatchPresetIdx() const { return selectedBatchPresetIdx_; }
    // The name the current options carry when they came from a stored set.
    const std::string& currentPresetName() const { return currentPresetName_; }

    const std::vector<std::shared_ptr<VXPresetGroup>>& presetsGroups() const { return presetsGroups_; }
    const std::vector<Preset>& defaultBatchOptionsPresets() const { return defaultPresets_; }
    const std::vector<Preset>& userBatchOptionsPresets() const { return userPresets_; }
    std::vector<Preset> allBatchOptionsPresets() const;

    // Image preset.
    void setBatchSettings(const ns::Dictionary& settings);
    bool isInputBatchPresetExist(const ns::Dictionary& settings) const;
    void setPreset(const std::shared_ptr<VXPreset>& preset);
    void updateProcessingSettingsWithDictionary(const ns::Dictionary& entries);
    // JPEG, PNG, TIFF, JPEG 2000, Photoshop, PDF: those the image writers support, in this order.
    static std::vector<std::string> saveTypes();
    static std::vector<std::string> readableSaveTypes();

    void adjustUI();
    void adjustResolution();
    void updateResolutionSettings();
    void updateFileNameSampleLabel();
    void updateSharpeningSlider();
    // The naming fields and the letter case show the stored naming parts.
    void adjustFileNamingSectionUI();
    void setupPresetsGroups();
    void updatePresetsGroupPopup();
    void updatePresetPopup();
    void presetGroupChanged(int index);
    void presetChanged(int index);
    // The advanced options view (merge and clean-up choices) in place of the options, and back.
    void onAdvancedOptions();
    void onDoneAdvancedOptions();
    bool isAdvancedOptionsShown() const;

    // Text fields: each keystroke, the end of editing.
    void controlTextDidChange(QLineEdit* field);
    void controlTextDidEndEditing(QLineEdit* field);

    // Stored sets.
    void loadBatchingOptionsPresets();
    static std::vector<Preset> presetsFromPath(const std::string& folder);
    static std::string defaultPresetsFolderPath();
    void adjustPresets();
    void updatePresetsSelection();
    void createPresetButtonPressed();
    void createPresetWithName(const std::string& name, bool edit = false);
    void editPresetNameAtIndex(size_t row);
    void updateLastUsedPreset();
    void selectPresetRow(bool userTable, int row);
    // The refresh when the window becomes active again.
    void windowDidBecomeKey();
    bool savePreset(const Preset& preset) const;

    bool cellShouldEndEditing(VXVelmoraBatchOptionsPresetCellView& cell, const std::string& title) override;
    void cellDidEndEditing(VXVelmoraBatchOptionsPresetCellView& cell, const std::string& title) override;
    void cellDidDelete(VXVelmoraBatchOptionsPresetCellView& cell) override;
    unsigned currentBatchOptionsMode() const override { return mode_; }

    void startButtonPressed() override;

    // Controls, for the window and the tests.
    QComboBox* typePopupButton();
    QSlider* jpegQualitySlider();
    QComboBox* sizeToFitPopup();
    QLineEdit* longEdgeTextField();
    QLineEdit* shortEdgeTextField();
    QLineEdit* dimensionsWidthTextField();
    QLineEdit* dimensionsHeightTextField();
    QLineEdit* resolutionTextField();
    QComboBox* resolutionUnitPopup();
    QCheckBox* doNotEnlargeCheckBox();
    VXSSegmentedControl* sharpeningSegments();
    QLabel* sharpeningImageView();
    QCheckBox* alignmentCheckBox();
    QCheckBox* ghostReductionCheckBox();
    QCheckBox* chromaticAberrationCheckBox();
    QCheckBox* colorDenoiseCheckBox();
    QComboBox* referenceImagePopup();
    QComboBox* amountPopup();
    QLabel* hdrSettingsLabel();
    QLabel* additionalSettingsLabel();
    QLabel* referenceImageLabel();
    QLabel* amountLabel();
    QComboBox* presetGroupPopup();
    QComboBox* presetPopup();
    QSlider* presetAmountSlider();
    QLabel* fileNameSampleLabel();
    // File naming: the segments "Prefix", "Base", "Suffix", "Letters" and their sections.
    VXSSegmentedControl* namingTypeSegments();
    QStackedWidget* namingSections();
    QLineEdit* prefixStringLabel();
    QLineEdit* prefixCounterLabel();
    QLineEdit* basenameStringLabel();
    QLineEdit* basenameCounterLabel();
    QLineEdit* suffixStringLabel();
    QLineEdit* suffixCounterLabel();
    QComboBox* letterCasePopup();
    QWidget* advancedOptionsView();
    QPushButton* advancedOptionsButton();
    QPushButton* doneAdvancedOptionsButton();
    QPushButton* chooseFolderButton();
    QLabel* outputFolderPathLabel();
    QPushButton* addPresetButton();
    QPushButton* startButton();
    QPushButton* backButton();
    QListWidget* defaultPresetsTable();
    QListWidget* userPresetsTable();
    VXVelmoraBatchOptionsPresetCellView* cellAt(bool userTable, int row);

    // The folder chooser: the chosen folder, or nothing when cancelled. Replaceable (tests).
    using FolderChooser = std::function<std::optional<std::string>(const std::string& start)>;
    static void setFolderChooser(FolderChooser chooser);
    void chooseFolderButtonPressed();

    QColor textFieldTextColorDefault() const { return QColor("#BBBBBB"); }
    QColor textFieldTextColorIncorrect() const { return QColor(Qt::red); }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    friend class OptionsEventFilter;
    void awakeFromNib();
    void setFieldColor(QLineEdit* field, const QColor& color);
    double settingsNumber(const char* key, double fallback) const;
    void setSetting(const char* key, ns::Value value, bool match);
    // One option changed, then the stored sets matched against the result.
    void changeOptions(const std::function<void(VXBatchOptions&)>& change);
    void reloadTables();
    void fillTable(bool userTable);
    bool isSizeField(const QLineEdit* field) const;
    std::vector<QLineEdit*> textFields();
    // The naming part a prefix, base or suffix field edits; whether it is the counter.
    VXBatchNamingOptions* namingOptionsOfField(VXBatchOptions& options, const QLineEdit* field, bool* counter) const;
    bool mouseDownAt(QWidget* target);
    std::vector<std::shared_ptr<VXPreset>> sortedPresetsOfGroup(const std::string& identifier) const;
    void makeCurrent(const Preset& preset);

    unsigned mode_ = 0;
    bool useBrackets_ = false;
    std::optional<std::string> appliedPresetId_;
    size_t editingPresetIndex_ = NotFound;
    bool initialPresetSelected_ = false;
    uint8_t selectedBatchPresetIdx_ = kNoPresetSelected;
    std::string currentPresetName_;
    std::vector<std::shared_ptr<VXPresetGroup>> presetsGroups_;
    std::vector<Preset> defaultPresets_;
    std::vector<Preset> userPresets_;
    bool updatingControls_ = false;
    struct Controls;
    std::unique_ptr<Controls> c_;
    QPointer<QObject> mouseDownMonitor_;
};
