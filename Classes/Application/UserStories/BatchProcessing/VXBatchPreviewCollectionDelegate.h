#pragma once

class QKeyEvent;

// The input page, as its lists see it: keys typed in a list reach it.
class VXBatchPreviewCollectionDelegate {
public:
    virtual ~VXBatchPreviewCollectionDelegate() = default;
    virtual void previewCollection(QKeyEvent* keyDownEvent) = 0;
};
