#include <QTest>

#include <gtest/gtest.h>

#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSearchField.h"
#include "Classes/Common/Views/VXSearchFieldController.h"

namespace {

class SearchField : public ::testing::Test {
protected:
    void SetUp() override {
        VXSearchField::setTranslator([](const QString& key) { return key == "Search" ? QString("Suchen") : key; });
    }
    void TearDown() override { VXSearchField::setTranslator(nullptr); }
};

struct Listener : VXObject, VXSearchFieldControllerDelegate {
    int changes = 0;
    std::vector<std::string> commands;
    bool handles = true;
    void searchFieldTextDidChange(VXSearchField*) override { ++changes; }
    std::optional<bool> searchFieldDoCommandBySelector(VXSearchField*, const std::string& command) override {
        commands.push_back(command);
        return handles;
    }
};
struct Bystander : VXObject {};

TEST_F(SearchField, PlaceholdersKeepTheirKeyAndAreTranslated) {
    VXSearchField field;
    EXPECT_TRUE(field.localizePlaceholder());
    field.setPlaceholderString(QString("Search"));
    EXPECT_EQ(field.placeholderText(), "Suchen");
    EXPECT_EQ(field.nonLocalizedPlaceholder(), "Search");
    field.setPlaceholderString(std::nullopt);  // keeps the previous one
    EXPECT_EQ(field.nonLocalizedPlaceholder(), "Search");
    EXPECT_EQ(field.placeholderText(), "Suchen");
    field.setPlaceholderString(QString(""));  // an empty one replaces it
    EXPECT_EQ(field.nonLocalizedPlaceholder(), "");
    field.setLocalizePlaceholder(false);
    field.setPlaceholderString(QString("Search"));
    EXPECT_EQ(field.placeholderText(), "Search");

    field.setLocalizePlaceholder(true);
    const VXAttributedString styled{"Search", QFont("DejaVu Sans", 10), QColor(Qt::gray)};
    field.setPlaceholderAttributedString(styled);
    ASSERT_TRUE(field.shownAttributedPlaceholder());
    EXPECT_EQ(field.shownAttributedPlaceholder()->text, "Suchen");
    EXPECT_EQ(field.shownAttributedPlaceholder()->color, QColor(Qt::gray));
    field.setPlaceholderAttributedString(VXAttributedString{"", QFont(), QColor()});
    EXPECT_EQ(field.nonLocalizedAttributedPlaceholder()->text, "Search");
    EXPECT_EQ(field.placeholderText(), "Suchen");
    EXPECT_TRUE(field.drawsBackground());
}

TEST_F(SearchField, ControllerForwardsChangesAndCommands) {
    auto listener = std::make_shared<Listener>();
    VXSearchFieldController controller(listener);
    controller.view()->show();
    VXSearchField* field = controller.searchField();
    VXButton* clear = controller.clearSearchFieldButton();
    ASSERT_TRUE(field && clear);
    EXPECT_TRUE(clear->isHidden());

    // Clearing an empty field still tells the delegate once.
    clear->click();
    EXPECT_EQ(listener->changes, 1);

    QTest::keyClicks(field, "sky");
    EXPECT_EQ(listener->changes, 4);
    EXPECT_FALSE(clear->isHidden());
    clear->click();
    EXPECT_EQ(listener->changes, 5);  // one for the clearing, none for the program's own change
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(clear->isHidden());

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(listener->commands, std::vector<std::string>{"cancelOperation:"});
    listener->handles = false;
    EXPECT_FALSE(controller.controlTextViewDoCommandBySelector(field, "insertNewline:"));
}

TEST_F(SearchField, ADelegateWithoutTheInterfaceHearsNothing) {
    auto bystander = std::make_shared<Bystander>();
    VXSearchFieldController controller(bystander);
    controller.view()->show();
    QTest::keyClicks(controller.searchField(), "a");
    EXPECT_FALSE(controller.clearSearchFieldButton()->isHidden());  // the button still follows the text
    EXPECT_FALSE(controller.controlTextViewDoCommandBySelector(controller.searchField(), "cancelOperation:"));
    VXSearchFieldController none;
    none.clearSearchFieldButtonClicked();
    EXPECT_TRUE(none.clearSearchFieldButton()->isHidden());
}

}  // namespace
