#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "Document/DocumentFakes.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/tests/support/ScopedUserFolders.h"

// What a document test shows its document with, made in this order before the fixture's own
// objects: the user's folders, the main queue's clock in the test's hand (starting at
// `clockStart`), the bound fakes, the document controller, the alerts and a plain window.
class DocumentAppFixture : public ::testing::Test {
protected:
    explicit DocumentAppFixture(double clockStart = 100.0) : clock(std::make_shared<ns::ManualClock>(clockStart)) {}

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<ns::ManualClock> clock;
    ns::ScopedClock scopedClock{clock};
    BoundFakes fakes;
    std::shared_ptr<RecordingDocumentController> controller = std::make_shared<RecordingDocumentController>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::WindowController> windowController = std::make_shared<PlainWindowController>();
};
