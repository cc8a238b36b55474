// The generic effect view: its rows by effect, the hidden conditions, the tab and pop-up groups,
// the presets row, and an offscreen picture of a column.
#include "Toolbar/PanelFixture.h"

#include <QImage>
#include <QLabel>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPopupMenuGroupsViewController/VXEffectParametersPopupMenuGroupsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersPresetsViewController/VXEffectParametersPresetsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectParametersTabGroupsViewController/VXEffectParametersTabGroupsViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXEffectParametersPresetCellController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "VXSharedClasses/VXASuperMenu.h"
#include "support/HeardNotifications.h"

namespace {

using namespace paneltest;
using Kind = VXEffectItem::Kind;

// The rows exist as soon as the model is set, but the view is not loaded here. Tests that need
// widgets call view() themselves, which lets others check what happens before loading.
std::shared_ptr<VXEffectViewController> viewFor(Panel& panel, const std::shared_ptr<VXIPEffect>& effect) {
    auto model = std::make_shared<VXEffectViewModel>(panel.document);
    model->setEffect(effect);
    model->setLayer(panel.layer);
    auto view = std::make_shared<VXEffectViewController>();
    view->setViewModel(model);
    return view;
}

// The rows as text: a kind letter and, for titles and parameters, the name.
std::vector<std::string> rowsOf(const VXEffectViewController& view) {
    std::vector<std::string> out;
    // Each row becomes one entry, in the order of the column, so a whole layout can be compared at
    // once: a titled effect with one slider reads "T:Tone", "H", "A". A parameter without an
    // identifier reads "?".
    for (const auto& item : view.effectItems()) switch (item.kind) {
            case Kind::Separator: out.push_back("-"); break;
            case Kind::Header: out.push_back("H"); break;
            case Kind::Title: out.push_back("T:" + item.text); break;
            case Kind::TabGroups: out.push_back("tabs"); break;
            case Kind::PopupMenuGroups: out.push_back("popup"); break;
            case Kind::Presets: out.push_back("presets"); break;
            case Kind::Parameter: out.push_back(item.parameter->identifier().value_or("?")); break;
        }
    return out;
}

// Builds the value of an effect's "Parameters" entry, in which each given identifier is marked
// hidden. Parameters that are not listed keep their own settings and stay in the column.
ns::Dictionary hide(std::initializer_list<const char*> ids) {
    ns::Dictionary d;
    for (const char* id : ids) d[id] = ns::Dictionary{{"Hidden", true}};
    return d;
}

// Leaves A as the one visible slider of the test effect, so the cases that use it differ just in
// their separator, title and header.
const ns::Dictionary kOnlyA = hide({"Mode", "Amount", "Level", "Whites", "B", "C", "SelectedGroup"});

// One effect description with the rows it should give. A height of 0 means that the case does not
// check the height.
struct ItemsCase {
    const char* name;
    bool second;  // shown as the layer's second effect
    std::string identifier;  // empty: the test effect
    ns::Dictionary info;
    std::vector<std::string> rows;
    double height;
};

void PrintTo(const ItemsCase& c, std::ostream* os) { *os << c.name; }

class EffectItems : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(EffectItems, RowsFollowTheEffect) {
    const ItemsCase& k = GetParam();
    Panel panel;
    // The extra effect goes in first, which makes the effect under test the second of its layer.
    // That position is what brings the separator row, as the cases FirstOfItsLayer and LaterEffect
    // show with the same description.
    if (k.second) panel.addTestEffect({{"Name", "First"}});
    auto effect = k.identifier.empty() ? panel.addTestEffect(k.info) : panel.addEffect(k.identifier, k.info);
    ASSERT_TRUE(effect);
    auto view = viewFor(panel, effect);
    EXPECT_EQ(rowsOf(*view), k.rows);
    // Items and controllers run in parallel, one controller for each row. The lookups in the tests
    // below use the index of an item to fetch its controller and rely on this.
    EXPECT_EQ(view->controllers().size(), view->effectItems().size());
    if (k.height > 0) {
        EXPECT_EQ(view->preferredContentSize().height(), k.height);
    }
}

// Three parameters stay visible: lRed sits in the tab group, sRed in the pop-up group and sYellow
// in no group. The mixer case expects neither presets nor tabs, and lRed must not turn up as a
// loose row because its tab is missing.
const ns::Dictionary kBWInfo{
    {"Presets", ns::Array{ns::Dictionary{{"Name", "Red"}, {"Parameters", ns::Dictionary{{"lRed", ns::Dictionary{{"Value", 40.0}}}}}}}},
    {"TabGroups", ns::Array{ns::Dictionary{{"Name", "Lightness"}, {"Parameters", ns::Array{"lRed"}}}}},
    {"PopupMenuGroups", ns::Array{ns::Dictionary{{"Name", "Sat"}, {"Parameters", ns::Array{"sRed"}}}}},
    {"Parameters", hide({"sGreen", "sCyan", "sBlue", "sViolet", "lYellow", "lGreen", "lCyan", "lBlue", "lViolet"})},
};

// The heights are sums of row heights: 18 for a title, 1 for the header line, 20 for a slider, 9
// for a separator, 30 for presets. Tabs take 35 and a pop-up 30, each plus the sliders of the
// group on show. PresetsTabsAndPopup is thus 30 + 55 + 50 + 1 + 20 = 156. The header stands before
// the ungrouped parameters and is absent when there are none, so two grouped sliders give 40. A
// column without rows is still 1 high.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectItems,
    ::testing::Values(
        ItemsCase{"FirstOfItsLayer", false, "", {{"Name", "Tone"}, {"Parameters", kOnlyA}}, {"T:Tone", "H", "A"}, 18 + 1 + 20},
        ItemsCase{"LaterEffect", true, "", {{"Name", "Tone"}, {"Parameters", kOnlyA}}, {"-", "T:Tone", "H", "A"}, 9 + 18 + 1 + 20},
        ItemsCase{"SeparatableWithoutName", true, "", {{"Separatable", true}, {"Parameters", kOnlyA}}, {"-", "H", "A"}, 0},
        ItemsCase{"NeitherNameNorMark", true, "", {{"Parameters", kOnlyA}}, {"H", "A"}, 0},
        ItemsCase{"NamedGroups",
                  false,
                  "",
                  {{"Parameters", hide({"Mode", "Level", "Whites", "SelectedGroup"})},
                   {"Groups", ns::Array{ns::Dictionary{{"Name", "Pair"}, {"Parameters", ns::Array{"A", "B"}}},
                                        ns::Dictionary{{"Parameters", ns::Array{"C"}}}}}},
                  {"T:Pair", "A", "B", "-", "C", "H", "Amount"},
                  0},
        ItemsCase{"NoUngroupedNoHeader",
                  false,
                  "",
                  {{"Parameters", hide({"Mode", "Amount", "Level", "Whites", "B", "SelectedGroup"})},
                   {"Groups", ns::Array{ns::Dictionary{{"Parameters", ns::Array{"A", "C"}}}}}},
                  {"A", "C"},
                  40},
        ItemsCase{"MixerShowsNoPresetsNorTabs", false, "VEXABWChannelsEffect", kBWInfo, {"popup", "H", "sYellow"}, 0},
        ItemsCase{"PresetsTabsAndPopup",
                  false,
                  "",
                  {{"Parameters", hide({"Mode", "Amount", "Level", "Whites", "SelectedGroup"})},
                   {"Presets", ns::Array{ns::Dictionary{{"Name", "P"}}}},
                   {"TabGroups", ns::Array{ns::Dictionary{{"Name", "T"}, {"Parameters", ns::Array{"A"}}}}},
                   {"PopupMenuGroups", ns::Array{ns::Dictionary{{"Name", "G"}, {"Parameters", ns::Array{"B"}}}}}},
                  {"presets", "tabs", "popup", "H", "C"},
                  30 + (35 + 20) + (30 + 20) + 1 + 20},
        ItemsCase{"EmptyEffectIsOneHigh", false, "", {{"Parameters", hide({"Mode", "Amount", "Level", "Whites", "A", "B", "C", "SelectedGroup"})}}, {}, 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(EffectView, ClippingOverlayRowsOfTheThreeToneEffects) {
    struct Case {
        const char* identifier;
        std::vector<std::pair<const char*, char>> marks;  // 'w' white, 'b' black, '-' none
    };
    // The effect's identifier decides the marks, not the parameter's name: "Whites" carries the
    // white mark in the first effect and none in the test effect of the last case.
    const Case cases[] = {
        {"VEXABlackWhiteEffect", {{"Whites", 'w'}, {"Blacks", 'b'}}},
        {"VEXAHighlightsEffect", {{"Highlights", 'w'}, {"Shadows", 'b'}}},
        {"VEXAHighlightsEffectHDR", {{"Highlights", 'w'}, {"Shadows", 'b'}}},
        {"VEXAExposureEffect", {{"Exposure", '-'}}},
        {"", {{"Whites", '-'}, {"Amount", '-'}}},
    };
    for (const Case& k : cases) {
        // Each case has a panel of its own, so its effect is the first of a fresh layer.
        Panel panel;
        auto effect = *k.identifier ? panel.addEffect(k.identifier, {}) : panel.addTestEffect({});
        ASSERT_TRUE(effect) << k.identifier;
        auto view = viewFor(panel, effect);
        for (const auto& [id, mark] : k.marks) {
            std::shared_ptr<VXContinuousParamViewController> slider;
            // Titles and separators have no parameter, so the pointer is tested before the
            // identifier is read. The controller is then taken at the same index.
            for (std::size_t i = 0; i < view->effectItems().size(); ++i)
                if (view->effectItems()[i].parameter && view->effectItems()[i].parameter->identifier() == id)
                    slider = std::dynamic_pointer_cast<VXContinuousParamViewController>(view->controllers()[i]);
            ASSERT_TRUE(slider) << k.identifier << " " << id;
            EXPECT_EQ(slider->handleWhitePixels(), mark == 'w') << k.identifier << " " << id;
            EXPECT_EQ(slider->handleBlackPixels(), mark == 'b') << k.identifier << " " << id;
        }
    }
}

// A slider hidden while the discrete "Mode" reads its first entry.
const ns::Dictionary kConditioned{
    {"Parameters", ns::Dictionary{{"Mode", ns::Dictionary{{"DiscreteValues", ns::Array{"Off", "On"}}}},
                                  {"A", ns::Dictionary{{"hiddenCondition", "Mode.value == 0"}}},
                                  {"B", ns::Dictionary{{"hiddenCondition", "Mode.value > 5 AND NOT (A.value >= 50)"}}}}},
};

// Finds a slider by its parameter's identifier. The result is null when no row has that identifier
// or when the row found is not a slider.
std::shared_ptr<VXContinuousParamViewController> sliderRow(VXEffectViewController& view, const std::string& id) {
    for (std::size_t i = 0; i < view.effectItems().size(); ++i)
        if (view.effectItems()[i].parameter && view.effectItems()[i].parameter->identifier() == id)
            return std::dynamic_pointer_cast<VXContinuousParamViewController>(view.controllers()[i]);
    return nullptr;
}

TEST(EffectView, HiddenConditionsRunOnDiscreteChangesAndLayerSwitchesOnly) {
    Panel panel;
    auto effect = panel.addTestEffect(kConditioned);
    auto mode = parameterOf(effect, "Mode"), a = parameterOf(effect, "A"), amount = parameterOf(effect, "Amount");
    std::vector<bool> heardA;
    // The observer is registered before the view is made, so the evaluation that comes with the
    // view is heard as well. It listens to parameter A's own object, which keeps the notifications
    // for B out of the count.
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDisableNotificationName, static_cast<const VXIPParameter*>(a.get()), [&](const ns::Notification& n) {
            heardA.push_back(ns::find(n.userInfo, kVXParameterUserInfo)->boolValue());
        });
    apptest::Heard amountHeard(static_cast<const VXIPParameter*>(amount.get()), {VXEffectParamDisableNotificationName});
    auto view = viewFor(panel, effect);
    // The condition already holds: the slider is greyed as soon as its view exists.
    auto slider = sliderRow(*view, "A");
    ASSERT_TRUE(slider);
    // Making the rows does not load the slider's own view. The result of the condition must
    // survive until view() is called, and the slider then has to appear greyed.
    EXPECT_FALSE(slider->isViewLoaded());
    slider->view();
    EXPECT_TRUE(slider->sliderView()->isDisabled());
    // Making the column and loading the slider together give a single notification, not one each.
    EXPECT_EQ(heardA, std::vector<bool>{true});

    const std::size_t before = heardA.size();
    amount->setValue(30);  // continuous: nothing evaluated
    EXPECT_EQ(heardA.size(), before);
    // At 10, A's condition "Mode.value == 0" turns false, so A hears false and is usable again.
    mode->setValue(10);  // discrete: every condition again
    ASSERT_EQ(heardA.size(), before + 1);
    EXPECT_FALSE(heardA.back());
    EXPECT_FALSE(slider->sliderView()->isDisabled());
    // B now meets its condition: 10 > 5 holds, and A is at 0, so "A.value >= 50" is false and its
    // negation true. At the earlier Mode of 0 the first half had failed.
    EXPECT_TRUE(sliderRow(*view, "B")->isParameterDisabled());
    // The switch changes no parameter, yet the conditions are evaluated and announced again, so
    // the count rises even though the answer for A stays the same.
    panel.layer->setEnabled(false);  // the layer's switch: again
    EXPECT_EQ(heardA.size(), before + 2);
    // A parameter without a condition hears nothing.
    EXPECT_EQ(amountHeard[VXEffectParamDisableNotificationName], 0);
}

TEST(TabGroups, DefaultTabAfterEachRebuildAndSwitchingByName) {
    Panel panel;
    const ns::Dictionary info{
        {"Parameters", hide({"Mode", "Amount", "Level", "Whites", "SelectedGroup"})},
        {"TabGroups", ns::Array{ns::Dictionary{{"Name", "One"}, {"Parameters", ns::Array{"A"}}},
                                ns::Dictionary{{"Name", "Two"}, {"Parameters", ns::Array{"B", "C"}}, {"SelectedByDefault", true}}}}};
    auto effect = panel.addTestEffect(info);
    // The second effect has the same tab names, so just the effect a notification is posted for
    // can tell the two apart.
    auto other = panel.addTestEffect(info);
    // The first pass leaves the controller on the first tab. The second builds a new controller
    // for the same effect and expects the default tab again: the user's choice lives in the
    // controller, not in the effect.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        auto tabs = std::make_shared<VXEffectParametersTabGroupsViewController>();
        tabs->setGroups(effect->tabGroups());
        tabs->setEffect(effect);
        tabs->view();
        EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 1);
        EXPECT_EQ(tabs->segmentedControl()->segmentTitles(), (QStringList{"One", "Two"}));
        ASSERT_EQ(tabs->controllersModel().size(), 2u);
        // The height follows the tab on show: 35 for the strip and 20 for each slider, so 75 for
        // the two sliders of "Two" and 55 for the one of "One".
        EXPECT_EQ(tabs->preferredContentSize().height(), 35 + 2 * 20);
        if (rebuild == 1) break;
        // The user's tab: new controls, the new height.
        tabs->segmentedControl()->setSelectedSegment(0);
        // Setting the segment and then calling the handler stands for the user's click. The
        // handler is what replaces the controls.
        tabs->onChangeSelectedSegment(*tabs->segmentedControl());
        ASSERT_EQ(tabs->controllersModel().size(), 1u);
        EXPECT_EQ(tabs->controllersModel()[0]->parameter(), parameterOf(effect, "A"));
        EXPECT_EQ(tabs->preferredContentSize().height(), 35 + 20);
        // By name: only for its own effect; an unknown name shows the first tab.
        ns::NotificationCenter::defaultCenter().post(kVXChangeEffectTabGroup, static_cast<const VXIPEffect*>(other.get()),
                                                     {{"tabName", "Two"}});
        EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 0);
        ns::NotificationCenter::defaultCenter().post(kVXChangeEffectTabGroup, static_cast<const VXIPEffect*>(effect.get()),
                                                     {{"tabName", "Two"}});
        EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 1);
        // The post before this one left "Two" selected, which makes the fall back to the first tab
        // a visible change instead of the state already there.
        ns::NotificationCenter::defaultCenter().post(kVXChangeEffectTabGroup, static_cast<const VXIPEffect*>(effect.get()),
                                                     {{"tabName", "Nine"}});
        EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 0);
    }
}

// Counts what the pop-up tells its delegate.
struct CountingDelegate : VXEffectParametersPopupMenuGroupsViewControllerDelegate {
    // The index is what the pop-up reads back as its current group, and the list keeps each
    // selection it reported, in order.
    uint64_t index = 0;
    std::vector<uint64_t> told;
    void popupMenuGroupsViewControllerDidSelectGroup(VXEffectParametersPopupMenuGroupsViewController&, uint64_t i) override {
        told.push_back(i);
        // The pop-up asks its delegate which group is current, so the delegate has to store the
        // choice for the pop-up to show it.
        index = i;
    }
    uint64_t popupMenuGroupsViewControllerSelectedTabIndex(VXEffectParametersPopupMenuGroupsViewController&) override { return index; }
};

TEST(PopupGroups, ChoiceLivesInSelectedGroupWithoutAHistoryStep) {
    Panel panel;
    auto effect = panel.addTestEffect(
        {{"Name", "Grouped"},
         {"Parameters", hide({"Mode", "Amount", "Level", "Whites", "SelectedGroup"})},
         {"GroupsPopupMenuName", "Channel"},
         {"PopupMenuGroups", ns::Array{ns::Dictionary{{"Name", "First"}, {"Parameters", ns::Array{"A"}}},
                                       ns::Dictionary{{"Name", "Second"}, {"Parameters", ns::Array{"B", "C"}}}}}});
    // Here the whole effect view is built, because it is the owner that carries the pop-up's
    // choice to the parameter. The controller made alone further down has no such owner.
    auto view = viewFor(panel, effect);
    std::shared_ptr<VXEffectParametersPopupMenuGroupsViewController> popup;
    for (const auto& c : view->controllers())
        if (auto p = std::dynamic_pointer_cast<VXEffectParametersPopupMenuGroupsViewController>(c)) popup = p;
    ASSERT_TRUE(popup);
    popup->view();
    EXPECT_EQ(popup->menuLabel()->text(), "Channel:");
    EXPECT_EQ(popup->groupSelectionButton()->text(), "First");
    EXPECT_EQ(popup->preferredContentSize().height(), 30 + 20);
    const auto& items = popup->groupSelectionMenu()->items();
    ASSERT_EQ(items.size(), 2u);
    // The step count is taken after loading, so the comparison covers just the choice itself.
    const auto steps = panel.steps();
    popup->groupSelected(*items[1]);
    // The group is stored as its zero-based position in a parameter of the effect, so the second
    // group reads 1. It can then be restored with the other parameters, although choosing it
    // records no step.
    EXPECT_DOUBLE_EQ(parameterOf(effect, "SelectedGroup")->value(), 1);
    EXPECT_EQ(panel.steps(), steps);
    EXPECT_EQ(popup->groupSelectionButton()->text(), "Second");
    EXPECT_EQ(popup->outlineView()->numberOfRows(), 2u);
    // The rows are exchanged along with the title: two sliders below the 30 high button row make
    // 70, where the first group made 50.
    EXPECT_EQ(popup->preferredContentSize().height(), 30 + 2 * 20);
    EXPECT_EQ(items[1]->state(), 1);
    EXPECT_EQ(items[0]->state(), 0);
    // A reset returns the choice to the first group.
    effect->resetParams();
    // The reset goes through the effect and not through the pop-up, so the title can return to
    // "First" just because the view follows changes of the parameter.
    EXPECT_DOUBLE_EQ(parameterOf(effect, "SelectedGroup")->value(), 0);
    EXPECT_EQ(popup->groupSelectionButton()->text(), "First");

    // The chosen group again: the delegate hears nothing, the marks and title are renewed.
    auto delegate = std::make_shared<CountingDelegate>();
    // This controller is made without the effect view, so the test's own delegate answers for the
    // current group.
    auto alone = std::make_shared<VXEffectParametersPopupMenuGroupsViewController>();
    alone->setGroups(effect->popupMenuGroups());
    alone->setEffect(effect);
    alone->delegate = delegate;
    alone->view();
    // The index changes after the view was built, so the view was made for the first group.
    // Choosing the second item now matches what the delegate already answers: nothing is reported,
    // but the title and the marks still have to catch up.
    delegate->index = 1;
    alone->groupSelected(*alone->groupSelectionMenu()->items()[1]);
    EXPECT_TRUE(delegate->told.empty());
    EXPECT_EQ(alone->groupSelectionButton()->text(), "Second");
    EXPECT_EQ(alone->groupSelectionMenu()->items()[1]->state(), 1);
    // Without a delegate the index reads 0.
    alone->delegate.reset();
    // The delegate's index was 1, so reading 0 shows that the answer is a fallback and not a
    // remembered value.
    EXPECT_EQ(alone->selectedGroupIndex(), 0u);
}

std::shared_ptr<VXEffectParametersPresetsViewController> presetsRow(Panel& panel, const std::shared_ptr<VXIPEffect>& effect) {
    auto row = std::make_shared<VXEffectParametersPresetsViewController>();
    row->setEffect(effect);
    // The row is given a size and shown, and events are processed, because cellsOf reads the
    // visible items, which exist after layout. Its width must leave room for the seven swatches of
    // the largest test.
    row->view()->resize(240, 30);
    row->view()->show();
    QApplication::processEvents();
    (void)panel;
    return row;
}

std::vector<VXEffectParametersPresetCellController*> cellsOf(VXEffectParametersPresetsViewController& row) {
    std::vector<VXEffectParametersPresetCellController*> out;
    // The cast is unchecked, so the collection view may hold nothing but preset cells. The tests
    // also take the order of the visible items as the order of the presets.
    for (const auto& w : row.collectionView()->visibleItems()) out.push_back(static_cast<VXEffectParametersPresetCellController*>(w.data()));
    return out;
}

ns::Array presetsList(int n) {
    ns::Array list;
    for (int i = 0; i < n; ++i) {
        ns::Dictionary value, values, preset;
        // Preset i sets A to 10 * (i + 1), a different value for each: P0 gives 10 and P2 gives
        // 30. The value of A therefore tells which preset was applied.
        value["Value"] = 10.0 * (i + 1);
        values["A"] = value;
        preset["Name"] = "P" + std::to_string(i);
        preset["Parameters"] = values;
        list.emplace_back(std::move(preset));
    }
    return list;
}

TEST(Presets, SwatchesApplyTheirPresetOnceAndKeepTheMarkUntilAnotherChange) {
    Panel panel;
    // Seven presets are one more than the colour table has entries, so the last swatch tests what
    // happens past its end.
    auto effect = panel.addTestEffect({{"Name", "Looks"}, {"Presets", presetsList(7)}});
    auto row = presetsRow(panel, effect);
    auto cells = cellsOf(*row);
    ASSERT_EQ(cells.size(), 7u);
    const QColor table[] = {{255, 255, 255}, {200, 123, 122}, {188, 141, 86}, {189, 177, 91}, {130, 167, 110}, {135, 170, 196}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(cells[i]->bgView()->backgroundColor(), table[i]) << i;
    // The seventh takes a colour of the table again, never one read past it.
    EXPECT_EQ(cells[6]->bgView()->backgroundColor(), table[0]);
    // The mark is a position and not a comparison of values: the first swatch is marked from the
    // start although A is 0 and its preset would set 10.
    EXPECT_EQ(row->currentIndex(), 0u);
    EXPECT_TRUE(cells[0]->selectedView()->isVisible());

    // A would become 10 if the marked swatch applied its preset, so the unchanged 0 below proves
    // that the press is ignored.
    cells[0]->selectedAction();  // the marked swatch: nothing applied
    EXPECT_EQ(panel.steps(), 0u);
    EXPECT_DOUBLE_EQ(parameterOf(effect, "A")->value(), 0);
    cells[2]->selectedAction();
    ns::RunLoop::main().runUntilIdle();
    // Applying a preset is one step in the history, so a single undo can take it back.
    EXPECT_EQ(panel.steps(), 1u);
    EXPECT_EQ(panel.processor->history->historyDictsArray()[0].at("actionName").stringValue(), "Preset Layer: Activated");
    // The third preset sets 10 * (2 + 1) = 30.
    EXPECT_DOUBLE_EQ(parameterOf(effect, "A")->value(), 30);
    EXPECT_EQ(row->currentIndex(), 2u);
    EXPECT_TRUE(cells[2]->selectedView()->isVisible());
    EXPECT_FALSE(cells[0]->selectedView()->isVisible());
    // Any other change clears the mark; a reset marks the first swatch.
    parameterOf(effect, "B")->setValue(5);
    EXPECT_EQ(row->currentIndex(), VXEffectParametersPresetsViewController::kNotFound);
    for (auto* cell : cells) EXPECT_FALSE(cell->selectedView()->isVisible());
    effect->resetParams();
    EXPECT_EQ(row->currentIndex(), 0u);
    EXPECT_TRUE(cells[0]->selectedView()->isVisible());
}

TEST(Presets, AnEmptyListIsAThirtyHighRowNeverReloaded) {
    Panel panel;
    // The "Presets" entry is present but empty. Its presence is enough for a row, where an effect
    // without the entry gets none.
    auto effect = panel.addTestEffect({{"Presets", ns::Array{}}});
    auto view = viewFor(panel, effect);
    ASSERT_FALSE(view->effectItems().empty());
    EXPECT_EQ(view->effectItems().front().kind, Kind::Presets);
    auto row = std::dynamic_pointer_cast<VXEffectParametersPresetsViewController>(view->controllers().front());
    ASSERT_TRUE(row);
    row->view();
    // The width of 0 leaves the row's width to the column, and the height is the same 30 as that
    // of a row with swatches.
    EXPECT_EQ(row->preferredContentSize(), QSizeF(0, 30));
    // Loading the view with an empty list must not reload the collection view even once.
    EXPECT_EQ(row->reloadCount(), 0);
    EXPECT_TRUE(row->collectionView()->visibleItems().empty());
}

// The pixel under a widget's point, in the grab of the whole column.
QColor pixelAt(const QImage& grab, QWidget* column, QWidget* widget, QPoint at) {
    // The point is translated from the widget to the column, so the widget must lie inside the
    // column. The result is used directly as an image position, which holds at a device pixel
    // ratio of 1.
    return grab.pixelColor(widget->mapTo(column, at));
}

TEST(EffectView, OffscreenGrabShowsTheGreyedSliderAndTheSwatchMark) {
    Panel panel;
    // The shared description is copied, since it is constant, and gets a title and three presets.
    // That places a title row at index 0 and the presets at index 1, the index used below.
    ns::Dictionary info = kConditioned;
    info["Name"] = "Looks";
    info["Presets"] = presetsList(3);
    auto effect = panel.addTestEffect(info);
    auto view = viewFor(panel, effect);
    QWidget* column = view->view();
    // A fixed dark background keeps the lightness checks independent of the system's theme.
    column->setStyleSheet("background: rgb(38, 38, 38);");
    column->setAutoFillBackground(true);
    // Just the width is set; the height stays the one the rows gave the column.
    column->resize(240, column->height());
    column->show();
    QApplication::processEvents();
    auto presets = std::dynamic_pointer_cast<VXEffectParametersPresetsViewController>(view->controllers()[1]);
    ASSERT_TRUE(presets);
    // Mode is at 0, so A's condition holds and its slider is greyed. C has no condition and serves
    // as the live one for comparison.
    auto greyed = sliderRow(*view, "A"), live = sliderRow(*view, "C");
    ASSERT_TRUE(greyed->sliderView()->isDisabled());
    ASSERT_FALSE(live->sliderView()->isDisabled());
    const auto knob = [](VXContinuousParamViewController& c) {
        VXSSliderTrack* track = c.sliderView()->track();
        // The centre is worked out from the track's current value and is in the track's own
        // coordinates, so the track is returned with it for the later translation.
        return std::pair<QWidget*, QPoint>(track, track->knobCentreForPosition(track->value()).toPoint());
    };
    const auto swatches = cellsOf(*presets);
    ASSERT_EQ(swatches.size(), 3u);
    // The grab paints the column and its children into an image, so no window has to be read back
    // from a screen. Events were processed before it, so the rows are in their final places.
    const QImage grab = column->grab().toImage();
    // The live knob is bright, the greyed one dim.
    const auto [liveTrack, livePoint] = knob(*live);
    const auto [greyTrack, greyPoint] = knob(*greyed);
    // The wide gap between the limits, above 200 for the live knob and below 110 for the greyed
    // one, leaves room for small differences in drawing while still telling the two apart.
    EXPECT_GT(pixelAt(grab, column, liveTrack, livePoint).lightness(), 200);
    EXPECT_LT(pixelAt(grab, column, greyTrack, greyPoint).lightness(), 110);
    // The first swatch wears the mark's ring; the second shows its colour with no ring.
    VXSView* markRing = swatches[0]->selectedView();
    // One pixel in from the left edge at half height falls on the ring and not on the swatch
    // inside it. The same point on the second swatch must show another colour.
    EXPECT_EQ(pixelAt(grab, column, markRing, {1, markRing->height() / 2}), QColor(253, 184, 65));
    VXSView* plain = swatches[1]->selectedView();
    EXPECT_NE(pixelAt(grab, column, plain, {1, plain->height() / 2}), QColor(253, 184, 65));
    // The second swatch shows the second entry of the colour table checked in the presets test,
    // here as it is really painted and not as the property reads.
    EXPECT_EQ(pixelAt(grab, column, swatches[1]->bgView(), swatches[1]->bgView()->rect().center()), QColor(200, 123, 122));
}

}  // namespace
