// The save panel's own dialog asks before a save replaces an existing item, on the name the save
// will write: the typed name with the panel's extension added.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/tests/support/OffscreenWidgets.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

QFileDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vxtest::ensureOffscreenWidgets(); }
    void SetUp() override {
        ns::setSavePanelPresenter(nullptr);  // the dialog itself, not a script
        previous = ns::setAlertPresenter(alerts);
    }
    void TearDown() override {
        if (QFileDialog* open = shownDialog()) open->reject();
        QCoreApplication::processEvents();
        ns::setAlertPresenter(previous);
    }

    // Shows a panel in the folder, types the name and presses Save.
    QFileDialog* typeAndSave(const std::shared_ptr<ns::SavePanel>& panel, const std::string& typed) {
        panel->directory = dir.path().string();
        panel->beginSheetModalForWindow(nullptr, [this](int r) { response = r; });
        QFileDialog* dialog = shownDialog();
        if (!dialog) return nullptr;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return nullptr;
        name->setText(QString::fromStdString(typed));
        static_cast<QDialog*>(dialog)->accept();  // what its Save button does
        QCoreApplication::processEvents();
        return dialog;
    }

    vxtest::TempDir dir;
    int answer = ns::AlertFirstButtonReturn;  // "No"
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts =
        std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert&) { return answer; });
    std::shared_ptr<ns::AlertPresenter> previous;
    std::optional<int> response;
};

// Most cameras write ".jpg" in lower case: the proposed name "IMG_0959" in the photos' folder is
// that photo once the extension is added.
TEST_F(SaveDialog, ANameTypedWithoutItsExtensionAsksBeforeReplacingAndNoKeepsTheFile) {
    const fs::path photo = dir.path() / "IMG_0959.jpg";
    write(photo, "the camera's photo");
    auto panel = ns::SavePanel::savePanel();
    panel->allowedFileTypes = {"jpg", "jpeg"};
    panel->sourcePaths = {photo.string()};
    QFileDialog* dialog = typeAndSave(panel, "IMG_0959");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(alerts->shown.size(), 1u) << "asked before the photo is replaced";
    EXPECT_NE(alerts->shown[0].messageText.find("\"IMG_0959.jpg\" already exists"), std::string::npos)
        << alerts->shown[0].messageText;
    EXPECT_NE(alerts->shown[0].informativeText.find("one of the photos this document was made from"), std::string::npos)
        << alerts->shown[0].informativeText;
    EXPECT_EQ(alerts->shown[0].buttons.front(), "No") << "keeping the file is the default";
    // No goes back to the panel: nothing chosen, nothing written.
    EXPECT_FALSE(response);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(read(photo), "the camera's photo");

    answer = ns::AlertSecondButtonReturn;  // "Replace"
    static_cast<QDialog*>(dialog)->accept();
    QCoreApplication::processEvents();
    ASSERT_EQ(response, ns::ModalResponseOK);
    EXPECT_EQ(panel->path(), photo.string());
}

TEST_F(SaveDialog, ADocumentPackageIsAnItemToReplaceTypedWithOrWithoutItsExtension) {
    const fs::path package = dir.path() / "Harbour.vxcor2";
    fs::create_directories(package);
    write(package / "Info.plist", "the other document");
    // The type is named in any case, as the typed extension may be.
    for (const auto& [typed, type] :
         {std::pair{"Harbour", "vxcor2"}, {"Harbour.vxcor2", "vxcor2"}, {"Harbour.vxcor2", "VXCOR2"}}) {
        alerts->shown.clear();
        response.reset();
        auto panel = ns::SavePanel::savePanel();
        panel->allowedFileTypes = {type};
        QFileDialog* dialog = typeAndSave(panel, typed);
        ASSERT_TRUE(dialog) << typed;
        ASSERT_EQ(alerts->shown.size(), 1u) << typed;
        EXPECT_NE(alerts->shown[0].messageText.find("\"Harbour.vxcor2\" already exists"), std::string::npos);
        EXPECT_EQ(alerts->shown[0].informativeText.find("photos"), std::string::npos) << "not a source photo";
        EXPECT_FALSE(response) << typed;
        EXPECT_EQ(read(package / "Info.plist"), "the other document");
        dialog->reject();
        QCoreApplication::processEvents();
        EXPECT_EQ(response, ns::ModalResponseCancel);
    }
}

TEST_F(SaveDialog, ANewNameIsNotAskedAboutAndGetsTheExtension) {
    write(dir.path() / "IMG_0959.JPG.txt", "another file");
    auto panel = ns::SavePanel::savePanel();
    panel->allowedFileTypes = {"jpg", "jpeg"};
    ASSERT_TRUE(typeAndSave(panel, "IMG_0960"));
    EXPECT_TRUE(alerts->shown.empty());
    ASSERT_EQ(response, ns::ModalResponseOK);
    EXPECT_EQ(panel->path(), (dir.path() / "IMG_0960.jpg").string());
}

}  // namespace
