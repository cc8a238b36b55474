#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/Views/VXPolygonView.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

class VXEraseSettings;
class VXIPLayer;
class VXLayerMaskProtocol;

// The erase tool's polygonal lasso: shows the lasso view over the visible picture while the
// lasso is the marking tool and the space-bar hand is off, and turns each closed polygon into
// marks on the erase layer, added to those already there, one undo step each. Main thread.
class VXEraseModeController : public VXObject,
                              public VXPolygonViewDelegate,
                              public std::enable_shared_from_this<VXEraseModeController> {
public:
    explicit VXEraseModeController(const VXEditorContext& editor);
    ~VXEraseModeController() override;

    const VXEditorContext& editor() const { return editor_; }
    QWidget* container() const { return container_; }
    void setContainer(QWidget* container) { container_ = container; }
    VXPolygonView* polygonView() const { return polygonView_; }

    void validatePolygonView();
    void showPolygonView();
    // Removes the lasso view and forgets it.
    void hidePolygonView();
    // Removes the lasso view but keeps it.
    void hide();
    // Places the lasso view on the erase settings' polygon frame.
    void updatePolygonFrame();
    void drawModeDidChangeNotification(const ns::Notification& notification);
    void handModeDidChangeNotification(const ns::Notification& notification);
    void polygonViewPoligonPath(VXPolygonView* view, const QPainterPath& path) override;

    // A lasso point (view coordinates, y down) in canvas pixels: the display orientation undone
    // about the view's centre, then scaled from the view's bounds onto the visible region and
    // placed at the region, whose y counts from the bottom of a canvas this high.
    static ns::Point canvasPointForLassoPoint(ns::Point point, uint64_t orientation, ns::Rect bounds, ns::Rect region,
                                              double canvasHeight);

protected:
    // The erase layer's mask editor (tests stand in for it).
    virtual std::shared_ptr<VXLayerMaskProtocol> maskEditorOfLayer(VXIPLayer& layer);

private:
    VXEraseSettings* eraseSettings() const;

    VXEditorContext editor_;
    QPointer<QWidget> container_;
    QPointer<VXPolygonView> polygonView_;
    std::vector<ns::Observation> observations_;
};
