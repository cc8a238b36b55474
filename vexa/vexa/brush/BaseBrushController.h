#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <vexa/brush/BaseBrushContext.h>
#include <vexa/brush/BaseBrushOperation.h>
#include <vexa/brush/BrushQueue.h>
#include <vexa/brush/BrushSetting.h>

namespace vexa {

// Turns stroke calls into operations on two contexts: the main context at canvas resolution,
// fed through a queue with a worker thread of its own, and the working context at view
// resolution, whose queue runs every operation at once on the caller's thread. Each call
// pushes one operation to each queue and answers with the working context's outcome; the
// main context catches up behind and is authoritative. Calls come from one thread at a time.
class BaseBrushController {
public:
    // A zero size is refused: the controller then has no contexts or queues and only its
    // destruction is meaningful (every other call does nothing and answers false).
    explicit BaseBrushController(Size canvasSize);
    BaseBrushController(const BaseBrushController&) = delete;
    BaseBrushController& operator=(const BaseBrushController&) = delete;
    // Waits for the main queue to become idle.
    virtual ~BaseBrushController();

    virtual bool startStroke();
    virtual bool finishStroke();
    virtual bool cancelStroke();
    // The result of the last point; false for no points.
    virtual bool stroke(const std::vector<PointF>& points, BrushSetting setting);
    // `point` is relative to the canvas: (0, 0) top left, (1, 1) bottom right.
    virtual bool stroke(PointF point, BrushSetting setting);
    // Called twice per call: each call must return a new object.
    virtual std::shared_ptr<BaseBrushOperation> createStrokeOperation(PointF point, BrushSetting setting);
    virtual std::shared_ptr<BaseBrushOperation> createFinishStrokeOperation();
    // The main context's listener, on the main queue's worker thread.
    virtual void updatedInRect(Rect rect);
    // The working context's listener, on the caller's thread.
    virtual void wmUpdatedInRect(Rect rect);
    virtual void waitMask();
    virtual bool isProcessingMask();
    virtual void setMaskProcessingSuspended(bool suspended);
    virtual bool isMaskProcessingSuspended();

    BrushMode getBrushMode() const;
    // Only between strokes; refused by the operations otherwise.
    void setBrushMode(BrushMode mode);
    bool isStrokeInProgress() const;
    std::shared_ptr<BrushQueue> getQueue() { return queue; }
    Size getCanvasSize() const;

protected:
    bool isRefused() const { return !queue || !wmQueue; }
    // Pushes one operation to the main queue, then one to the working queue, and answers the
    // working context's outcome.
    bool pushToBoth(const std::shared_ptr<BaseBrushOperation>& main, const std::shared_ptr<BaseBrushOperation>& working);
    // The listeners of the two contexts, bound to this controller.
    BaseBrushContext::Listener mainListener();
    BaseBrushContext::Listener workingListener();

    std::shared_ptr<BaseBrushContext> brushContext;
    std::shared_ptr<BrushQueue> queue;
    std::shared_ptr<BaseBrushContext> wmBrushContext;
    std::shared_ptr<BrushQueue> wmQueue;

private:
    // What the listeners reach the controller through. Copies of a layer keep the main queue,
    // and with it the contexts and their listeners, past this controller, and a render copies
    // a context on its own thread; so the controller's end clears this, under its lock, and
    // never writes to a context another thread may be reading.
    struct ListenerTarget {
        std::recursive_mutex lock;
        BaseBrushController* controller = nullptr;
    };
    std::shared_ptr<ListenerTarget> listenerTarget_ = std::make_shared<ListenerTarget>();
    BaseBrushContext::Listener listenerTo(void (BaseBrushController::*method)(Rect));
};

}  // namespace vexa
