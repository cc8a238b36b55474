// The 500px road as a user takes it: the whole application on a merged bracket, File > Share
// > 500px, signing in on the sheet and uploading, against the tests' service on 127.0.0.1.
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>

#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Share/FiveHundredPxSetup.h"
#include "VX500px/Controller/VX500pxWindowController.h"
#include "VX500px/View/VXLoginView.h"
#include "VX500px/View/VXShareView.h"
#include "support/TestData.h"

using namespace apptest;

namespace {

// Gives the real application a resource folder of links to the shipped files, with one file
// rewritten so that requests go to the test's service.
class FiveHundredPxInTheApplication : public RealApplication {
protected:
    void SetUp() override {
        RealApplication::SetUp();
        // The shipped resources, but the API base at the tests' service.
        const fs::path shipped = fs::path(VX_SOURCE_DIR) / "Resources";
        // Removes the entry itself and does not follow it. If it is a link to the shipped folder,
        // leaving it would put the new entries into the shipped resources.
        fs::remove(folders.resources());
        fs::create_directories(folders.resources());
        // The properties file is not linked, because writing through a link would change the
        // shipped one.
        for (const auto& e : fs::directory_iterator(shipped))
            if (e.path().filename() != "ExternalProperties.plist")
                fs::create_symlink(e.path(), folders.resources() / e.path().filename());
        ASSERT_TRUE(fivehundredtest::writeExternalProperties(shipped / "ExternalProperties.plist",
                                                             folders.resources() / "ExternalProperties.plist", service));
        fivehundredtest::giveKeysAndForgetSignIn(folders.configHome(), service);
    }
    // The API helper is reached by a static call, so it is cleared here to keep this test's
    // service out of the next test.
    void TearDown() override {
        RealApplication::TearDown();
        VXApiRequest::clearAPIHelper();
    }

    // File > Share's entry of that title, its submenu opened as the user opens it.
    static QAction* shareEntry(const QString& title) {
        QAction* share = actionOf(openedMenu(VXMenuTagFile), "tag", QString::number(VXMenuTagShare));
        if (!share || !share->menu()) return nullptr;
        // Emitted by hand since no menu is really opened. The actions are read afterwards, so
        // entries filled in on opening are found too.
        emit share->menu()->aboutToShow();
        for (QAction* a : share->menu()->actions())
            if (a->text() == title) return a;
        return nullptr;
    }

    fx::FakeService service;
};

TEST_F(FiveHundredPxInTheApplication, FileShareSignsInAndUploadsTheMergedDocumentAsOneJpegWithItsName) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    std::vector<std::string> brackets;
    // The comparison is case-sensitive. Directory order is unspecified, hence the sort before
    // opening.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".JPG") brackets.push_back(e.path().string());
    std::sort(brackets.begin(), brackets.end());
    // Starts before the editor opens, so the log searched at the end covers loading, signing in
    // and uploading.
    testing::internal::CaptureStderr();
    openEditor(brackets);
    auto doc = document();
    ASSERT_TRUE(doc && doc->imageProcessor());
    const ns::Size size = doc->imageProcessor()->imageSize();

    QAction* item = shareEntry("500px");
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    std::shared_ptr<VX500pxWindowController> sheet;
    // The sheet may appear some event loop turns after the trigger, so the condition asks again
    // for the current controller each time.
    const bool shown = pump([&] {
        sheet = VX500pxWindowController::current();
        return sheet && sheet->isSheetShown();
    });
    // Reading the log also ends the capture; FAIL then leaves the test, so the later read is not
    // reached.
    if (!shown) FAIL() << "no sheet; the log: " << testing::internal::GetCapturedStderr();
    EXPECT_EQ(sheet->window()->parentWidget(), window());
    auto* login = sheet->mainView()->findChild<VXLoginView*>();
    ASSERT_TRUE(login);
    QTest::keyClicks(login->emailTextField(), QString::fromStdString(service.email));
    QTest::keyClicks(login->passwdTextField(), QString::fromStdString(service.password));
    // The same button serves both steps: here it signs in, and once the share view has replaced
    // the login view it uploads.
    QTest::mouseClick(sheet->buttons()->applyButton(), Qt::LeftButton);
    VXShareView* share = nullptr;
    ASSERT_TRUE(pump([&] { return (share = sheet->mainView()->findChild<VXShareView*>()) != nullptr; }));
    const std::string name = share->nameTextField()->text().toStdString();
    // The offered name is the document's without its extension, as "Lake" from "Lake.jpg".
    EXPECT_EQ(name, fs::path(doc->displayName()).stem().string());
    EXPECT_FALSE(name.empty());
    QTest::mouseClick(sheet->buttons()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !sheet->isSheetShown(); }));
    const std::string log = testing::internal::GetCapturedStderr();

    // Fatal, because the record fetched next is dereferenced without a check.
    ASSERT_EQ(std::count_if(service.received.begin(), service.received.end(),
                            [](const fx::Received& r) { return r.path == "/v1/photos/upload"; }),
              1);
    const auto* upload = service.last("/v1/photos/upload");
    EXPECT_TRUE(upload->signatureValid);
    // rfind from position 0 matches at the start alone, so this is a prefix test. The closing "&"
    // makes a longer name fail.
    EXPECT_EQ(upload->query.rfind("name=" + QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString() + "&", 0), 0u)
        << upload->query;
    // One JPEG of the merged document's size.
    auto back = fivehundredtest::uploadedPhoto(*upload, folders.root() / "uploaded.jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), "public.jpeg");
    auto image = back->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(double(image->width), size.width);
    EXPECT_EQ(double(image->height), size.height);
    EXPECT_TRUE(alerts->shown.empty());
    // No key, password or token may appear in what the application wrote to stderr during the
    // whole run.
    for (const std::string& secret : {service.consumerKey, service.consumerSecret, service.password, service.accessToken,
                                      service.accessSecret, service.requestToken, service.requestSecret})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
