#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vexa/utils/Stream/FStream.h>

// File-to-file compressor: prediction by partial matching over contexts of up to four
// preceding bytes, adaptive escape estimation and a carry-less range coder. The model is
// not reset between files: one object codes one file, and decoding needs a fresh object
// just as encoding had.
class FPPMT {
public:
    FPPMT();

    // False when the source can't be read ("Cannot find <path>" on standard output) or the
    // destination can't be written.
    bool EncodeFile(const std::string& source, const std::string& destination);
    // As EncodeFile; also false when the compressed data is corrupt.
    bool DecodeFile(const std::string& source, const std::string& destination);
    // Decodes the loaded input stream into the output stream. Throws the C string
    // "Input data corrupt" on damaged data; never reads past the loaded bytes.
    void DecodeInternalStream();

    FStream input;
    FStream output;

    // How often the model outgrew its budget and started again.
    unsigned modelRestarts() const { return restarts_; }

private:
    struct Symbol {
        uint8_t byte;
        uint32_t freq;
    };
    struct Context {
        int32_t left = -1, middle = -1, right = -1;
        uint8_t key = 0;
        uint16_t updates = 0;
        std::vector<Symbol> symbols;  // ascending byte order
    };
    struct EscapeEntry {
        uint32_t escapes = 0;
        uint32_t total = 0;
    };
    // What one context contributes to coding the current byte.
    struct Step {
        uint32_t excludedSum = 0;  // S: frequencies of symbols not excluded
        uint32_t escape = 0;       // E
        EscapeEntry* entry = nullptr;
    };

    void restart();
    int32_t newContext(uint8_t key);
    int32_t child(int32_t parent, uint8_t key);
    void buildChain();
    Step prepare(int i, bool isStart);
    uint32_t escapeFrequency(int i, const Context& c, uint32_t excludedCount, uint32_t sum, EscapeEntry*& entry) const;
    void update(uint8_t b, int codedAt);
    void excludeAll(const Context& c);

    void noteSuccess(uint32_t freq, uint32_t total);
    void noteEscape(const Step& s, uint32_t total, int i, const Context& c);
    void finishByte(uint8_t b, int codedAt);
    void encodeByte(uint8_t b);
    uint8_t decodeByte();

    void encodeRange(uint32_t cum, uint32_t freq, uint32_t total);
    uint32_t decodeCount(uint32_t total);
    void decodeRange(uint32_t cum, uint32_t freq);
    void normalize(bool decoding);
    uint8_t nextInputByte();

    std::vector<Context> nodes_;
    int32_t roots_[256];
    int32_t chain_[6];
    int32_t orderMinus1_ = -1, order0_ = -1;
    uint8_t last_[4] = {};
    int start_ = 0;
    bool excluded_[256] = {};
    uint32_t run_ = 0, runTotal_ = 0, escapes_ = 0, successes_ = 0;
    uint32_t lastProbability_ = 0;
    std::vector<EscapeEntry> single_, several_;
    uint64_t contextCount_ = 0, symbolCount_ = 0;
    unsigned restarts_ = 0;

    uint32_t low_ = 0, range_ = 0xFFFFFFFFu, code_ = 0, decodeStep_ = 0;
};
