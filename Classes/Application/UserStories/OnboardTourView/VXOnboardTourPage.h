#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The tour's page: it stays on the tour. Any other address (a link, a dropped file, a script's
// redirect) is refused, so nothing from outside ever runs next to the page's channel.
class VXOnboardTourPage : public QWebEnginePage {
public:
    VXOnboardTourPage(QUrl tour, QObject* parent) : QWebEnginePage(parent), tour_(std::move(tour)) {}
    const QUrl& tourUrl() const { return tour_; }
    bool allowsNavigationTo(const QUrl& url) const { return url.adjusted(QUrl::RemoveFragment) == tour_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return allowsNavigationTo(url); }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl tour_;
};
