#pragma once

#include <cstdint>
#include <vector>

#include <vexa/utils/FLZ/FLZFormat.h>
#include <vexa/utils/Stream/FStream.h>

// A range of literal indices that share one literal width: literals from `start` (an ordinal
// among the literals) up to the next range's start lie in [smallest, largest].
struct RNode {
    int32_t start = 0;
    int32_t smallest = 0;
    int32_t largest = 0;
    int32_t next = -1;

    // Splits a sequence of literal indices into ranges, merging neighbours while one wider
    // range costs fewer bits than two. Returns the ranges in order.
    static std::vector<RNode> ProcessRNodes(const uint8_t* indices, int count);
};

// Compresses into the FLZ stream format. One encoder serves one ProcessStream call. All
// working state belongs to the object, so separate encoders may run at once.
class FLZEncoder {
public:
    explicit FLZEncoder(int level);
    FLZEncoder(const FLZEncoder&) = delete;
    FLZEncoder& operator=(const FLZEncoder&) = delete;

    // Compresses the valid bytes of input and moves the result into output (its position is
    // set to its length). False only for inputs of 2 GiB or more, which the 32-bit lengths of
    // the format cannot describe.
    bool ProcessStream(FStream& input, FStream& output);

    // Gives byte values indices by falling frequency (the lower value first on equal counts);
    // returns how many values occur. Both tables are cleared first.
    static int MakeAlphabeth(const uint8_t* bytes, int count, uint8_t indexToByte[256], uint8_t byteToIndex[256]);

    // Progress text goes to standard output unless set.
    uint8_t quiet = 0;

private:
    struct Token {
        uint32_t distance;  // kLiteral for a literal, 0 for a repeat
        uint32_t length;    // the byte of a literal
    };
    static constexpr uint32_t kLiteral = 0xFFFFFFFFu;

    struct Options {
        flz::ParamSet sets[3];
        bool enabled[3] = {true, true, true};
        int chainLimit = 4;
        bool alphabet = false;
        bool ranges = false;
    };

    void encode(const uint8_t* data, int n, const Options& o, FStream& out);
    std::vector<Token> parse(const uint8_t* data, int n, const flz::ParamSet& limits, int chainLimit) const;
    std::vector<uint8_t> chooseSets(const std::vector<Token>& tokens, const Options& o) const;
    [[gnu::format(printf, 2, 3)]] void Message(const char* format, ...) const;

    int level_;
    FStream output_;
};

// Compresses input into a buffer from malloc (the caller frees it). False, with both outputs
// untouched, when memory runs out or the input is too large.
bool FLZCompressMemory(uint8_t** result, uint32_t* resultLength, const uint8_t* input, uint32_t inputLength,
                       bool quiet, int level);
