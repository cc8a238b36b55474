#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugViewModel.h"
#include "Platform/VXServices/Qt/VXAbstractViewController.h"

// The debug panel: check boxes for the develop filters, fast raw opening, the frame counter and
// the quick low-resolution preview, number fields for its scales and side bounds, the lens
// profile status and a reset button. It keeps no state: every change goes to the view model,
// and the panel reloads when the view model reports back.
class VXVelDebugViewController : public VXAbstractViewController {
public:
    VXVelDebugViewController() = default;

    std::shared_ptr<VXVelDebugViewModel> debugViewModel() const {
        return std::dynamic_pointer_cast<VXVelDebugViewModel>(viewModel());
    }
    // Shows the view model's values and follows its changes.
    void setDebugViewModel(const std::shared_ptr<VXVelDebugViewModel>& model);
    void reloadUI() override;

    void onChangeShowDevelopFilters();
    void onChangeFastRAWFlag();
    void onChangeShowFPSFlag();
    void onEnableLowRes();
    void onChangeRetinaScale();
    void onChangeNonRetinaScale();
    void onChangeMinSideLength();
    void onChangeMaxSideLength();
    void onResetToDefaults();

    QCheckBox* showFPSButton() const { return showFPSButton_; }
    QCheckBox* fastRAWButton() const { return fastRAWButton_; }
    QCheckBox* showDevelopButton() const { return showDevelopButton_; }
    QCheckBox* enableLowResButton() const { return enableLowResButton_; }
    QLineEdit* retinaScale() const { return retinaScale_; }
    QLineEdit* nonRetinaScale() const { return nonRetinaScale_; }
    QLineEdit* minSideLengthField() const { return minSideLengthField_; }
    QLineEdit* maxSideLength() const { return maxSideLength_; }
    QLabel* lcpStatusLabel() const { return lcpStatusLabel_; }
    QPushButton* resetButton() const { return resetButton_; }

protected:
    void loadView() override;

private:
    QPointer<QCheckBox> showFPSButton_, fastRAWButton_, showDevelopButton_, enableLowResButton_;
    QPointer<QLineEdit> retinaScale_, nonRetinaScale_, minSideLengthField_, maxSideLength_;
    QPointer<QLabel> lcpStatusLabel_;
    QPointer<QPushButton> resetButton_;
};
