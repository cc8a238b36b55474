#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewModel.h"
#include "Classes/tests/BatchProcessing/BatchTestSupport.h"
#include "Classes/tests/Common/TestBundle.h"
#include "Platform/AppKit/Qt/Alert.h"

namespace {

using batchtest::RecordingDelegate;
using batchtest::Shot;
using Brackets = std::vector<std::vector<std::string>>;

class BracketGrouping : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        alerts_ = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
        ns::setAlertPresenter(alerts_);
        model_ = std::make_shared<VXCorBatchPreviewModel>();
        delegate_ = std::make_shared<RecordingDelegate>();
        model_->setDelegate(delegate_);
    }
    void TearDown() override {
        ns::setAlertPresenter(nullptr);
        model_.reset();
        ns::RunLoop::main().runUntilIdle();
    }

    ns::URL shot(const std::string& name, Shot s, size_t side = 64) {
        const ns::URL url = batchtest::savedShot(dir_, name, s, side, side);
        names_[url.path()] = name;
        return url;
    }
    void add(const std::vector<ns::URL>& urls) {
        const int before = delegate_->groupings;
        model_->addURLs(urls, false);
        ASSERT_TRUE(batchtest::waitForGroupings(*model_, *delegate_, before + 1));
    }
    Brackets brackets() {
        Brackets out;
        for (const auto& b : model_->brackets()) {
            out.emplace_back();
            for (const ns::URL& u : b) out.back().push_back(names_[u.path()]);
        }
        return out;
    }
    static std::string at(int second) { return "2024:03:01 10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second); }

    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts_;
    std::shared_ptr<VXCorBatchPreviewModel> model_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::map<std::string, std::string> names_;
};

TEST_F(BracketGrouping, SeriesSplitWhereAnExposureRepeatsOrTheRelationEnds) {
    // Added out of order: the pass sorts by extension and capture time first.
    std::vector<ns::URL> files{
        shot("G.jpg", {1, 0, 100, "2024:03:01 11:00:00"}),
        shot("C.jpg", {4, 2, 100, at(2)}),
        shot("A.jpg", {0.25, -2, 100, at(0)}),
        shot("E.jpg", {1, 0, 100, at(4)}),
        shot("B.jpg", {1, 0, 100, at(1)}),
        shot("D.jpg", {0.25, -2, 100, at(3)}),
        shot("F.jpg", {4, 2, 100, at(5)}),
    };
    add(files);
    EXPECT_EQ(brackets(), (Brackets{{"A.jpg", "B.jpg", "C.jpg"}, {"D.jpg", "E.jpg", "F.jpg"}, {"G.jpg"}}));
    EXPECT_TRUE(VXCorBatchPreviewModel::isEVsCorrect(model_->brackets()[0]));
    EXPECT_TRUE(VXCorBatchPreviewModel::isBracketURLs(model_->brackets()[1]));
    EXPECT_FALSE(VXCorBatchPreviewModel::isBracketURLs({files[5], files[0]}));  // D then G
}

TEST_F(BracketGrouping, EqualNeighboursExtensionsAndManualBrackets) {
    add({
        // Two neighbours of one exposure: each starts a bracket.
        shot("same1.tif", {1, 0, 100, at(0)}),
        shot("same2.tif", {1, 0, 100, at(1)}),
        // One series across two extensions: never one bracket.
        shot("p1.png", {0.25, -2, 100, at(2)}),
        shot("p2.png", {1, 0, 100, at(3)}),
        shot("j3.jpg", {4, 2, 100, at(4)}),
        // Bias 0 throughout: compared by exposure value and ISO. m3 has m1's exposure value
        // at another ISO and joins; m4 repeats m2 and starts the next bracket.
        shot("m1.jpg", {0.25, 0, 100, "2024:03:01 10:05:00"}),
        shot("m2.jpg", {1, 0, 100, "2024:03:01 10:05:01"}),
        shot("m3.jpg", {0.25, 0, 400, "2024:03:01 10:05:02"}),
        shot("m4.jpg", {1, 0, 100, "2024:03:01 10:05:03"}),
    });
    EXPECT_EQ(brackets(), (Brackets{{"j3.jpg"}, {"m1.jpg", "m2.jpg", "m3.jpg"}, {"m4.jpg"}, {"p1.png", "p2.png"},
                                    {"same1.tif"}, {"same2.tif"}}));
    EXPECT_FALSE(VXCorBatchPreviewModel::isEVsCorrect(model_->brackets()[1]));
}

TEST_F(BracketGrouping, UserMovesNewBracketsAndRemovals) {
    const ns::URL a = shot("a.jpg", {0.25, -2, 100, at(0)}), b = shot("b.jpg", {1, 0, 100, at(1)});
    const ns::URL c = shot("c.jpg", {4, 2, 100, "2024:03:01 12:00:00"});
    const ns::URL big = shot("big.jpg", {8, 3, 100, "2024:03:01 13:00:00"}, 80);
    add({a, b, c, big});
    ASSERT_EQ(brackets(), (Brackets{{"a.jpg", "b.jpg"}, {"c.jpg"}, {"big.jpg"}}));

    // Into its own bracket, or to no bracket: nothing happens and nothing is sent.
    int changes = delegate_->changes;
    model_->moveURL(a, 0);
    model_->moveURL(a, 7);
    EXPECT_EQ(delegate_->changes, changes);

    // Another size: the merge check refuses with its alert, the brackets stay, the change is told.
    model_->moveURL(big, 0);
    EXPECT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(brackets(), (Brackets{{"a.jpg", "b.jpg"}, {"c.jpg"}, {"big.jpg"}}));
    EXPECT_EQ(delegate_->changes, ++changes);

    // The only file of a bracket moved away takes the bracket with it; the bracket it joins is
    // ordered by exposure bias.
    model_->moveURL(c, 0);
    EXPECT_EQ(brackets(), (Brackets{{"a.jpg", "b.jpg", "c.jpg"}, {"big.jpg"}}));
    EXPECT_EQ(delegate_->changes, ++changes);

    model_->createBracketBelow(1, b);
    EXPECT_EQ(brackets(), (Brackets{{"a.jpg", "c.jpg"}, {"big.jpg"}, {"b.jpg"}}));
    model_->createBracketAbove(0, c);
    EXPECT_EQ(brackets(), (Brackets{{"c.jpg"}, {"a.jpg"}, {"big.jpg"}, {"b.jpg"}}));
    model_->createBracketAbove(4, a);  // out of range: ignored
    EXPECT_EQ(delegate_->changes, changes + 2);

    model_->removeURLs({big, b});
    EXPECT_EQ(brackets(), (Brackets{{"c.jpg"}, {"a.jpg"}}));
    EXPECT_EQ(model_->URLs().size(), 2u);
}

// A grouping pass that is cancelled while it walks.
class CancelledWhileGrouping : public VXCorBatchPreviewModel {
public:
    std::optional<std::vector<Bracket>> parseBracketsWithURLs(const URLList& urls) override {
        setCancelParsing(true);
        return VXCorBatchPreviewModel::parseBracketsWithURLs(urls);
    }
};

TEST_F(BracketGrouping, ACancelClearsTheModelAndCallsNoCompletion) {
    auto model = std::make_shared<CancelledWhileGrouping>();
    model->setDelegate(delegate_);
    model->addURLs({shot("a.jpg", {0.25, -2, 100, at(0)}), shot("b.jpg", {1, 0, 100, at(1)})}, false);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate_->loads == 1 && !model->parsingBrackets(); }));
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(model->URLs().empty());
    EXPECT_TRUE(model->brackets().empty());
    EXPECT_EQ(delegate_->groupings, 0);

    // The walk itself answers nothing once the flag is up; no files, no brackets; one, one.
    model_->setCancelParsing(true);
    EXPECT_FALSE(model_->parseBracketsWithURLs({shot("x.jpg", {}), shot("y.jpg", {2, 1})}));
    model_->setCancelParsing(false);
    EXPECT_EQ(model_->parseBracketsWithURLs({})->size(), 0u);
    EXPECT_EQ(model_->parseBracketsWithURLs({shot("z.jpg", {})})->size(), 1u);
}

}  // namespace
