#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowParamsSyncer.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Window/StoredDefault.h"

namespace {

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        auto& d = ns::UserDefaults::standardUserDefaults();
        for (const char* k : {kVXFirstLaunchKey, kVXWindowSizeBeforeCloseKey, kVXCachedWindowSizeKey})
            d.removeObjectForKey(k);
    }
    vxtest::ScopedUserFolders folders;
};

}  // namespace

TEST_F(WindowFrame, TheFirstWindowTakesItsDefaultPlaceThenTheClosingFrameIsUsed) {
    ns::UserDefaults::standardUserDefaults().setString(kVXWindowSizeBeforeCloseKey, "{{10, 20}, {900, 700}}");
    {
        VXWindow window;
        window.setMinimumSize(800, 500);
        VXWindowParamsSyncer syncer(&window);
        EXPECT_EQ(window.size(), QSize(960, 600));
        EXPECT_TRUE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXFirstLaunchKey));
        EXPECT_FALSE(stored(kVXCachedWindowSizeKey).empty());
        window.setGeometry(30, 40, 1000, 650);
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
        EXPECT_EQ(stored(kVXWindowSizeBeforeCloseKey), "{{30, 40}, {1000, 650}}");
    }
    VXWindow next;
    next.setMinimumSize(800, 500);
    VXWindowParamsSyncer syncer(&next);
    EXPECT_EQ(next.geometry(), QRect(30, 40, 1000, 650));
}

TEST_F(WindowFrame, OnlyADocumentWindowRecordsItsFrame) {
    ns::UserDefaults::standardUserDefaults().setBool(kVXFirstLaunchKey, true);
    QWidget plain;
    plain.setMinimumSize(100, 100);
    VXWindowParamsSyncer syncer(&plain);
    EXPECT_EQ(plain.size(), QSize(120, 120));  // nothing stored: the default place
    QCloseEvent close;
    QCoreApplication::sendEvent(&plain, &close);
    EXPECT_TRUE(stored(kVXWindowSizeBeforeCloseKey).empty());
}

TEST_F(WindowFrame, AfterADocumentLoadsBecomingKeyRecordsTheFrame) {
    ns::UserDefaults::standardUserDefaults().setBool(kVXFirstLaunchKey, true);
    VXWindow window;
    window.setMinimumSize(400, 300);
    VXWindowParamsSyncer syncer(&window);
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(kVXCachedWindowSizeKey);
    window.setGeometry(5, 6, 500, 400);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_TRUE(stored(kVXCachedWindowSizeKey).empty());
    int document = 0;
    ns::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, &document);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(stored(kVXCachedWindowSizeKey), "{{5, 6}, {500, 400}}");
}

TEST_F(WindowFrame, ASyncerMadeForAWindowGoesWithIt) {
    auto* window = new VXWindow;
    QPointer<VXWindowParamsSyncer> syncer = new VXWindowParamsSyncer(window);
    EXPECT_EQ(syncer->parent(), window);
    delete window;
    EXPECT_TRUE(syncer.isNull());
}
