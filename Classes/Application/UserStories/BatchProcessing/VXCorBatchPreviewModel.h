#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"

// The batch input of this product: after every add pass it splits the accepted files into
// exposure brackets (consecutive frames of one series), and carries out the user's regrouping.
// Bracket membership comes only from the relations two files answer about each other.
class VXCorBatchPreviewModel : public VXBatchPreviewModel {
public:
    VXCorBatchPreviewModel() = default;

    std::vector<Bracket> brackets() const override;

    void parseBracketsWithCompletion(Completion completion) override;
    // The brackets of files sorted by extension and time; nothing when the pass was cancelled.
    virtual std::optional<std::vector<Bracket>> parseBracketsWithURLs(const URLList& urls);
    // Whether the exposure biases of the files all differ.
    static bool isEVsCorrect(const URLList& urls);
    // Whether every file forms a bracket with the one before it.
    static bool isBracketURLs(const URLList& urls);

    void moveURL(const ns::URL& url, size_t toBracket) override;
    void createBracketAbove(size_t index, const ns::URL& url) override;
    void createBracketBelow(size_t index, const ns::URL& url) override;
    void createBracketAtIndex(size_t index, const ns::URL& url);
    void removeEmptyBrackets();
    void removeURLFromBrackets(const ns::URL& url);
    void removeURLsFromBrackets(const URLList& urls) override;

protected:
    void clearBracketsLocked() override { mutableBrackets_.clear(); }

private:
    std::vector<Bracket> mutableBrackets_;
};
