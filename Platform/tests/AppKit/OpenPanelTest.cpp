// The open panel's own dialog chooses a document package as the file it is to the user, where the
// toolkit's dialog would go into the folder.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/tests/support/OffscreenWidgets.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

class OpenDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vxtest::ensureOffscreenWidgets(); }
    void SetUp() override {
        fs::create_directories(package / "History");
        std::ofstream(package / "Info.plist") << "a document";
        fs::create_directories(dir.path() / "Holiday");
        std::ofstream(dir.path() / "IMG_0959.jpg") << "a photo";
        panel.allowedFileTypes = {"vxcor2", "jpg"};
        panel.allowsMultipleSelection = true;
        panel.directory = dir.path().string();
    }

    // Types a name into the dialog and presses Open; the dialog's folder afterwards.
    std::string typeAndOpen(QFileDialog& dialog, const std::string& typed) {
        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        EXPECT_TRUE(name);
        if (!name) return {};
        name->setText(QString::fromStdString(typed));
        static_cast<QDialog&>(dialog).accept();  // what its Open button does
        QCoreApplication::processEvents();
        return dialog.directory().absolutePath().toStdString();
    }

    vxtest::TempDir dir;
    fs::path package = dir.path() / "Harbour.vxcor2";
    ns::OpenPanel panel;
    std::vector<std::string> chosen;
};

TEST_F(OpenDialog, OpenOnADocumentPackageChoosesItInsteadOfGoingIntoIt) {
    for (const std::string typed : {"Harbour.vxcor2", "\"Harbour.vxcor2\" \"IMG_0959.jpg\""}) {
        chosen.clear();
        auto dialog = ns::makeOpenDialog(panel, chosen);
        typeAndOpen(*dialog, typed);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << typed;
        ASSERT_FALSE(chosen.empty()) << typed;
        EXPECT_EQ(fs::path(chosen.front()), package) << typed;
        if (typed.find("IMG_0959") != std::string::npos) {
            ASSERT_EQ(chosen.size(), 2u);
            EXPECT_EQ(fs::path(chosen[1]), dir.path() / "IMG_0959.jpg");
        }
    }
}

TEST_F(OpenDialog, ADoubleClickedPackageIsChosenAndAPlainFolderIsEntered) {
    auto dialog = ns::makeOpenDialog(panel, chosen);
    dialog->show();
    // A plain folder is still a place to look in.
    EXPECT_EQ(fs::path(typeAndOpen(*dialog, "Holiday")), dir.path() / "Holiday");
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(dialog->isVisible());
    // What the list's double-click reports when it goes into a folder.
    emit dialog->directoryEntered(QString::fromStdString(package.string()));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(fs::path(chosen.front()), package);
}

// Where packages are not among the allowed types, a folder with a package's name is a folder.
TEST_F(OpenDialog, APackageOfAnotherTypeIsAFolder) {
    panel.allowedFileTypes = {"jpg"};
    auto dialog = ns::makeOpenDialog(panel, chosen);
    EXPECT_EQ(fs::path(typeAndOpen(*dialog, "Harbour.vxcor2")), package);
    EXPECT_TRUE(chosen.empty());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

}  // namespace
