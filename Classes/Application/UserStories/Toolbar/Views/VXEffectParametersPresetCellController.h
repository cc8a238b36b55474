#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class VXSView;

// One swatch of the presets row: the preset's colour, with a mark while it is the preset
// last applied. A click shows the mark and tells selectedCallback the cell's index.
class VXEffectParametersPresetCellController : public QWidget {
public:
    explicit VXEffectParametersPresetCellController(QWidget* parent = nullptr);

    uint64_t index = 0;
    std::function<void(uint64_t)> selectedCallback;
    VXSView* selectedView() const { return selectedView_; }
    VXSView* bgView() const { return bgView_; }
    void selectedAction();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VXSView* selectedView_;
    VXSView* bgView_;
};
