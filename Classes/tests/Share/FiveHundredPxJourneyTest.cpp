#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <signal.h>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageSource.h>

#include "Classes/Application/Models/VXVelShareModel.h"
#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "Share/FiveHundredPxSetup.h"
#include "Topbar/TopbarFakes.h"
#include "VX500px/API/VXApiRequest.h"
#include "VX500px/Controller/VX500pxWindowController.h"
#include "VX500px/View/VXLoginView.h"
#include "VX500px/View/VXShareView.h"
#include "VX500px/tests/FakeService.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using namespace topbartest;

namespace {

// From the share menu's 500px item to the photo on the service (played on 127.0.0.1), with the
// user's keys in ShareCredentials.plist and a photograph of the sample bracket as the document.
class FiveHundredPxJourney : public ::testing::Test {
protected:
    // The resources and keys are written before the share model exists, since that is created in
    // the test itself. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        // The application's own resources, with the API base pointed at the test's service.
        fs::copy(fs::path(VX_SOURCE_DIR) / "Resources" / "AnalyticsProperties.plist", folders.resources() / "AnalyticsProperties.plist");
        ASSERT_TRUE(fivehundredtest::writeExternalProperties(fs::path(VX_SOURCE_DIR) / "Resources" / "ExternalProperties.plist",
                                                             folders.resources() / "ExternalProperties.plist", service));
        fivehundredtest::giveKeysAndForgetSignIn(folders.configHome(), service);
        // The earlier presenter is kept so that TearDown can put it back.
        previousAlerts = ns::setAlertPresenter(alerts);
        controller->current = doc;
        ns::Application::sharedApplication().setDelegate(controller);
        ns::Application::sharedApplication().setMainMenu(mainMenu);
        doc->state->forceTransit(VXModeHand);
        // A plain pointer to the fixture's own widget. The test later expects the sheet to have
        // this window as its parent.
        doc->window = &window;
        window.resize(1000, 700);
        window.show();
    }
    void TearDown() override {
        ns::setAlertPresenter(previousAlerts);
        ns::Application::sharedApplication().setMainMenu(nullptr);
        ns::Application::sharedApplication().setDelegate(nullptr);
        // The share manager is shared by the whole process, so entries are removed by identifier
        // to keep them from reaching the next test.
        VXShareManager::sharedManager().removeSharingWithIdentifier("SmugMug");
        VXShareManager::sharedManager().removeSharingWithIdentifier("500px");
        VXApiRequest::clearAPIHelper();
    }
    // Walks File, then Share, by tag and dereferences each step, so both items must exist and have
    // submenus. Null means that no title matched or that the item is of another type.
    VXShareMenuItem* entry(const std::string& title) {
        for (const auto& i :
             mainMenu->itemWithTag(VXMenuTagFile)->submenu()->itemWithTag(VXMenuTagShare)->submenu()->items())
            if (i->title() == title) return dynamic_cast<VXShareMenuItem*>(i.get());
        return nullptr;
    }

    vxtest::ScopedUserFolders folders;
    fx::FakeService service;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previousAlerts;
    std::shared_ptr<Document> doc = std::make_shared<Document>();
    std::shared_ptr<Controller> controller = std::make_shared<Controller>();
    std::shared_ptr<ns::Menu> mainMenu = makeMainMenu();
    QWidget window;
};

TEST_F(FiveHundredPxJourney, TheShareItemSignsInAndUploadsTheDocumentAsJpegWithItsName) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    auto source = imageio::ImageSource::createWithPath((folder / "IMG_0960.JPG").string());
    ASSERT_TRUE(source);
    doc->rendered = source->createImage(0);
    ASSERT_TRUE(doc->rendered);
    // Taken from the same file as the pixels, so the exposure can be compared with what arrives in
    // the upload. The check below is fatal because that comparison dereferences the Exif
    // dictionary.
    doc->properties = source->copyProperties(0);
    ASSERT_TRUE(doc->properties && doc->properties->dictionary(imageio::key::ExifDictionary));

    // Starts before the share model is built, so the search for secrets covers the whole journey.
    testing::internal::CaptureStderr();
    auto model = VXVelShareModel::initWithMainModel(nullptr);
    // Has to run before the lookup, which expects the 500px entry to be in the menu.
    model->createShareMenuIfNeeded();
    auto* item = entry("500px");
    ASSERT_TRUE(item);
    item->perform();
    std::shared_ptr<VX500pxWindowController> sheet;
    // The sheet may come up after perform returns, so events are processed until the controller
    // exists and reports it shown.
    ASSERT_TRUE(fx::pumpUntil([&] {
        sheet = VX500pxWindowController::current();
        return sheet && sheet->isSheetShown();
    }));
    EXPECT_EQ(sheet->window()->parentWidget(), &window);
    auto* login = sheet->mainView()->findChild<VXLoginView*>();
    ASSERT_TRUE(login);
    QTest::keyClicks(login->emailTextField(), QString::fromStdString(service.email));
    QTest::keyClicks(login->passwdTextField(), QString::fromStdString(service.password));
    QTest::mouseClick(sheet->buttons()->applyButton(), Qt::LeftButton);
    VXShareView* share = nullptr;
    // The share view turning up is the sign that signing in succeeded; it is stored for the checks
    // that follow.
    ASSERT_TRUE(fx::pumpUntil([&] { return (share = sheet->mainView()->findChild<VXShareView*>()) != nullptr; }));
    // The document's name, not the IMG_0960 of the file that supplied the pixels.
    EXPECT_EQ(share->nameTextField()->text(), "Lake");
    QTest::mouseClick(sheet->buttons()->applyButton(), Qt::LeftButton);
    // The sheet closing marks the end of the upload, so the service's records are read after this.
    ASSERT_TRUE(fx::pumpUntil([&] { return !sheet->isSheetShown(); }));
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_EQ(std::count_if(service.received.begin(), service.received.end(),
                            [](const fx::Received& r) { return r.path == "/v1/photos/upload"; }),
              1);
    const auto* upload = service.last("/v1/photos/upload");
    EXPECT_TRUE(upload->signatureValid);
    // A prefix test: "name=Lake&" at position 0, so a name such as "Lakeside" would fail.
    EXPECT_EQ(upload->query.rfind("name=Lake&", 0), 0u) << upload->query;
    // One JPEG of the document's size.
    auto back = fivehundredtest::uploadedPhoto(*upload, folders.root() / "uploaded.jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), "public.jpeg");
    auto image = back->createImage(0);
    ASSERT_TRUE(image);
    // The same pixel size as the rendered image shows that the upload was not scaled.
    EXPECT_EQ(image->width, doc->rendered->width);
    EXPECT_EQ(image->height, doc->rendered->height);
    // The photo's own exposure travels inside the JPEG, not only as request fields.
    const auto sent = back->copyProperties(0);
    ASSERT_TRUE(sent && sent->dictionary(imageio::key::ExifDictionary));
    // Compared as numbers, not as text, so a value may be written differently in the JPEG and
    // still match.
    for (const char* k : {imageio::key::ExifExposureTime, imageio::key::ExifFNumber})
        EXPECT_DOUBLE_EQ(sent->dictionary(imageio::key::ExifDictionary)->number(k),
                         doc->properties->dictionary(imageio::key::ExifDictionary)->number(k)) << k;
    EXPECT_TRUE(alerts->shown.empty());
    for (const std::string& secret : {service.consumerKey, service.consumerSecret, service.password, service.accessToken,
                                      service.accessSecret, service.requestToken, service.requestSecret})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(ShadowpinJourney, TheLinkStartsTheBuiltHelperWhichGoesAtOnceWithTheApplication) {
    // The extra entry makes Qt run the helper without a display. The link is held by pointer so
    // the test can destroy it midway.
    auto link = std::make_unique<VXShadowpin>(VX_SHADOWPIN_HELPER, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(link->isStarted());
    // Both are set before the wait for the link, so they must be accepted while the helper may
    // still be connecting.
    link->setFrozen(true);
    link->setFrozenPosition({300, 200});
    ASSERT_TRUE(fx::pumpUntil([&] { return link->isLinked(); }));
    // Copied now, because the link is gone when the process is looked for again.
    const int pid = link->processIdentifier();
    // Signal 0 sends nothing and only asks whether the process exists; 0 means that it does.
    EXPECT_EQ(::kill(pid, 0), 0);
    link.reset();  // what quitting the application does
    // An ended child that has not been waited for still counts as existing, so this passes once
    // the helper has both exited and been reaped.
    EXPECT_TRUE(fx::pumpUntil([&] { return ::kill(pid, 0) != 0; }));
}

}  // namespace
