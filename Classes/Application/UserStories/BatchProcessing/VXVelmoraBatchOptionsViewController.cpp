/*
 * Runs the options step of batch processing around one VXBatchOptions value, read with
 * batchOptions() and replaced with setBatchOptions(). A control's handler copies that value,
 * changes the copy and stores it back; adjustUI goes the other way and writes the stored value
 * into the controls, with updatingControls_ set so that guarded handlers ignore it. Stored sets
 * are read from two folders into a default and a user list. adjustPresets decides after an edit
 * whether the current options still are the selected set, and the cells of the tables report
 * renames and deletions back through the delegate methods. loadView builds the widgets and
 * awakeFromNib then fills and connects them, so the pointers in Controls are null until the view
 * is loaded.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchAppearance.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/KLCommon+UIProperties.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"
#include "Platform/VXServices/VXBatchProcessing.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

// Gives both segmented controls the same look and leaves segment 0 selected. The stored sharpening
// level is put in afterwards by adjustUI, so this has to run before the refresh that ends
// awakeFromNib.
void configureSegmentedControl(VXSSegmentedControl* control, const QStringList& titles) {
    control->setSegmentTitles(titles);
    control->setSelectedTextColor(QColor("#FDB841"));
    control->setTextColor(QColor("#BBBBBB"));
    control->setTitlesFont(VXSystemFaces::fontWithName("SFUIText-Regular", 11));
    control->setCornerRadius(2);
    control->setIsDrawBottomAndRightLine(false);
    control->setIsDrawRightLine(true);
    control->setRightLineColor(QColor("#12161B"));
    // White at 7 percent opacity: the button shows as a faint lightening of whatever background
    // lies under it.
    QColor defaultButton("#FFFFFF");
    defaultButton.setAlphaF(0.07);
    control->setButtonDefaultColor(defaultButton, QColor(0, 0, 0, 128), QColor("#B12161"));
    control->setSelectedSegment(0);
}

// Limits for a typed edge in pixels. While the user types, 20 is stored as 50 and 20000 as 15000,
// and the field turns to the incorrect colour because its text is outside the range.
constexpr double kMinEdge = 50, kMaxEdge = 15000;

// One chooser for the whole process, shared by all instances of the controller. Being a
// function-local static, it is built on first use and does not depend on the order in which other
// statics are set up. While it is empty, chooseFolderButtonPressed opens a file dialog.
VXVelmoraBatchOptionsViewController::FolderChooser& folderChooser() {
    static VXVelmoraBatchOptionsViewController::FolderChooser chooser;
    return chooser;
}

// Only the presence of the variable counts, not its value. macOS sets it for a process that runs
// in the App Sandbox. When it is there, the format popup is hidden and sets read from disk get
// chooseFolder switched on.
bool sandboxed() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

// Drops white space at the end only: "Web  " becomes "Web", while leading spaces stay. Text of
// nothing but spaces becomes empty, which cellShouldEndEditing refuses. The cast matters because
// std::isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string trailingTrimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Works byte by byte, which is enough for its one use: finding the ASCII words "email" and "web"
// in a set's name when fillTable picks an icon.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

// Pointers to the widgets, without ownership: the widgets belong to the root widget through Qt's
// parent chain. All are null until loadView has run, so code that can run earlier has to check
// isViewLoaded() or go through view() first.
struct VXVelmoraBatchOptionsViewController::Controls {
    QComboBox* type = nullptr;
    // Runs from 0 to 100 and stands for compressionQuality from 0.0 to 1.0.
    QSlider* quality = nullptr;
    QPushButton* chooseFolder = nullptr;
    QLabel* folderLabel = nullptr;
    QLabel* folderIcon = nullptr;
    // The position of the chosen item is stored directly as sizeToFitType, so the order of the
    // items is part of the stored format.
    QComboBox* sizeToFit = nullptr;
    QLineEdit *longEdge = nullptr, *shortEdge = nullptr, *width = nullptr, *height = nullptr;
    QCheckBox* doNotEnlarge = nullptr;
    QLineEdit* resolution = nullptr;
    // Position 0 is per inch and position 1 is per centimetre. The resolution itself is stored per
    // inch in both cases.
    QComboBox* resolutionUnit = nullptr;
    VXSSegmentedControl* sharpening = nullptr;
    QLabel* sharpeningImage = nullptr;
    QLabel *hdrLabel = nullptr, *additionalLabel = nullptr, *referenceLabel = nullptr, *amountLabel = nullptr;
    QCheckBox *alignment = nullptr, *ghost = nullptr, *aberration = nullptr, *denoise = nullptr;
    QComboBox *reference = nullptr, *amount = nullptr;
    QComboBox *group = nullptr, *preset = nullptr;
    // Runs from 0 to 100 for an amount from 0.0 to 1.0.
    QSlider* presetAmount = nullptr;
    QLabel *presetsTextField = nullptr, *opacityTextField = nullptr;
    QLabel* sample = nullptr;
    VXSSegmentedControl* namingType = nullptr;
    // One page for each segment of namingType, in the same order, because the segment's number is
    // used as the page's number.
    QStackedWidget* namingSections = nullptr;
    QLineEdit *prefixString = nullptr, *prefixCounter = nullptr, *baseString = nullptr, *baseCounter = nullptr,
              *suffixString = nullptr, *suffixCounter = nullptr;
    QComboBox* letterCase = nullptr;
    // The last row of the defaults table is the last-used set when there is one, although its file
    // lies in the user folder.
    QListWidget *defaults = nullptr, *users = nullptr;
    QPushButton *addPreset = nullptr, *start = nullptr, *back = nullptr;
    // Page 0 is the main form and page 1 the advanced view.
    QStackedWidget* pages = nullptr;
    QWidget* advanced = nullptr;
    QPushButton *advancedButton = nullptr, *doneAdvanced = nullptr;
};

// The options step's mouse-down monitor and its activation refresh.
class OptionsEventFilter : public QObject {
public:
    // Keeps a plain reference, so the filter must not outlive the controller; the controller's
    // destructor deletes it.
    explicit OptionsEventFilter(VXVelmoraBatchOptionsViewController& owner) : owner_(owner) {}
    // Installed on the application, so it sees the events of every object and has to leave quickly
    // for those that do not concern this view. A true result swallows the event, which happens
    // only when mouseDownAt asks for it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            // The cast gives null for objects that are not widgets, such as the QWindow that gets
            // a press before the widget under the pointer does.
            auto* target = qobject_cast<QWidget*>(watched);
            // isAncestorOf also requires both widgets to be in the same window, so presses in the
            // open list of a combo box are not treated as presses in this view. isViewLoaded()
            // comes first to keep view() from being called before there is a view.
            if (target && owner_.isViewLoaded() && owner_.view()->isAncestorOf(target)) return owner_.mouseDownAt(target);
        } else if (event->type() == QEvent::WindowActivate && owner_.isViewLoaded() && watched == owner_.view()->window()) {
            owner_.windowDidBecomeKey();
        }
        return false;
    }

private:
    VXVelmoraBatchOptionsViewController& owner_;
};

// No preset groups are loaded at this point, so setBatchSettings finds no match and stores its
// blank entries: empty group, empty UUID and amount 1.0. The adjustUI call inside it returns at
// once, as there is no view yet.
VXVelmoraBatchOptionsViewController::VXVelmoraBatchOptionsViewController() : c_(std::make_unique<Controls>()) {
    setBatchSettings({{kVXBatchSettingsPresetGroupId, ""}, {kVXBatchSettingsPresetName, ""},
                      {kVXBatchSettingsPresetUUID, ""}, {kVXBatchSettingsPresetAmount, 1.0}});
}

// The untouched state. createPresetButtonPressed compares the current options with it to see
// whether there is anything worth storing, so its three dictionary entries have to stay the same
// as the blank ones setBatchSettings writes. An extra key in one of the two places would make
// untouched options look changed.
VXBatchOptions VXVelmoraBatchOptionsViewController::newBatchOptions() const {
    VXBatchOptions o;
    o.imageProcessingSettings = {{kVXBatchSettingsPresetGroupId, ""}, {kVXBatchSettingsPresetUUID, ""},
                                 {kVXBatchSettingsPresetAmount, 1.0}};
    return o;
}

// The filter has no parent and sits on qApp, so nothing else frees it. Deleting a QObject also
// takes it out of the application's filter list, which keeps later events from reaching a
// controller that is gone. If the view was never built the pointer is null and the delete does
// nothing.
VXVelmoraBatchOptionsViewController::~VXVelmoraBatchOptionsViewController() { delete mouseDownMonitor_.data(); }

// Keeps the wanted types that the batch writer supports, in the order listed here. A position in
// this result is also a position in the format popup, so both sides have to use this method. If
// the writer did not offer public.jpeg-2000, the Photoshop type would move from position 3+1 to
// position 3.
std::vector<std::string> VXVelmoraBatchOptionsViewController::saveTypes() {
    static const char* const wanted[] = {"public.jpeg", "public.png", "public.tiff", "public.jpeg-2000",
                                         "com.adobe.photoshop-image", "com.adobe.pdf"};
    const auto& written = VXBatchProcessing::saveTypes();
    std::vector<std::string> out;
    for (const char* t : wanted)
        if (std::find(written.begin(), written.end(), t) != written.end()) out.push_back(t);
    return out;
}

// The names fill the format popup while the choice is read back by position from saveTypes(), so
// the two lists have to keep the same length and order.
std::vector<std::string> VXVelmoraBatchOptionsViewController::readableSaveTypes() {
    return VXBatchProcessing::readableSaveTypesForSaveTypes(saveTypes());
}

// Defaults first, then user sets. selectedBatchPresetIdx_ counts in this joined order: with 3
// defaults, row 1 of the user table is index 4. Adding a set to the defaults therefore shifts the
// index of every user set.
std::vector<VXVelmoraBatchOptionsViewController::Preset> VXVelmoraBatchOptionsViewController::allBatchOptionsPresets() const {
    std::vector<Preset> all = defaultPresets_;
    all.insert(all.end(), userPresets_.begin(), userPresets_.end());
    return all;
}

// MARK: - View

void VXVelmoraBatchOptionsViewController::loadView() {
    // Builds the whole widget tree under root, which owns it from then on. No signal is connected
    // here; that is left to awakeFromNib, once every control exists and the popups and lists can
    // be filled.
    auto* root = new QWidget;
    root->setObjectName("VXVelmoraBatchOptionsViewController");
    root->setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(root);

    // Stored sets on the left.
    auto* presetsColumn = new QVBoxLayout;
    auto* defaultsTitle = new QLabel(vxLocalizedQString("Presets"), root);
    c_->defaults = new QListWidget(root);
    c_->defaults->setObjectName("defaultPresetsTable");
    auto* usersTitle = new QLabel(vxLocalizedQString("User Presets"), root);
    c_->users = new QListWidget(root);
    c_->users->setObjectName("userPresetsTable");
    c_->addPreset = new QPushButton("+", root);
    c_->addPreset->setObjectName("addPresetButton");
    for (QListWidget* table : {c_->defaults, c_->users}) {
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // The column of sets keeps its width; the pages to its right have the stretch and take up
        // any extra room.
        table->setFixedWidth(200);
    }
    presetsColumn->addWidget(defaultsTitle);
    presetsColumn->addWidget(c_->defaults, 1);
    presetsColumn->addWidget(usersTitle);
    presetsColumn->addWidget(c_->users, 1);
    presetsColumn->addWidget(c_->addPreset);
    outer->addLayout(presetsColumn);

    auto* form = new QFormLayout;
    c_->type = new QComboBox(root);
    c_->type->setObjectName("typePopupButton");
    form->addRow(vxLocalizedQString("Format:"), c_->type);
    c_->quality = new QSlider(Qt::Horizontal, root);
    c_->quality->setObjectName("jpegQualitySlider");
    // A slider holds whole numbers only, so quality is kept in percent here and divided by 100 in
    // the handler.
    c_->quality->setRange(0, 100);
    form->addRow(vxLocalizedQString("Quality:"), c_->quality);
    auto* folderRow = new QHBoxLayout;
    c_->chooseFolder = new QPushButton(vxLocalizedQString("Choose Folder..."), root);
    c_->chooseFolder->setObjectName("chooseFolderButton");
    c_->folderIcon = new QLabel(root);
    c_->folderIcon->setPixmap(QPixmap::fromImage(VXBundleImage::imageNamed("folder_icon")));
    c_->folderLabel = new QLabel(root);
    c_->folderLabel->setObjectName("outputFolderPathLabel");
    folderRow->addWidget(c_->chooseFolder);
    folderRow->addWidget(c_->folderIcon);
    folderRow->addWidget(c_->folderLabel, 1);
    form->addRow(vxLocalizedQString("Save to:"), folderRow);
    c_->sample = new QLabel(root);
    c_->sample->setObjectName("fileNameSampleLabel");

    // File naming: one section at a time, chosen by the segments above it.
    c_->namingType = new VXSSegmentedControl(root);
    c_->namingType->setObjectName("namingTypeSegments");
    c_->namingSections = new QStackedWidget(root);
    c_->namingSections->setObjectName("namingSections");
    // Builds one page with a text field and a counter field. The two pointers come in by
    // reference, so the call fills the members of Controls directly. Pages are numbered in the
    // order of the calls.
    auto addNamingSection = [&](const char* stringName, const char* counterName, QLineEdit*& text, QLineEdit*& counter) {
        auto* section = new QWidget(c_->namingSections);
        auto* row = new QHBoxLayout(section);
        row->setContentsMargins(0, 0, 0, 0);
        text = new QLineEdit(section);
        text->setObjectName(stringName);
        text->setPlaceholderText(vxLocalizedQString("Text, {name}, {#}"));
        counter = new QLineEdit(section);
        counter->setObjectName(counterName);
        counter->setFixedWidth(60);
        row->addWidget(text, 1);
        row->addWidget(new QLabel(vxLocalizedQString("Counter starts at:"), section));
        row->addWidget(counter);
        c_->namingSections->addWidget(section);
    };
    // These three calls and the letters page after them have to follow the order of the segments
    // set in awakeFromNib: Prefix, Base, Suffix, Letters. Swapping two calls would show the wrong
    // page for a segment.
    addNamingSection("prefixStringLabel", "prefixCounterLabel", c_->prefixString, c_->prefixCounter);
    addNamingSection("basenameStringLabel", "basenameCounterLabel", c_->baseString, c_->baseCounter);
    addNamingSection("suffixStringLabel", "suffixCounterLabel", c_->suffixString, c_->suffixCounter);
    // Letter case has no text and no counter, so this page is built by hand.
    auto* lettersSection = new QWidget(c_->namingSections);
    auto* lettersRow = new QHBoxLayout(lettersSection);
    lettersRow->setContentsMargins(0, 0, 0, 0);
    c_->letterCase = new QComboBox(lettersSection);
    c_->letterCase->setObjectName("letterCasePopup");
    // The position is stored as letterCase: 0 as typed, 1 lowercase, 2 uppercase.
    c_->letterCase->addItems(
        {vxLocalizedQString("As typed"), vxLocalizedQString("lowercase"), vxLocalizedQString("UPPERCASE")});
    lettersRow->addWidget(c_->letterCase);
    lettersRow->addStretch(1);
    c_->namingSections->addWidget(lettersSection);
    // The stack's size hint covers its largest page, and the fixed policy holds it to that height,
    // so the form does not jump when another section is chosen.
    c_->namingSections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* naming = new QVBoxLayout;
    naming->addWidget(c_->namingType);
    naming->addWidget(c_->namingSections);
    naming->addWidget(c_->sample);
    form->addRow(vxLocalizedQString("File name:"), naming);

    c_->sizeToFit = new QComboBox(root);
    c_->sizeToFit->setObjectName("sizeToFitPopup");
    // The handler stores the item's position as sizeToFitType without any mapping, so the order
    // has to agree with the SizeToFit constants of VXBatchOptions.
    c_->sizeToFit->addItems({vxLocalizedQString("Original size"), vxLocalizedQString("Long edge"),
                             vxLocalizedQString("Short edge"), vxLocalizedQString("Width and height")});
    form->addRow(vxLocalizedQString("Resize:"), c_->sizeToFit);
    auto makeField = [root](const char* name) {
        auto* f = new QLineEdit(root);
        f->setObjectName(name);
        f->setFixedWidth(80);
        return f;
    };
    c_->longEdge = makeField("longEdgeTextField");
    c_->shortEdge = makeField("shortEdgeTextField");
    c_->width = makeField("dimensionsWidthTextField");
    c_->height = makeField("dimensionsHeightTextField");
    auto* sizeRow = new QHBoxLayout;
    // All four fields share one row, and adjustUI shows just those the resize mode uses: one for
    // long or short edge, two for width and height, none for the original size.
    for (QLineEdit* f : {c_->longEdge, c_->shortEdge, c_->width, c_->height}) sizeRow->addWidget(f);
    sizeRow->addStretch(1);
    form->addRow(vxLocalizedQString("Pixels:"), sizeRow);
    c_->doNotEnlarge = new QCheckBox(vxLocalizedQString("Don't enlarge"), root);
    c_->doNotEnlarge->setObjectName("doNotEnlargeCheckBox");
    form->addRow(QString(), c_->doNotEnlarge);
    auto* resolutionRow = new QHBoxLayout;
    c_->resolution = makeField("resolutionTextField");
    c_->resolutionUnit = new QComboBox(root);
    c_->resolutionUnit->setObjectName("resolutionUnitPopup");
    // The order is fixed by adjustResolution and updateResolutionSettings, which treat position 1
    // as centimetres.
    c_->resolutionUnit->addItems({vxLocalizedQString("pixels/inch"), vxLocalizedQString("pixels/cm")});
    resolutionRow->addWidget(c_->resolution);
    resolutionRow->addWidget(c_->resolutionUnit);
    resolutionRow->addStretch(1);
    form->addRow(vxLocalizedQString("Resolution:"), resolutionRow);

    c_->sharpening = new VXSSegmentedControl(root);
    c_->sharpening->setObjectName("sharpeningSegments");
    c_->sharpeningImage = new QLabel(root);
    c_->sharpeningImage->setObjectName("sharpeningImageView");
    auto* sharpenRow = new QHBoxLayout;
    sharpenRow->addWidget(c_->sharpening);
    sharpenRow->addWidget(c_->sharpeningImage);
    form->addRow(vxLocalizedQString("Output sharpening:"), sharpenRow);

    c_->group = new QComboBox(root);
    c_->group->setObjectName("presetGroupPopup");
    // The list is refilled at each refresh. Qt's default policy measures the items only when the
    // box is first shown, so longer names arriving later would not widen it.
    c_->group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(vxLocalizedQString("Preset group:"), c_->group);
    // The label is kept in Controls because it is hidden together with the popup when no group is
    // chosen.
    c_->presetsTextField = new QLabel(vxLocalizedQString("Preset:"), root);
    c_->preset = new QComboBox(root);
    c_->preset->setObjectName("presetPopup");
    c_->preset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(c_->presetsTextField, c_->preset);
    c_->opacityTextField = new QLabel(vxLocalizedQString("Amount:"), root);
    c_->presetAmount = new QSlider(Qt::Horizontal, root);
    c_->presetAmount->setObjectName("presetAmountSlider");
    c_->presetAmount->setRange(0, 100);
    form->addRow(c_->opacityTextField, c_->presetAmount);

    c_->advancedButton = new QPushButton(vxLocalizedQString("Advanced Options..."), root);
    c_->advancedButton->setObjectName("advancedOptionsButton");
    form->addRow(QString(), c_->advancedButton);

    // The merge and clean-up choices sit in the advanced options view, one Done away.
    auto* mainForm = form;
    // From here on, form means the layout of the advanced page; mainForm still points to the first
    // one. Rows added below this line end up in the advanced view.
    form = new QFormLayout;
    c_->hdrLabel = new QLabel(vxLocalizedQString("HDR settings"), root);
    c_->hdrLabel->setObjectName("hdrSettingsLabel");
    form->addRow(c_->hdrLabel);
    c_->alignment = new QCheckBox(vxLocalizedQString("Alignment"), root);
    c_->alignment->setObjectName("alignmentCheckBox");
    c_->ghost = new QCheckBox(vxLocalizedQString("Ghost reduction"), root);
    c_->ghost->setObjectName("ghostReductionCheckBox");
    form->addRow(c_->alignment);
    form->addRow(c_->ghost);
    c_->referenceLabel = new QLabel(vxLocalizedQString("Reference image:"), root);
    c_->reference = new QComboBox(root);
    c_->reference->setObjectName("referenceImagePopup");
    // The position is stored as the reference image setting: 0, 1 or 2.
    c_->reference->addItems({vxLocalizedQString("First"), vxLocalizedQString("Middle"), vxLocalizedQString("Last")});
    form->addRow(c_->referenceLabel, c_->reference);
    c_->amountLabel = new QLabel(vxLocalizedQString("Amount:"), root);
    c_->amount = new QComboBox(root);
    c_->amount->setObjectName("amountPopup");
    // The position is stored as the amount setting. adjustUI falls back to 1, so Medium is shown
    // when the options hold no entry.
    c_->amount->addItems({vxLocalizedQString("Low"), vxLocalizedQString("Medium"), vxLocalizedQString("High")});
    form->addRow(c_->amountLabel, c_->amount);
    c_->additionalLabel = new QLabel(vxLocalizedQString("Additional settings"), root);
    c_->additionalLabel->setObjectName("additionalSettingsLabel");
    form->addRow(c_->additionalLabel);
    c_->aberration = new QCheckBox(vxLocalizedQString("Chromatic aberration reduction"), root);
    c_->aberration->setObjectName("chromaticAberrationCheckBox");
    c_->denoise = new QCheckBox(vxLocalizedQString("Color denoise"), root);
    c_->denoise->setObjectName("colorDenoiseCheckBox");
    form->addRow(c_->aberration);
    form->addRow(c_->denoise);
    c_->doneAdvanced = new QPushButton(vxLocalizedQString("Done"), root);
    c_->doneAdvanced->setObjectName("doneAdvancedOptionsButton");
    auto* doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    doneRow->addWidget(c_->doneAdvanced);
    form->addRow(doneRow);

    auto* buttons = new QHBoxLayout;
    c_->back = new QPushButton(vxLocalizedQString("Back"), root);
    c_->back->setObjectName("backButton");
    c_->start = new QPushButton(vxLocalizedQString("Start"), root);
    c_->start->setObjectName("startButton");
    c_->start->setDefault(true);
    buttons->addWidget(c_->back);
    buttons->addStretch(1);
    buttons->addWidget(c_->start);

    auto* main = new QWidget(root);
    auto* right = new QVBoxLayout(main);
    right->setContentsMargins(0, 0, 0, 0);
    right->addLayout(mainForm);
    right->addStretch(1);
    right->addLayout(buttons);
    c_->advanced = new QWidget(root);
    c_->advanced->setObjectName("advancedOptionsView");
    c_->advanced->setAutoFillBackground(true);
    c_->advanced->setLayout(form);
    c_->pages = new QStackedWidget(root);
    // The main page has to be added first, because onDoneAdvancedOptions returns to page 0 by
    // number.
    c_->pages->addWidget(main);
    c_->pages->addWidget(c_->advanced);
    outer->addWidget(c_->pages, 1);
    // The view has to be set before awakeFromNib runs: that method uses view() as the context of
    // its connections, and the table and control refreshes it calls return early while no view is
    // loaded.
    setView(root);
    awakeFromNib();
}

// Reads the stored sets, decides which options to start with, fills the lists, then connects the
// controls and ends with a full refresh. Connections use view() as their context object, so they
// end with the view and do not call into the controller through a dead widget.
void VXVelmoraBatchOptionsViewController::awakeFromNib() {
    Controls& c = *c_;
    if (sandboxed()) c.type->hide();
    loadBatchingOptionsPresets();
    // Item i stands for saveTypes()[i]; the handler further down relies on that.
    for (const std::string& name : readableSaveTypes()) c.type->addItem(QString::fromStdString(name));
    // A clean start in case there is no last-used set: blank options, no selected index and no
    // current name.
    setBatchOptions(newBatchOptions());
    selectedBatchPresetIdx_ = kNoPresetSelected;
    currentPresetName_.clear();
    // The last-used set closes the default list and is where the options start.
    const auto lastUsed = std::find_if(userPresets_.begin(), userPresets_.end(),
                                       [](const Preset& p) { return p.name == VXBOLastUsedPresetName; });
    // The set is copied before the erase, which makes the iterator invalid. With 4 built-in sets
    // it becomes index 4, the last of the defaults. The index is held in one byte, and std::min
    // keeps it below kNoPresetSelected, which means that nothing is selected.
    if (lastUsed != userPresets_.end()) {
        defaultPresets_.push_back(*lastUsed);
        userPresets_.erase(lastUsed);
        selectedBatchPresetIdx_ = uint8_t(std::min<size_t>(defaultPresets_.size() - 1, kNoPresetSelected - 1));
        makeCurrent(defaultPresets_.back());
    }
    // Has to come before the final adjustUI, which looks up the stored group in the list filled
    // here.
    setupPresetsGroups();
    c.preset->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c.quality->setFont(VXSystemFaces::fontWithName("SFUIText-Regular", 11));
    // A set read from disk may hold no amount. The entry 1.0 puts the slider at 100.
    if (!ns::find(batchOptions().imageProcessingSettings, kVXBatchSettingsPresetAmount))
        updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetAmount, 1.0}});
    c.presetAmount->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    reloadTables();

    configureSegmentedControl(c.sharpening, {vxLocalizedQString("None"), vxLocalizedQString("Low"),
                                             vxLocalizedQString("Medium"), vxLocalizedQString("High")});
    configureSegmentedControl(c.namingType, {vxLocalizedQString("Prefix"), vxLocalizedQString("Base"),
                                             vxLocalizedQString("Suffix"), vxLocalizedQString("Letters")});

    VXBatchAppearance::setBackgroundColorForKey(view(), "VXBatchProcessingBackgroundColor");
    VXBatchAppearance::setBackgroundColorForKey(c.advanced, "VXBatchProcessingBackgroundColor");
    if (auto tableColor = KLCommon::uiPropertiesColorForKey("VXBatchProcessingPresetTableColor"))
        for (QListWidget* t : {c.defaults, c.users})
            t->setStyleSheet("QListWidget { background: " + tableColor->name() + "; border: none; }"
                             "QListWidget::item:selected { background: #2E3339; }");

    // Actions.
    QObject::connect(c.type, &QComboBox::activated, view(), [this](int i) {
        const auto types = saveTypes();
        // A position outside the list changes nothing. The list is asked for again here, so the
        // check is made against the same list the type is taken from.
        if (i < 0 || size_t(i) >= types.size()) return;
        changeOptions([&](VXBatchOptions& o) { o.saveType = types[size_t(i)]; });
        // The example name ends in the extension of the chosen format, so it has to follow the
        // change.
        updateFileNameSampleLabel();
    });
    // valueChanged is also sent when adjustUI moves the slider. Without the guard a stored 0.856
    // would be shown as 86 and written back as 0.86, and the options would no longer equal the set
    // they came from.
    QObject::connect(c.quality, &QSlider::valueChanged, view(), [this](int v) {
        if (!updatingControls_) changeOptions([v](VXBatchOptions& o) { o.compressionQuality = v / 100.0; });
    });
    QObject::connect(c.chooseFolder, &QPushButton::clicked, view(), [this] { chooseFolderButtonPressed(); });
    // QComboBox::activated comes from a choice by the user and not from setCurrentIndex, so popup
    // handlers need no updatingControls_ check.
    QObject::connect(c.sizeToFit, &QComboBox::activated, view(), [this](int i) {
        changeOptions([i](VXBatchOptions& o) { o.sizeToFitType = i; });
        adjustUI();
    });
    // textEdited is sent for typing but not for setText, so the handlers may correct a field's
    // text without calling themselves again. editingFinished follows on Return or when the field
    // loses focus.
    for (QLineEdit* f : {c.longEdge, c.shortEdge, c.width, c.height, c.resolution}) {
        QObject::connect(f, &QLineEdit::textEdited, view(), [this, f] { controlTextDidChange(f); });
        QObject::connect(f, &QLineEdit::editingFinished, view(), [this, f] { controlTextDidEndEditing(f); });
    }
    // clicked is sent for the user's click and not for setChecked, so refreshing the box does not
    // store anything.
    QObject::connect(c.doNotEnlarge, &QCheckBox::clicked, view(),
                     [this](bool on) { changeOptions([on](VXBatchOptions& o) { o.doNotEnlarge = on; }); });
    // A change of unit goes through the same method as a change of the number, because the number
    // in the field has to be converted.
    QObject::connect(c.resolutionUnit, &QComboBox::activated, view(), [this] { updateResolutionSettings(); });
    for (QLineEdit* f : {c.prefixString, c.baseString, c.suffixString, c.prefixCounter, c.baseCounter, c.suffixCounter})
        QObject::connect(f, &QLineEdit::textEdited, view(), [this, f] { controlTextDidChange(f); });
    // Switches the visible page only. Which section is open is not part of the options, so nothing
    // is stored.
    c.namingType->action = [this](VXSSegmentedControl& s) { c_->namingSections->setCurrentIndex(s.selectedSegment()); };
    QObject::connect(c.letterCase, &QComboBox::activated, view(), [this](int i) {
        changeOptions([i](VXBatchOptions& o) { o.letterCase = i; });
        updateFileNameSampleLabel();
    });
    c.sharpening->action = [this](VXSSegmentedControl& s) {
        setSetting(kVXVelmoraBatchSettingsSharpeningLevel, int64_t(s.selectedSegment()), true);
        updateSharpeningSlider();
    };
    const std::pair<QCheckBox*, const char*> boolKeys[] = {{c.alignment, kVXVelmoraBatchSettingsAlignment},
                                                           {c.aberration, kVXVelmoraBatchSettingsChromaticAberrationReduction},
                                                           {c.denoise, kVXVelmoraBatchSettingsColorDenoise}};
    // key = key makes an ordinary copy for the lambda; C++17 does not allow a structured binding
    // to be captured by its name.
    for (const auto& [box, key] : boolKeys)
        QObject::connect(box, &QCheckBox::clicked, view(), [this, key = key](bool on) { setSetting(key, on, true); });
    // The full refresh is needed because ghost reduction decides whether the reference image and
    // amount popups can be used.
    QObject::connect(c.ghost, &QCheckBox::clicked, view(), [this](bool on) {
        setSetting(kVXVelmoraBatchSettingsGhostReduction, on, false);
        adjustUI();
    });
    QObject::connect(c.reference, &QComboBox::activated, view(),
                     [this](int i) { setSetting(kVXVelmoraBatchSettingsReferenceImage, int64_t(i), true); });
    QObject::connect(c.amount, &QComboBox::activated, view(),
                     [this](int i) { setSetting(kVXVelmoraBatchSettingsAmount, int64_t(i), true); });
    QObject::connect(c.group, &QComboBox::activated, view(), [this](int i) { presetGroupChanged(i); });
    QObject::connect(c.preset, &QComboBox::activated, view(), [this](int i) { presetChanged(i); });
    // Guarded for the same reason as the quality slider: adjustUI sets this one too. A position of
    // 75 is stored as 0.75.
    QObject::connect(c.presetAmount, &QSlider::valueChanged, view(), [this](int v) {
        if (updatingControls_) return;
        setSetting(kVXBatchSettingsPresetAmount, v / 100.0, false);
        adjustUI();
    });
    for (QListWidget* table : {c.defaults, c.users}) {
        const bool user = table == c.users;
        QObject::connect(table, &QListWidget::itemSelectionChanged, view(), [this, table, user] {
            // Selections made by code, in fillTable, selectPresetRow and updatePresetsSelection,
            // set the flag first. Without this line selecting a row would call selectPresetRow
            // again from within itself.
            if (updatingControls_) return;
            const auto rows = table->selectionModel()->selectedRows();
            // An empty selection is passed over, so clearing a table does not change the options.
            if (!rows.isEmpty()) selectPresetRow(user, rows.first().row());
        });
    }
    // A double-click starts a rename only when no other name is open and no new set is being
    // created, as one index holds the row being edited.
    QObject::connect(c.users, &QListWidget::itemDoubleClicked, view(), [this](QListWidgetItem* item) {
        if (mode_ == 0 && editingPresetIndex_ == NotFound) editPresetNameAtIndex(size_t(c_->users->row(item)));
    });
    QObject::connect(c.addPreset, &QPushButton::clicked, view(), [this] { createPresetButtonPressed(); });
    QObject::connect(c.advancedButton, &QPushButton::clicked, view(), [this] { onAdvancedOptions(); });
    QObject::connect(c.doneAdvanced, &QPushButton::clicked, view(), [this] { onDoneAdvancedOptions(); });
    QObject::connect(c.start, &QPushButton::clicked, view(), [this] { startButtonPressed(); });
    QObject::connect(c.back, &QPushButton::clicked, view(), [this] { backButtonPressed(); });

    // The monitor goes on the application rather than on the view, because a press must be seen
    // before it reaches whichever child widget lies under the pointer.
    auto* monitor = new OptionsEventFilter(*this);
    qApp->installEventFilter(monitor);
    mouseDownMonitor_ = monitor;
    // First full transfer from the options to the controls. It comes last so that the lists, the
    // groups and the segments are in place.
    adjustUI();
}

// Options start from an applied image preset if there is one, and otherwise from the last-used
// set. Selecting the row goes through selectPresetRow, so the highlight, the current name and the
// index are set together.
void VXVelmoraBatchOptionsViewController::viewDidLoad() {
    if (appliedPresetId_) {
        // If no preset comes back for the UUID, setPreset receives null and leaves the blank
        // options.
        setPreset(VXPresetService::extractPresetWithUUID(appliedPresetId_));
        return;
    }
    for (size_t i = 0; i < defaultPresets_.size(); ++i)
        if (defaultPresets_[i].name == VXBOLastUsedPresetName) selectPresetRow(false, int(i));
}

// MARK: - Image preset

void VXVelmoraBatchOptionsViewController::setBatchSettings(const ns::Dictionary& settings) {
    // Reduces the incoming settings to group, UUID and amount and replaces the whole dictionary
    // with them, so entries such as sharpening or resolution do not survive the call. This helper
    // gives empty text when an entry is absent or is not a string.
    auto text = [&](const char* key) {
        const ns::Value* v = ns::find(settings, key);
        const std::string* s = v ? v->asString() : nullptr;
        return s ? *s : std::string();
    };
    ns::Dictionary next;
    // Group and UUID are taken over only as a pair that names a loaded preset; otherwise both are
    // blanked and the amount goes back to 1.0. A known preset with no numeric amount also gets
    // 1.0.
    if (isInputBatchPresetExist(settings)) {
        next[kVXBatchSettingsPresetGroupId] = text(kVXBatchSettingsPresetGroupId);
        next[kVXBatchSettingsPresetUUID] = text(kVXBatchSettingsPresetUUID);
        const ns::Value* amount = ns::find(settings, kVXBatchSettingsPresetAmount);
        next[kVXBatchSettingsPresetAmount] = amount && amount->isNumber() ? amount->doubleValue() : 1.0;
    } else {
        next[kVXBatchSettingsPresetGroupId] = "";
        next[kVXBatchSettingsPresetUUID] = "";
        next[kVXBatchSettingsPresetAmount] = 1.0;
    }
    VXBatchOptions o = batchOptions();
    o.imageProcessingSettings = std::move(next);
    setBatchOptions(o);
    adjustUI();
}

// Looks only in presetsGroups_, so the answer is false for everything until setupPresetsGroups has
// run. Only the first group with the identifier is examined. A preset without a UUID never
// matches.
bool VXVelmoraBatchOptionsViewController::isInputBatchPresetExist(const ns::Dictionary& settings) const {
    const ns::Value* g = ns::find(settings, kVXBatchSettingsPresetGroupId);
    const ns::Value* u = ns::find(settings, kVXBatchSettingsPresetUUID);
    if (!g || !u || !g->asString() || !u->asString()) return false;
    for (const auto& group : presetsGroups_) {
        if (group->identifier() != *g->asString()) continue;
        const auto presets = VXPresetService::loadPresetsFromGroupIdentifier(group->identifier());
        if (!presets) return false;
        return std::any_of(presets->begin(), presets->end(),
                           [&](const auto& p) { return p->uuid() && *p->uuid() == *u->asString(); });
    }
    return false;
}

// Starts again from blank options and drops the selected set before applying the image preset.
// Null is allowed: the settings stay empty and setBatchSettings then writes its blank entries.
void VXVelmoraBatchOptionsViewController::setPreset(const std::shared_ptr<VXPreset>& preset) {
    selectedBatchPresetIdx_ = kNoPresetSelected;
    currentPresetName_.clear();
    setBatchOptions(newBatchOptions());
    // The groups have to be there before setBatchSettings checks the preset against them, or a
    // valid preset would be treated as unknown and dropped.
    if (presetsGroups_.empty()) setupPresetsGroups();
    ns::Dictionary settings;
    if (preset) {
        settings[kVXBatchSettingsPresetGroupId] = preset->groupIdentifier().value_or("");
        settings[kVXBatchSettingsPresetName] = preset->name();
        settings[kVXBatchSettingsPresetUUID] = preset->uuid().value_or("");
        settings[kVXBatchSettingsPresetAmount] = double(preset->amount());
    }
    setBatchSettings(settings);
}

// Merges entries into the settings: a key that is already there gets the new value and the other
// keys stay. It neither refreshes the controls nor checks the selected set; callers do that as
// needed.
void VXVelmoraBatchOptionsViewController::updateProcessingSettingsWithDictionary(const ns::Dictionary& entries) {
    VXBatchOptions o = batchOptions();
    ns::Dictionary settings = o.imageProcessingSettings;
    for (const auto& [k, v] : entries) settings[k] = v;
    o.imageProcessingSettings = std::move(settings);
    setBatchOptions(o);
}

// The usual path for an edit of a plain option: copy, change, store, then check whether the
// selected set still matches. The controls are not refreshed, so handlers whose change affects
// other controls call adjustUI themselves.
void VXVelmoraBatchOptionsViewController::changeOptions(const std::function<void(VXBatchOptions&)>& change) {
    VXBatchOptions o = batchOptions();
    change(o);
    setBatchOptions(std::move(o));
    adjustPresets();
}

// Stores one entry of the processing settings. With match set, the selected set is compared with
// the new options right away.
void VXVelmoraBatchOptionsViewController::setSetting(const char* key, ns::Value value, bool match) {
    updateProcessingSettingsWithDictionary({{key, std::move(value)}});
    if (match) adjustPresets();
}

// The fallback covers both an absent entry and one that is not a number, so each caller names the
// value a control shows by default.
double VXVelmoraBatchOptionsViewController::settingsNumber(const char* key, double fallback) const {
    const ns::Value* v = ns::find(batchOptions().imageProcessingSettings, key);
    return v && v->isNumber() ? v->doubleValue() : fallback;
}

// Only groups with at least one preset are kept. Item 0 of the group popup is None, so group i of
// this list is popup item i + 1.
void VXVelmoraBatchOptionsViewController::setupPresetsGroups() {
    presetsGroups_.clear();
    for (const auto& group : VXPresetService::loadGroups()) {
        const auto presets = VXPresetService::loadPresetsFromGroupIdentifier(group->identifier());
        if (presets && !presets->empty()) presetsGroups_.push_back(group);
    }
}

// The preset popup is filled from this order and its positions are read back in the same order, so
// every lookup by position has to go through this method. A group that cannot be loaded gives an
// empty list.
std::vector<std::shared_ptr<VXPreset>> VXVelmoraBatchOptionsViewController::sortedPresetsOfGroup(const std::string& id) const {
    const auto presets = VXPresetService::loadPresetsFromGroupIdentifier(id);
    return presets ? VXPresetService::sortPresets(*presets) : std::vector<std::shared_ptr<VXPreset>>{};
}

// Clearing the popup loses its current item, so the caller has to set the position again
// afterwards. The group named "Custom" is shown under the word for user.
void VXVelmoraBatchOptionsViewController::updatePresetsGroupPopup() {
    QComboBox* popup = c_->group;
    popup->clear();
    popup->addItem(vxLocalizedQString("None"));
    for (const auto& group : presetsGroups_)
        popup->addItem(group->name() == "Custom" ? vxLocalizedQString("User") : QString::fromStdString(group->name()));
}

// Reads the group from the popup's current position, which therefore has to be set before the
// call. Nothing is touched when None is chosen.
void VXVelmoraBatchOptionsViewController::updatePresetPopup() {
    const int g = c_->group->currentIndex();
    if (g <= 0 || size_t(g) > presetsGroups_.size()) return;
    const auto presets = sortedPresetsOfGroup(presetsGroups_[size_t(g - 1)]->identifier());
    c_->preset->clear();
    for (const auto& p : presets) c_->preset->addItem(QString::fromStdString(p->name()));
    const ns::Value* uuid = ns::find(batchOptions().imageProcessingSettings, kVXBatchSettingsPresetUUID);
    // A group with no preset chosen yet takes its first one in sorted order, and that choice is
    // stored as well as shown. This makes the method able to change the options in the middle of a
    // refresh.
    if (uuid && uuid->asString() && uuid->asString()->empty() && !presets.empty())
        updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetGroupId, presets.front()->groupIdentifier().value_or("")},
                                                {kVXBatchSettingsPresetUUID, presets.front()->uuid().value_or("")}});
}

// Choosing None blanks group and UUID but leaves the amount alone. Choosing a group also chooses
// its first preset, so the options do not pair a group with a preset from another one.
void VXVelmoraBatchOptionsViewController::presetGroupChanged(int index) {
    if (index <= 0 || size_t(index) > presetsGroups_.size()) {
        updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetGroupId, ""}, {kVXBatchSettingsPresetUUID, ""}});
    } else {
        const auto& group = presetsGroups_[size_t(index - 1)];
        const auto presets = sortedPresetsOfGroup(group->identifier());
        if (!presets.empty())
            updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetGroupId, group->identifier()},
                                                    {kVXBatchSettingsPresetUUID, presets.front()->uuid().value_or("")}});
        else
            updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetGroupId, group->identifier()},
                                                    {kVXBatchSettingsPresetName, ""},
                                                    {kVXBatchSettingsPresetUUID, ""}});
        // updatePresetPopup takes the group from this position, so the two lines cannot be
        // swapped.
        c_->group->setCurrentIndex(index);
        updatePresetPopup();
    }
    adjustUI();
}

// Only the UUID changes; the group was stored when it was chosen. A position beyond the list
// stores nothing and the refresh brings the popup back to the stored preset.
void VXVelmoraBatchOptionsViewController::presetChanged(int index) {
    const int g = c_->group->currentIndex();
    if (g <= 0 || size_t(g) > presetsGroups_.size()) return;
    const auto presets = sortedPresetsOfGroup(presetsGroups_[size_t(g - 1)]->identifier());
    if (index >= 0 && size_t(index) < presets.size())
        updateProcessingSettingsWithDictionary({{kVXBatchSettingsPresetUUID, presets[size_t(index)]->uuid().value_or("")}});
    adjustUI();
}

// MARK: - Showing the options

void VXVelmoraBatchOptionsViewController::setUseBrackets(bool on) {
    // Brackets decide whether alignment and ghost reduction can be used and whether the two
    // headings are dimmed, all of which adjustUI works out.
    useBrackets_ = on;
    adjustUI();
}

// Changes the text colour in a copy of the field's own palette, so its other colours stay as they
// are.
void VXVelmoraBatchOptionsViewController::setFieldColor(QLineEdit* field, const QColor& color) {
    QPalette p = field->palette();
    p.setColor(QPalette::Text, color);
    field->setPalette(p);
}

// Writes the current options into every control and may be called at any time; before the view
// exists it does nothing. updatingControls_ is set for the whole run and ends as false, not as its
// earlier value. Code that sets the flag itself therefore has to restore it before calling this,
// as selectPresetRow does.
void VXVelmoraBatchOptionsViewController::adjustUI() {
    if (!isViewLoaded()) return;
    Controls& c = *c_;
    const VXBatchOptions& o = batchOptions();
    const ns::Dictionary& s = o.imageProcessingSettings;
    updatingControls_ = true;
    const auto types = saveTypes();
    const auto at = std::find(types.begin(), types.end(), o.saveType);
    // A type that is not offered gives -1, which leaves the popup without a current item.
    c.type->setCurrentIndex(at == types.end() ? -1 : int(at - types.begin()));
    // Rounding is needed because 0.29 * 100 comes out just below 29 in floating point and a plain
    // cast would show 28.
    c.quality->setValue(int(std::lround(o.compressionQuality * 100)));
    // Quality applies to the two JPEG formats only; the value stays in the options when the slider
    // is disabled.
    c.quality->setEnabled(o.saveType == "public.jpeg" || o.saveType == "public.jpeg-2000");
    c.folderLabel->setText(QString::fromStdString(o.outputFolderPath));
    c.folderIcon->setVisible(o.chooseFolder);
    c.sizeToFit->setCurrentIndex(int(o.sizeToFitType));
    c.longEdge->setVisible(o.sizeToFitType == VXBatchOptions::SizeToFitLongEdge);
    c.shortEdge->setVisible(o.sizeToFitType == VXBatchOptions::SizeToFitShortEdge);
    c.width->setVisible(o.sizeToFitType == VXBatchOptions::SizeToFitDimensions);
    c.height->setVisible(o.sizeToFitType == VXBatchOptions::SizeToFitDimensions);
    // A field with the focus is left alone, so a refresh does not replace a number the user is
    // still typing. Zero or less is shown as an empty field, and 1920.0 as "1920".
    auto show = [](QLineEdit* f, double v) {
        if (!f->hasFocus()) f->setText(v > 0 ? QString::number(v, 'g', 10) : QString());
    };
    show(c.longEdge, double(o.longEdge));
    show(c.shortEdge, double(o.shortEdge));
    show(c.width, o.dimensions.width);
    show(c.height, o.dimensions.height);

    c.sharpening->setSelectedSegment(int(settingsNumber(kVXVelmoraBatchSettingsSharpeningLevel, 0)));
    updateSharpeningSlider();
    adjustFileNamingSectionUI();

    // Headings for settings that have no effect without brackets are shown at 40 percent opacity.
    const double dim = useBrackets_ ? 1.0 : 0.4;
    // Through an effect, so the label keeps the text colour its window gives it.
    auto setAlpha = [](QWidget* w, double alpha) {
        // The effect is made once and then reused; setGraphicsEffect would delete the old one and
        // take ownership of the new one at each refresh.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) w->setGraphicsEffect(effect = new QGraphicsOpacityEffect(w));
        effect->setOpacity(alpha);
        // Records the opacity on the widget, where it can be read without knowing about the
        // effect.
        w->setProperty("alphaValue", alpha);
    };
    setAlpha(c.hdrLabel, dim);
    setAlpha(c.additionalLabel, dim);
    c.alignment->setEnabled(useBrackets_);
    // With no stored entry the box follows the default of VXHDRSettings, unlike the other boxes,
    // which fall back to off.
    c.alignment->setChecked(settingsNumber(kVXVelmoraBatchSettingsAlignment, VXHDRSettings::defaultSettings()->alignment()) != 0);
    c.aberration->setChecked(settingsNumber(kVXVelmoraBatchSettingsChromaticAberrationReduction, 0) != 0);
    c.denoise->setChecked(settingsNumber(kVXVelmoraBatchSettingsColorDenoise, 0) != 0);
    c.ghost->setEnabled(useBrackets_);
    const bool ghost = settingsNumber(kVXVelmoraBatchSettingsGhostReduction, 0) != 0;
    c.ghost->setChecked(ghost);
    // Reference image and amount need both brackets and ghost reduction. The popups still show
    // their stored values when disabled.
    const bool g = useBrackets_ && ghost;
    setAlpha(c.referenceLabel, g ? 1.0 : 0.4);
    setAlpha(c.amountLabel, g ? 1.0 : 0.4);
    c.reference->setEnabled(g);
    c.amount->setEnabled(g);
    c.reference->setCurrentIndex(int(settingsNumber(kVXVelmoraBatchSettingsReferenceImage, 0)));
    c.amount->setCurrentIndex(int(settingsNumber(kVXVelmoraBatchSettingsAmount, 1)));

    c.doNotEnlarge->setEnabled(o.sizeToFitType != VXBatchOptions::SizeToFitNone);
    // With the original size the box is shown ticked and disabled, but doNotEnlarge itself is not
    // changed. The user's own choice comes back when another resize mode is picked.
    c.doNotEnlarge->setChecked(o.sizeToFitType == VXBatchOptions::SizeToFitNone || o.doNotEnlarge);

    updatePresetsGroupPopup();
    const ns::Value* groupValue = ns::find(s, kVXBatchSettingsPresetGroupId);
    // An absent entry and a blank one both mean that no preset is applied, and the preset controls
    // are then hidden.
    const std::string groupId = groupValue && groupValue->asString() ? *groupValue->asString() : std::string();
    const bool none = groupId.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{c.preset, c.presetAmount, c.presetsTextField, c.opacityTextField})
        w->setVisible(!none);
    // Popup positions are one higher than positions in the list because of the None item: the
    // second group is at 2. An identifier that is not in the list leaves 0.
    int groupIndex = 0;
    for (size_t i = 0; i < presetsGroups_.size(); ++i)
        if (presetsGroups_[i]->identifier() == groupId) groupIndex = int(i) + 1;
    c.group->setCurrentIndex(groupIndex);
    if (groupIndex > 0) {
        updatePresetPopup();
        const auto presets = sortedPresetsOfGroup(groupId);
        // Read from batchOptions() again, as updatePresetPopup may just have stored the UUID of
        // the group's first preset.
        const ns::Value* uuid = ns::find(batchOptions().imageProcessingSettings, kVXBatchSettingsPresetUUID);
        // A UUID that is not in the group leaves the popup on the first preset.
        int presetIndex = 0;
        for (size_t i = 0; uuid && uuid->asString() && i < presets.size(); ++i)
            if (presets[i]->uuid() == *uuid->asString()) presetIndex = int(i);
        c.preset->setCurrentIndex(presetIndex);
    }
    c.presetAmount->setValue(int(std::lround(settingsNumber(kVXBatchSettingsPresetAmount, 1.0) * 100)));

    updateFileNameSampleLabel();
    adjustResolution();
    // A full refresh puts the size fields back to the normal text colour; controlTextDidChange
    // colours a field again at the next keystroke.
    for (QLineEdit* f : {c.longEdge, c.shortEdge, c.width, c.height}) setFieldColor(f, textFieldTextColorDefault());
    // A new set can be stored only when the options are not already a selected set and no name is
    // open for typing.
    c.addPreset->setEnabled(selectedBatchPresetIdx_ == kNoPresetSelected && editingPresetIndex_ == NotFound);
    updatingControls_ = false;
}

void VXVelmoraBatchOptionsViewController::adjustResolution() {
    if (!isViewLoaded()) return;
    const int unit = int(settingsNumber(kVXVelmoraBatchSettingsResolutionUnit, 0));
    c_->resolutionUnit->setCurrentIndex(unit);
    double shown = settingsNumber(kVXVelmoraBatchSettingsResolution, 300);
    if (unit == 1) shown /= 2.54;
    const QString text = QString::asprintf("%.0f", shown);
    // Setting the same text again would move the cursor to the end while the user is typing.
    if (c_->resolution->text() != text) c_->resolution->setText(text);
}

// Converts the number from the unit it was typed in to per inch. With 300 shown per inch, choosing
// centimetres stores 300 and shows 118. Going back gives 118 * 2.54 = 299.72, which rounds to 300,
// so switching units does not make the value drift.
void VXVelmoraBatchOptionsViewController::updateResolutionSettings() {
    const double typed = c_->resolution->text().toDouble();
    // The settings still hold the previous unit here, while the popup may already show the new
    // one. The text belongs to the previous unit, so this must be read before the new unit is
    // stored.
    const bool perCentimetre = settingsNumber(kVXVelmoraBatchSettingsResolutionUnit, 0) == 1;
    const double perInch = std::round(perCentimetre ? typed * 2.54 : typed);
    updateProcessingSettingsWithDictionary({{kVXVelmoraBatchSettingsResolution, perInch},
                                            {kVXVelmoraBatchSettingsResolutionUnit, int64_t(c_->resolutionUnit->currentIndex())}});
    adjustResolution();
}

// The example is worked out with index 0 and the first extension listed for the format. With no
// file name to work from, only the leading word is shown.
void VXVelmoraBatchOptionsViewController::updateFileNameSampleLabel() {
    if (!isViewLoaded()) return;
    const auto extensions = VXBatchProcessing::extensionsForSaveType(batchOptions().saveType);
    const std::string extension = extensions.empty() ? std::string() : extensions.front();
    const std::string sample =
        originalFileName().empty() ? std::string() : batchOptions().properFileNameFromName(originalFileName(), 0) + "." + extension;
    c_->sample->setText(vxLocalizedQString("Example:") + " " + QString::fromStdString(sample));
}

void VXVelmoraBatchOptionsViewController::adjustFileNamingSectionUI() {
    if (!isViewLoaded()) return;
    const VXBatchOptions& o = batchOptions();
    // A field being typed in keeps what the user typed (a counter of "0" is mended as typed).
    auto show = [](QLineEdit* f, const QString& text) {
        if (!f->hasFocus() && f->text() != text) f->setText(text);
    };
    // parts and counters run side by side: position i of both has to belong to the same piece of
    // the name.
    const std::pair<QLineEdit*, const VXBatchNamingOptions*> parts[] = {
        {c_->prefixString, &o.prefixNamingOptions}, {c_->baseString, &o.baseNameNamingOptions}, {c_->suffixString, &o.suffixNamingOptions}};
    QLineEdit* const counters[] = {c_->prefixCounter, c_->baseCounter, c_->suffixCounter};
    for (size_t i = 0; i < 3; ++i) {
        show(parts[i].first, QString::fromStdString(parts[i].second->stringValue));
        show(counters[i], QString::number(parts[i].second->counterStartValue));
    }
    c_->letterCase->setCurrentIndex(int(o.letterCase));
    // A negative segment number is treated as the first section.
    c_->namingSections->setCurrentIndex(std::max(0, c_->namingType->selectedSegment()));
}

// Only the exact levels 1, 2 and 3 are used as a position in names. Any other number, such as 7 or
// 1.5, shows the image for none, so the array is not read out of bounds.
void VXVelmoraBatchOptionsViewController::updateSharpeningSlider() {
    static const char* const names[] = {"sharpen_none", "sharpen_low", "sharpen_medium", "sharpen_high"};
    const double level = settingsNumber(kVXVelmoraBatchSettingsSharpeningLevel, 0);
    const char* name = level == 1 || level == 2 || level == 3 ? names[int(level)] : names[0];
    // The label takes the name of its image and loses the one given in loadView. Reach it through
    // sharpeningImageView() rather than by object name.
    c_->sharpeningImage->setObjectName(name);
    c_->sharpeningImage->setPixmap(QPixmap::fromImage(VXBundleImage::imageNamed(name)));
}

// Changes the visible page and nothing else. Settings on the advanced page are stored as they are
// changed, so Done has nothing to apply.
void VXVelmoraBatchOptionsViewController::onAdvancedOptions() {
    if (isViewLoaded()) c_->pages->setCurrentWidget(c_->advanced);
}

void VXVelmoraBatchOptionsViewController::onDoneAdvancedOptions() {
    if (isViewLoaded()) c_->pages->setCurrentIndex(0);
}

bool VXVelmoraBatchOptionsViewController::isAdvancedOptionsShown() const {
    return isViewLoaded() && c_->pages->currentWidget() == c_->advanced;
}

// MARK: - Text fields

bool VXVelmoraBatchOptionsViewController::isSizeField(const QLineEdit* f) const {
    // Resolution is left out on purpose of the calling code: it has a unit, goes through its own
    // conversion and is not held to the edge limits.
    return f == c_->longEdge || f == c_->shortEdge || f == c_->width || f == c_->height;
}

// mouseDownAt uses this list to tell a press in a field from a press elsewhere. A new text field
// has to be added here, or pressing it would first take the focus away from the field being
// edited.
std::vector<QLineEdit*> VXVelmoraBatchOptionsViewController::textFields() {
    return {c_->width,        c_->height,        c_->longEdge,     c_->shortEdge,   c_->prefixString, c_->baseString,
            c_->suffixString, c_->prefixCounter, c_->baseCounter, c_->suffixCounter, c_->resolution};
}

// The result points into the options passed in, so it is good only as long as they are. Callers
// change a copy through it and then store the copy. Fields that have nothing to do with naming
// give null, with counter set to false.
VXBatchNamingOptions* VXVelmoraBatchOptionsViewController::namingOptionsOfField(VXBatchOptions& o, const QLineEdit* f,
                                                                               bool* counter) const {
    *counter = f == c_->prefixCounter || f == c_->baseCounter || f == c_->suffixCounter;
    if (f == c_->prefixString || f == c_->prefixCounter) return &o.prefixNamingOptions;
    if (f == c_->baseString || f == c_->baseCounter) return &o.baseNameNamingOptions;
    if (f == c_->suffixString || f == c_->suffixCounter) return &o.suffixNamingOptions;
    return nullptr;
}

// Handles each keystroke, by kind of field: resolution, naming, then size. Naming and size edits
// are stored at once, checked against the selected set and shown in the example name.
void VXVelmoraBatchOptionsViewController::controlTextDidChange(QLineEdit* field) {
    if (field == c_->resolution) {
        updateResolutionSettings();
        return;
    }
    VXBatchOptions naming = batchOptions();
    bool counter = false;
    if (VXBatchNamingOptions* part = namingOptionsOfField(naming, field, &counter)) {
        if (counter) {
            bool ok = false;
            const qlonglong typed = field->text().toLongLong(&ok);
            // Empty text, letters and numbers that do not fit also fail the conversion. The field
            // is then set to "1" with the cursor behind it, so clearing a counter gives 1 rather
            // than nothing.
            if (!ok || typed <= 0) {
                field->setText("1");
                field->setCursorPosition(1);
            }
            // The counter is kept from 1 to 999999999: typing 1000000000 stores 999999999.
            part->counterStartValue = std::clamp<int64_t>(ok && typed > 0 ? typed : 1, 1, 999999999);
        } else {
            part->stringValue = field->text().toStdString();
        }
        setBatchOptions(naming);
        adjustPresets();
        updateFileNameSampleLabel();
        return;
    }
    if (!isSizeField(field)) return;
    // Text that is not a number reads as 0, which is below the lower limit and so gets the
    // incorrect colour.
    const double v = field->text().toDouble();
    setFieldColor(field, v > kMaxEdge || v < kMinEdge ? textFieldTextColorIncorrect() : textFieldTextColorDefault());
    VXBatchOptions o = batchOptions();
    if (field == c_->longEdge || field == c_->shortEdge) {
        // Clamped first, then cut to whole pixels: 20 gives 50, 1024.7 gives 1024 and 20000 gives
        // 15000. The field keeps what was typed.
        const auto edge = int64_t(std::clamp(v, kMinEdge, kMaxEdge));
        (field == c_->longEdge ? o.longEdge : o.shortEdge) = edge;
    } else {
        auto limited = [](double x) { return x > kMaxEdge ? kMaxEdge : std::max(std::trunc(x), kMinEdge); };
        // Width and height are stored as a pair, so both fields are read whichever one changed.
        // With 1920 typed and the height still empty, 1920 by 50 is stored.
        o.dimensions = {limited(c_->width->text().toDouble()), limited(c_->height->text().toDouble())};
    }
    setBatchOptions(o);
    adjustPresets();
    updateFileNameSampleLabel();
}

// Runs on Return or when the field loses focus, for size and resolution only; counters are
// corrected while typing. A size field left empty becomes "0", fails the check for a positive
// number and ends as 1, both in the options and on screen.
void VXVelmoraBatchOptionsViewController::controlTextDidEndEditing(QLineEdit* field) {
    if (!isSizeField(field) && field != c_->resolution) return;
    if (field->text().trimmed().isEmpty()) field->setText(field == c_->resolution ? "1" : "0");
    if (field->text().toDouble() <= 0) {
        VXBatchOptions o = batchOptions();
        if (field == c_->longEdge) o.longEdge = 1;
        if (field == c_->shortEdge) o.shortEdge = 1;
        // The other side of the pair is carried over unchanged.
        if (field == c_->width) o.dimensions = {1.0, o.dimensions.height};
        if (field == c_->height) o.dimensions = {o.dimensions.width, 1.0};
        setBatchOptions(o);
        field->setText("1");
        // The method reads the field, so the text has to be "1" before this call. Per centimetre,
        // 1 * 2.54 rounds to 3 per inch, which is shown as 1 again.
        if (field == c_->resolution) updateResolutionSettings();
        adjustPresets();
    }
}

// MARK: - Folder

void VXVelmoraBatchOptionsViewController::setFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }

// Takes the folder from the installed chooser, or from a dialog if there is none. Both start from
// the current output folder. A cancelled choice leaves folder without a value and the options as
// they were.
void VXVelmoraBatchOptionsViewController::chooseFolderButtonPressed() {
    std::optional<std::string> folder;
    if (folderChooser()) {
        folder = folderChooser()(batchOptions().outputFolderPath);
    } else {
        QFileDialog dialog(view(), vxLocalizedQString("Choose Folder"),
                           QString::fromStdString(batchOptions().outputFolderPath));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            folder = dialog.selectedFiles().first().toStdString();
    }
    if (!folder) return;
    VXBatchOptions o = batchOptions();
    // Marks that a folder has been picked; adjustUI shows the folder icon for it.
    o.chooseFolder = true;
    o.outputFolderPath = *folder;
    setBatchOptions(o);
    adjustPresets();
    adjustUI();
}

// MARK: - Stored sets

std::string VXVelmoraBatchOptionsViewController::defaultPresetsFolderPath() {
    return ns::path::appendingPathComponent(ns::Bundle::mainBundle().resourcePath(), "Batch Options Presets");
}

// Reads all sets below a folder, including subfolders. The name of a set is its path relative to
// the folder without the extension, so a set "Small" in a subfolder "Web" is called "Web/Small".
// Files that cannot be read as options are left out, and a folder that does not exist gives an
// empty list.
std::vector<VXVelmoraBatchOptionsViewController::Preset> VXVelmoraBatchOptionsViewController::presetsFromPath(
    const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, fs::path>> files;
    // With an error code the file system calls report trouble instead of throwing. An error on
    // stepping ends the walk and keeps the files found so far.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != std::string(".") + kVXBatchOptionsPresetExtension) continue;
        fs::path relative = fs::relative(it->path(), folder, ec);
        // Removes only the last extension, so other dots in a name stay.
        relative.replace_extension();
        files.emplace_back(relative.string(), it->path());
    }
    // Directory order differs between file systems; a stable list keeps rows where they were.
    std::sort(files.begin(), files.end());
    std::vector<Preset> out;
    for (const auto& [name, path] : files) {
        auto options = VXBatchOptions::optionsWithContentsOfFile(path.string());
        if (!options) continue;
        // In a sandboxed process every loaded set counts as having a chosen folder, whatever its
        // file says.
        if (sandboxed()) options->chooseFolder = true;
        out.push_back({name, *options});
    }
    return out;
}

// Reads both lists anew. The last-used set comes back among the user sets, since its file is in
// that folder, so callers have to move it to the defaults again. Row numbers and the table
// contents are out of date until reloadTables has run.
void VXVelmoraBatchOptionsViewController::loadBatchingOptionsPresets() {
    defaultPresets_ = presetsFromPath(defaultPresetsFolderPath());
    userPresets_ = presetsFromPath(presetsFolderPath());
}

// Options and name go together because adjustPresets recognises the selected set by both. The
// selected index is not set here; callers do that.
void VXVelmoraBatchOptionsViewController::makeCurrent(const Preset& preset) {
    setBatchOptions(preset.options);
    currentPresetName_ = preset.name;
}

void VXVelmoraBatchOptionsViewController::reloadTables() {
    if (!isViewLoaded()) return;
    fillTable(false);
    fillTable(true);
}

// Rebuilds one table from its list. The cells are replaced, so a pointer to a cell is of no use
// after this, and the call must not be made from within a cell's own handler.
void VXVelmoraBatchOptionsViewController::fillTable(bool userTable) {
    QListWidget* table = userTable ? c_->users : c_->defaults;
    const auto& presets = userTable ? userPresets_ : defaultPresets_;
    // Clearing and selecting send selection signals, which the flag keeps away from
    // selectPresetRow. The earlier value is put back at the end, so the call can sit inside
    // another guarded section.
    const bool wasUpdating = std::exchange(updatingControls_, true);
    table->clear();
    const auto all = allBatchOptionsPresets();
    for (size_t row = 0; row < presets.size(); ++row) {
        auto* item = new QListWidgetItem(table);
        // The item has no text of its own to give it a height, so the row height is set here.
        item->setSizeHint(QSize(0, 19));
        // Made without a parent; setItemWidget below hands it over to the table.
        auto* cell = VXVelmoraBatchOptionsPresetCellView::cellViewForSection(false);
        cell->delegate = this;
        cell->index = row;
        const std::string& name = presets[row].name;
        if (userTable) {
            cell->type = VXVelmoraBatchOptionsPresetCellView::TypeUser;
            cell->setTitle(name);
        } else {
            cell->type = VXVelmoraBatchOptionsPresetCellView::TypeDefault;
            // The last-used set's stored name is a key of ours; the table shows it in words.
            cell->setTitle(VXSLocalization::localizedStringForKey(name == VXBOLastUsedPresetName ? "Last Used" : name));
            const std::string l = lower(name);
            // The first match wins, in any mix of capitals: a set named "Web Email" gets the email
            // icon. A name with none of these gets an empty icon name.
            cell->setIconName(l.find("email") != std::string::npos ? "emailIcon"
                              : l.find("web") != std::string::npos ? "webIcon"
                              : name == VXBOLastUsedPresetName     ? "last_used_icon"
                                                                   : "");
        }
        table->setItemWidget(item, cell);
        // Turns the row into a position in the joined list of defaults and user sets, which is how
        // the selected index is kept.
        const size_t allIndex = (userTable ? defaultPresets_.size() : 0) + row;
        // Having the selected index is not enough: the row is highlighted only if its stored
        // options still equal the current ones.
        if (allIndex == selectedBatchPresetIdx_ && presets[row].options == batchOptions()) {
            item->setSelected(true);
            cell->setSelected(true);
        }
        // A row whose name is being typed is opened again after the rebuild. This is also how a
        // newly created set starts out in editing.
        if (userTable && row == editingPresetIndex_) cell->setEditing(true);
    }
    updatingControls_ = wasUpdating;
}

// The cast holds because fillTable is what puts widgets into these tables and it puts in this type
// only. QListWidget::item gives null for a row outside the table, so such a row gives null here
// too.
VXVelmoraBatchOptionsPresetCellView* VXVelmoraBatchOptionsViewController::cellAt(bool userTable, int row) {
    QListWidget* table = userTable ? userPresetsTable() : defaultPresetsTable();
    QListWidgetItem* item = table->item(row);
    return item ? static_cast<VXVelmoraBatchOptionsPresetCellView*>(table->itemWidget(item)) : nullptr;
}

// Makes a stored set the current one: highlights its row, copies its options and name, records its
// index and refreshes the controls. Rows outside the list are ignored.
void VXVelmoraBatchOptionsViewController::selectPresetRow(bool userTable, int row) {
    const auto& presets = userTable ? userPresets_ : defaultPresets_;
    if (row < 0 || size_t(row) >= presets.size()) return;
    const bool wasUpdating = std::exchange(updatingControls_, true);
    QListWidget* other = userTable ? c_->defaults : c_->users;
    // The two tables act as one list with a single selection, so the other one is cleared.
    other->clearSelection();
    QListWidget* table = userTable ? c_->users : c_->defaults;
    table->item(row)->setSelected(true);
    for (bool user : {false, true})
        for (int r = 0; r < (user ? c_->users : c_->defaults)->count(); ++r)
            if (auto* cell = cellAt(user, r)) cell->setSelected(user == userTable && r == row, cell->editing());
    // Restored before adjustUI, which sets the flag for itself and leaves it false.
    updatingControls_ = wasUpdating;
    makeCurrent(presets[size_t(row)]);
    const size_t index = (userTable ? defaultPresets_.size() : 0) + size_t(row);
    // An index too large for the one-byte field is recorded as no selection.
    selectedBatchPresetIdx_ = index < kNoPresetSelected ? uint8_t(index) : kNoPresetSelected;
    // Lets the next adjustPresets accept whatever index it finds. After that call the flag is true
    // again, and a differing index means that the selection is dropped.
    initialPresetSelected_ = false;
    adjustUI();
}

// Decides after an edit whether the options still are the selected set. Both options and name have
// to match, so a set with equal options under another name is not picked up. Moving the quality
// slider with user row 1 selected finds no match, clears the name and enables the add button.
// Moving it back does not select the row again, because the name is gone.
void VXVelmoraBatchOptionsViewController::adjustPresets() {
    const auto all = allBatchOptionsPresets();
    size_t m = kNoPresetSelected;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].options == batchOptions() && all[i].name == currentPresetName_) m = i;
    // Once the first check is done, the selection can be kept or lost here but not moved to
    // another set.
    if (initialPresetSelected_ && m != selectedBatchPresetIdx_)
        m = kNoPresetSelected;
    else if (m >= all.size() || m >= kNoPresetSelected)
        m = kNoPresetSelected;
    initialPresetSelected_ = true;
    selectedBatchPresetIdx_ = uint8_t(m);
    if (m == kNoPresetSelected) currentPresetName_.clear();
    if (isViewLoaded()) c_->addPreset->setEnabled(m == kNoPresetSelected && editingPresetIndex_ == NotFound);
    updatePresetsSelection();
}

// Takes the highlight off rows whose stored options no longer equal the current ones. It never
// adds a highlight; that is done by selectPresetRow and fillTable. The editing state of a cell is
// passed on, so a name being typed stays open.
void VXVelmoraBatchOptionsViewController::updatePresetsSelection() {
    if (!isViewLoaded()) return;
    const bool wasUpdating = std::exchange(updatingControls_, true);
    for (bool user : {false, true}) {
        QListWidget* table = user ? c_->users : c_->defaults;
        const auto& presets = user ? userPresets_ : defaultPresets_;
        for (int r = 0; r < table->count(); ++r) {
            if (!table->item(r)->isSelected() || (size_t(r) < presets.size() && presets[size_t(r)].options == batchOptions()))
                continue;
            table->item(r)->setSelected(false);
            if (auto* cell = cellAt(user, r)) cell->setSelected(false, cell->editing());
        }
    }
    updatingControls_ = wasUpdating;
}

// Options equal to the blank ones are not worth a set: the user gets a message and nothing is
// created.
void VXVelmoraBatchOptionsViewController::createPresetButtonPressed() {
    if (batchOptions() == newBatchOptions()) {
        ns::Alert alert;
        alert.messageText = VXSLocalization::localizedStringForKey("No parameters are changed");
        alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
        alert.runModal();
        return;
    }
    // Stays at 1 until the name is accepted in cellDidEndEditing, which keeps a double-click from
    // starting a rename meanwhile.
    mode_ = 1;
    createPresetWithName(VXSLocalization::localizedStringForKey("Preset name"), true);
}

// Adds a set made from the current options to the end of the user list. With edit set it exists
// only in memory and its name is open for typing; the file is written once the name has been
// accepted.
void VXVelmoraBatchOptionsViewController::createPresetWithName(const std::string& name, bool edit) {
    const std::string taken =
        edit || name == VXBOLastUsedPresetName ? name : VXSLocalization::localizedStringForKey("Preset name");
    Preset preset{taken, batchOptions()};
    userPresets_.push_back(preset);
    // Has to be set before fillTable, which uses it to open the new row for typing.
    if (edit)
        editingPresetIndex_ = userPresets_.size() - 1;
    else
        savePreset(preset);
    if (isViewLoaded()) {
        fillTable(true);
        // The new row is the last one and may lie below the visible part of the table.
        c_->users->scrollToBottom();
    }
    adjustUI();
}

void VXVelmoraBatchOptionsViewController::editPresetNameAtIndex(size_t row) {
    editingPresetIndex_ = row;
    if (row >= userPresets_.size() || !isViewLoaded()) return;
    // The name is opened in the cell that is already there, without rebuilding the table. The
    // refresh after it disables the add button for as long as a name is open.
    if (auto* cell = cellAt(true, int(row))) cell->setEditing(true);
    adjustUI();
}

// Makes the folder if needed and writes the file. A false result means that nothing reliable is on
// disk, and cellDidEndEditing keeps the old file in that case.
bool VXVelmoraBatchOptionsViewController::savePreset(const Preset& preset) const {
    if (!ns::FileManager::defaultManager().createDirectoryAtPath(presetsFolderPath(), true)) return false;
    return preset.options.writeToFile(presetPathForName(preset.name));
}

// Written to the user folder under a fixed name, so each start replaces the one before. The next
// load finds it among the user sets and moves it to the defaults.
void VXVelmoraBatchOptionsViewController::updateLastUsedPreset() {
    savePreset({VXBOLastUsedPresetName, batchOptions()});
}

void VXVelmoraBatchOptionsViewController::startButtonPressed() {
    // Stored before the base class takes over, so the options are on disk when the step moves on.
    updateLastUsedPreset();
    VXBatchOptionsViewController::startButtonPressed();
}

// A name is refused when it is empty after trimming or when another user set has it, with or
// without the trailing spaces: "Web  " is refused next to "Web". The comparison respects capitals.
// The cell's own row is skipped, so leaving a name unchanged is accepted. After a refusal the cell
// shows the trimmed text.
bool VXVelmoraBatchOptionsViewController::cellShouldEndEditing(VXVelmoraBatchOptionsPresetCellView& cell,
                                                               const std::string& title) {
    const std::string cut = trailingTrimmed(title);
    bool accepted = !cut.empty();
    // The row is found by comparing cell pointers. A cell that is not in the user table gives -1,
    // and then only the check for empty text applies.
    const int row = isViewLoaded() ? [&] {
        for (int r = 0; r < c_->users->count(); ++r)
            if (cellAt(true, r) == &cell) return r;
        return -1;
    }()
                                   : -1;
    if (accepted && row >= 0)
        for (size_t i = 0; i < userPresets_.size(); ++i)
            if (int(i) != row && (userPresets_[i].name == cut || userPresets_[i].name == title)) accepted = false;
    if (!accepted) cell.setTitle(cut);
    return accepted;
}

// Takes over an accepted name: stores the set under it, removes the file of the old name, ends
// editing and makes the set the current one. A cell that is no longer in the table is ignored.
void VXVelmoraBatchOptionsViewController::cellDidEndEditing(VXVelmoraBatchOptionsPresetCellView& cell, const std::string& title) {
    int row = -1;
    for (int r = 0; r < c_->users->count(); ++r)
        if (cellAt(true, r) == &cell) row = r;
    if (row < 0 || size_t(row) >= userPresets_.size()) return;
    mode_ = 0;
    Preset& preset = userPresets_[size_t(row)];
    // A renamed set moves to its new file; the old one would come back as a second set.
    const std::string oldPath = presetPathForName(preset.name);
    // False for a newly created set, which has no file yet and so nothing to remove. It is asked
    // before the save, which could otherwise create the very file it looks for.
    const bool wasStored = ns::FileManager::defaultManager().fileExistsAtPath(oldPath);
    preset.name = title;
    // The old file goes only after the new one has been written, so a failed save does not lose
    // the set. When the name did not change, both paths are the same and removing the old one
    // would delete what was just saved.
    if (savePreset(preset) && wasStored && oldPath != presetPathForName(title))
        ns::FileManager::defaultManager().removeItemAtPath(oldPath);
    // Cleared before the reload below, or fillTable would open the name for typing again.
    editingPresetIndex_ = NotFound;
    const size_t index = defaultPresets_.size() + size_t(row);
    selectedBatchPresetIdx_ = index < kNoPresetSelected ? uint8_t(index) : kNoPresetSelected;
    makeCurrent(preset);
    // The cell is replaced by the reload: leave its own event handler first.
    QTimer::singleShot(0, view(), [this, row] {
        // The table has to be rebuilt first, because selectPresetRow works on the new items and
        // cells. With view() as the context, the delayed call is dropped if the view goes away
        // before it runs.
        fillTable(true);
        selectPresetRow(true, row);
    });
}

// Deletes a user set; cells of built-in sets and of the last-used set are ignored, as both carry
// the default type.
void VXVelmoraBatchOptionsViewController::cellDidDelete(VXVelmoraBatchOptionsPresetCellView& cell) {
    if (cell.type != VXVelmoraBatchOptionsPresetCellView::TypeUser) return;
    int row = -1;
    for (int r = 0; r < c_->users->count(); ++r)
        if (cellAt(true, r) == &cell) row = r;
    if (row < 0 || size_t(row) >= userPresets_.size()) return;
    ns::Error error;
    // The file goes first. If it cannot be removed, the set stays in the list, so that the table
    // and the folder still agree.
    if (!ns::FileManager::defaultManager().removeItemAtPath(presetPathForName(userPresets_[size_t(row)].name), &error)) return;
    userPresets_.erase(userPresets_.begin() + row);
    // Delayed until the cell's handler has returned, since rebuilding the table replaces the cell
    // that is making this call.
    QTimer::singleShot(0, view(), [this] {
        fillTable(true);
        adjustUI();
    });
}

// Picks up sets that were added to or removed from the user folder while another window was
// active. It compares the number of sets, not their names or contents.
void VXVelmoraBatchOptionsViewController::windowDidBecomeKey() {
    // A reload would replace the cell whose name is being typed.
    if (editingPresetIndex_ != NotFound) return;
    const bool lastUsedListed = std::any_of(defaultPresets_.begin(), defaultPresets_.end(),
                                            [](const Preset& p) { return p.name == VXBOLastUsedPresetName; });
    // The last-used set has its file in the user folder but is listed with the defaults, so it is
    // counted in: 3 user sets and a last-used one make 4 files.
    if (presetsFromPath(presetsFolderPath()).size() == userPresets_.size() + (lastUsedListed ? 1 : 0)) return;
    loadBatchingOptionsPresets();
    const auto lastUsed = std::find_if(userPresets_.begin(), userPresets_.end(),
                                       [](const Preset& p) { return p.name == VXBOLastUsedPresetName; });
    if (lastUsed != userPresets_.end()) {
        defaultPresets_.push_back(*lastUsed);
        userPresets_.erase(lastUsed);
    }
    reloadTables();
    // The lists may have changed length, so the selected index is checked against them again.
    adjustPresets();
}

// Called for each press inside the view before the pressed widget gets it. True swallows the
// press. With no name open it only ends typing in a text field; with one open it first has the
// name checked.
bool VXVelmoraBatchOptionsViewController::mouseDownAt(QWidget* target) {
    const auto fields = textFields();
    const bool inField = std::any_of(fields.begin(), fields.end(), [&](QLineEdit* f) { return f == target || f->isAncestorOf(target); });
    if (editingPresetIndex_ == NotFound) {
        // A press outside the text fields does not by itself take the focus from a field. Clearing
        // it sends editingFinished, which leads to controlTextDidEndEditing.
        if (!inField && view()->window()->focusWidget() && qobject_cast<QLineEdit*>(view()->window()->focusWidget()))
            view()->window()->focusWidget()->clearFocus();
        return false;
    }
    auto* cell = cellAt(true, int(editingPresetIndex_));
    if (!cell) return false;
    const bool inName = target == cell->titleEditField();
    // Presses in the name field itself go through, so the user can place the cursor.
    if (inName) return false;
    // While the name is not acceptable the press is swallowed, so no button or row can act with an
    // unnamed or doubly named set in the list. The name is marked instead.
    if (!cellShouldEndEditing(*cell, cell->title())) {
        cell->highlightUnacceptedTitle();
        return true;
    }
    // The name is accepted: editing ends here and the press then goes on to its target. A press in
    // one of the listed text fields does not end it here.
    if (!inField) cell->tryEndEditing();
    return false;
}

// MARK: - Controls

QComboBox* VXVelmoraBatchOptionsViewController::typePopupButton() { return view(), c_->type; }
// The accessors all have this form. The comma operator calls view() first and then reads the
// pointer, so the read comes after whatever view() does to provide the view. Reading c_ directly
// before loadView would give null.
QSlider* VXVelmoraBatchOptionsViewController::jpegQualitySlider() { return view(), c_->quality; }
QComboBox* VXVelmoraBatchOptionsViewController::sizeToFitPopup() { return view(), c_->sizeToFit; }
QLineEdit* VXVelmoraBatchOptionsViewController::longEdgeTextField() { return view(), c_->longEdge; }
QLineEdit* VXVelmoraBatchOptionsViewController::shortEdgeTextField() { return view(), c_->shortEdge; }
QLineEdit* VXVelmoraBatchOptionsViewController::dimensionsWidthTextField() { return view(), c_->width; }
QLineEdit* VXVelmoraBatchOptionsViewController::dimensionsHeightTextField() { return view(), c_->height; }
QLineEdit* VXVelmoraBatchOptionsViewController::resolutionTextField() { return view(), c_->resolution; }
QComboBox* VXVelmoraBatchOptionsViewController::resolutionUnitPopup() { return view(), c_->resolutionUnit; }
QCheckBox* VXVelmoraBatchOptionsViewController::doNotEnlargeCheckBox() { return view(), c_->doNotEnlarge; }
VXSSegmentedControl* VXVelmoraBatchOptionsViewController::sharpeningSegments() { return view(), c_->sharpening; }
QLabel* VXVelmoraBatchOptionsViewController::sharpeningImageView() { return view(), c_->sharpeningImage; }
QCheckBox* VXVelmoraBatchOptionsViewController::alignmentCheckBox() { return view(), c_->alignment; }
QCheckBox* VXVelmoraBatchOptionsViewController::ghostReductionCheckBox() { return view(), c_->ghost; }
QCheckBox* VXVelmoraBatchOptionsViewController::chromaticAberrationCheckBox() { return view(), c_->aberration; }
QCheckBox* VXVelmoraBatchOptionsViewController::colorDenoiseCheckBox() { return view(), c_->denoise; }
QComboBox* VXVelmoraBatchOptionsViewController::referenceImagePopup() { return view(), c_->reference; }
QComboBox* VXVelmoraBatchOptionsViewController::amountPopup() { return view(), c_->amount; }
QLabel* VXVelmoraBatchOptionsViewController::hdrSettingsLabel() { return view(), c_->hdrLabel; }
QLabel* VXVelmoraBatchOptionsViewController::additionalSettingsLabel() { return view(), c_->additionalLabel; }
QLabel* VXVelmoraBatchOptionsViewController::referenceImageLabel() { return view(), c_->referenceLabel; }
QLabel* VXVelmoraBatchOptionsViewController::amountLabel() { return view(), c_->amountLabel; }
QComboBox* VXVelmoraBatchOptionsViewController::presetGroupPopup() { return view(), c_->group; }
QComboBox* VXVelmoraBatchOptionsViewController::presetPopup() { return view(), c_->preset; }
QSlider* VXVelmoraBatchOptionsViewController::presetAmountSlider() { return view(), c_->presetAmount; }
QLabel* VXVelmoraBatchOptionsViewController::fileNameSampleLabel() { return view(), c_->sample; }
VXSSegmentedControl* VXVelmoraBatchOptionsViewController::namingTypeSegments() { return view(), c_->namingType; }
QStackedWidget* VXVelmoraBatchOptionsViewController::namingSections() { return view(), c_->namingSections; }
QLineEdit* VXVelmoraBatchOptionsViewController::prefixStringLabel() { return view(), c_->prefixString; }
QLineEdit* VXVelmoraBatchOptionsViewController::prefixCounterLabel() { return view(), c_->prefixCounter; }
QLineEdit* VXVelmoraBatchOptionsViewController::basenameStringLabel() { return view(), c_->baseString; }
QLineEdit* VXVelmoraBatchOptionsViewController::basenameCounterLabel() { return view(), c_->baseCounter; }
QLineEdit* VXVelmoraBatchOptionsViewController::suffixStringLabel() { return view(), c_->suffixString; }
QLineEdit* VXVelmoraBatchOptionsViewController::suffixCounterLabel() { return view(), c_->suffixCounter; }
QComboBox* VXVelmoraBatchOptionsViewController::letterCasePopup() { return view(), c_->letterCase; }
QWidget* VXVelmoraBatchOptionsViewController::advancedOptionsView() { return view(), c_->advanced; }
QPushButton* VXVelmoraBatchOptionsViewController::advancedOptionsButton() { return view(), c_->advancedButton; }
QPushButton* VXVelmoraBatchOptionsViewController::doneAdvancedOptionsButton() { return view(), c_->doneAdvanced; }
QPushButton* VXVelmoraBatchOptionsViewController::chooseFolderButton() { return view(), c_->chooseFolder; }
QLabel* VXVelmoraBatchOptionsViewController::outputFolderPathLabel() { return view(), c_->folderLabel; }
QPushButton* VXVelmoraBatchOptionsViewController::addPresetButton() { return view(), c_->addPreset; }
QPushButton* VXVelmoraBatchOptionsViewController::startButton() { return view(), c_->start; }
QPushButton* VXVelmoraBatchOptionsViewController::backButton() { return view(), c_->back; }
QListWidget* VXVelmoraBatchOptionsViewController::defaultPresetsTable() { return view(), c_->defaults; }
QListWidget* VXVelmoraBatchOptionsViewController::userPresetsTable() { return view(), c_->users; }
