#pragma once

// A bar that shows a fraction of work done (0..1). Background bars are also started and
// stopped. A bar leaves the background list by itself when it goes away, so the list never
// holds a dead bar.
class VXProgressBarProtocol {
public:
    virtual ~VXProgressBarProtocol();
    virtual double progress() const = 0;
    virtual void setProgress(double progress) = 0;
    virtual void startProgress() {}
    virtual void stopProgress() {}
};
