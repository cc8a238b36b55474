#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <cstdint>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"

// The accessory of a package's save panel: keep the original resources, carry the full
// history, write the Windows-compatible form; it shows the size the package will have and
// estimates it again whenever a choice changes. Main thread only.
class VXExportDocumentAccessoryController : public VXViewController {
public:
    VXExportDocumentAccessoryController() : VXViewController("VXExportDocumentAccessoryController") {}
    static std::shared_ptr<VXExportDocumentAccessoryController> initWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& model);

    void needSaveOriginalResourcesButtonClick();
    void needSaveHistoryButtonClick();
    void winCompatibleButtonClick();
    void validateSaveOrigResButton();
    void validateDocumentSize();
    void docSizeDidCalculated(uint64_t bytes);

    QCheckBox* saveOrigResButton() const { return saveOrigResButton_; }
    QCheckBox* saveHistoryButton() const { return saveHistoryButton_; }
    QCheckBox* winCompatibleButton() const { return winCompatibleButton_; }
    QLabel* documentSizeTextField() const { return documentSizeTextField_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    uint64_t thumbDataLength() const { return thumbDataLength_; }
    void setThumbDataLength(uint64_t length) { thumbDataLength_ = length; }
    // The shown size in bytes, as the field's formatter writes it.
    static QString byteCountString(uint64_t bytes);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;

    QPointer<QCheckBox> saveOrigResButton_;
    QPointer<QCheckBox> saveHistoryButton_;
    QPointer<QCheckBox> winCompatibleButton_;
    QPointer<QLabel> documentSizeTextField_;
    QPointer<QProgressBar> progressIndicator_;
    uint64_t thumbDataLength_ = 0;
};
