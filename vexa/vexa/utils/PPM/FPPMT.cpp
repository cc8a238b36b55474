/*
 * Codes a file byte by byte, with an adaptive context model driving a range coder. For each byte,
 * buildChain finds the contexts of the recent bytes, and coding starts at start_ and escapes
 * downwards until a context knows the byte; finishByte then teaches the model and shifts the
 * history. Encoder and decoder must make the same prepare, note and update calls in the same
 * order, because these change the state that later probabilities come from.
 */
#include <vexa/utils/PPM/FPPMT.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <source_location>

#include <vexa/core/Diagnostics.h>

namespace {

constexpr uint32_t kTop = 1u << 24, kBottom = 1u << 16;
// Must stay below kBottom: range_ is at least 65536 between codings, so range_ / total never comes
// to 0.
constexpr uint32_t kMaxTotal = 65503;
constexpr uint64_t kModelBudget = 16777215;
const char* const kCorrupt = "Input data corrupt";

bool writeFile(const std::string& path, const FStream& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const size_t n = size_t(s.length());
    const bool ok = f && (n == 0 || std::fwrite(s.data(), 1, n, f) == n);
    // fclose is tested before ok so that the file is closed after a failed write too; its own
    // result catches buffered bytes that could not be flushed.
    if (f && std::fclose(f) == 0 && ok) return true;
    vexa::writeDiagnosticf(std::source_location::current(), "Cannot write %s", path.c_str());
    return false;
}

}  // namespace

FPPMT::FPPMT() : single_(65536), several_(65536) { restart(); }

// Returns an index, since growing nodes_ moves the contexts and would leave references dangling.
int32_t FPPMT::newContext(uint8_t key) {
    nodes_.emplace_back();
    nodes_.back().key = key;
    contextCount_ += 2;
    return int32_t(nodes_.size() - 1);
}

// Drops the contexts only: escape tables, run statistics, last_ and start_ carry on. The counts
// are zeroed last, so the two base contexts stay out of the budget.
void FPPMT::restart() {
    nodes_.clear();
    std::fill(std::begin(roots_), std::end(roots_), -1);
    orderMinus1_ = newContext(0);
    for (int v = 0; v < 256; ++v) nodes_[size_t(orderMinus1_)].symbols.push_back({uint8_t(v), 1});
    order0_ = newContext(0);
    contextCount_ = symbolCount_ = 0;
}

// The context one order up: a ternary search tree hangs below each node's middle link.
int32_t FPPMT::child(int32_t parent, uint8_t key) {
    int32_t cur = nodes_[size_t(parent)].middle;
    if (cur < 0) {
        const int32_t n = newContext(key);
        nodes_[size_t(parent)].middle = n;
        return n;
    }
    for (;;) {
        Context& c = nodes_[size_t(cur)];
        if (c.key == key) return cur;
        const int32_t next = key < c.key ? c.left : c.right;
        if (next >= 0) {
            cur = next;
            continue;
        }
        const bool goLeft = key < c.key;
        const int32_t n = newContext(key);  // invalidates c
        (goLeft ? nodes_[size_t(cur)].left : nodes_[size_t(cur)].right) = n;
        return n;
    }
}

// chain_[0] is order -1, chain_[1] order 0, and chain_[2] to chain_[5] stand for the last one to
// four bytes. Missing contexts are created here, so the coding loops and update can index all six.
void FPPMT::buildChain() {
    chain_[0] = orderMinus1_;
    chain_[1] = order0_;
    if (roots_[last_[0]] < 0) roots_[last_[0]] = newContext(last_[0]);
    chain_[2] = roots_[last_[0]];
    for (int i = 3; i < 6; ++i) chain_[i] = child(chain_[i - 1], last_[i - 2]);
}

// Weight of the escape beside the symbols' `sum`. e adds two estimates in 32nds, one from the
// context's counts and one from the adaptive table, so e / 2 is their mean. With n = 4, u = 10,
// nothing excluded, a table entry of 3 in 12 and sum = 50, e is 6 + 8 = 14 and the weight 7 * 50 /
// 25 = 14, which is 7/32 of the total 64.
uint32_t FPPMT::escapeFrequency(int i, const Context& c, uint32_t excludedCount, uint32_t sum, EscapeEntry*& entry) const {
    entry = nullptr;
    if (i == 0) return 0;
    const uint32_t n = uint32_t(c.symbols.size()), u = c.updates;
    uint32_t e = u == 0 ? 32 : (n + excludedCount) * 32 / (2 * u);
    uint32_t key;
    if (n == 1) {
        const size_t lower = nodes_[size_t(chain_[i - 1])].symbols.size();
        key = std::min(u / 4, 31u) | (lower < 60 ? uint32_t(lower / 4) & 3 : 3u) << 5 | ((last_[0] & 0xC0) ? 1u : 0u) << 7 |
              ((lastProbability_ >> 3) & 3) << 8 | (c.symbols[0].byte >= 64 ? 1u : 0u) << 10 | (run_ > 1 ? 1u : 0u) << 11;
        entry = const_cast<EscapeEntry*>(&single_[key]);
    } else {
        const uint32_t left = n - excludedCount;
        key = (uint32_t(i / 2) & 3) | (e & 0x3C) | uint32_t(last_[0] >> 6) << 6 | (left < 56 ? left / 8 : 7u) << 8 |
              (run_ >= 1 ? 1u : 0u) << 11;
        entry = const_cast<EscapeEntry*>(&several_[key]);
    }
    if (entry->total == 0) return 1;
    // A run of successes at least four times the average run trims e by a seventh, say from 14 to
    // 12. The average is a whole number, so one below 1 counts as 0 and any run passes.
    if (escapes_ > 0 && run_ >= 4 * (runTotal_ / escapes_)) e -= e / 7;
    e += uint32_t(uint64_t(entry->escapes) * 32 / entry->total);
    // From 64 on, 32 - e / 2 would be 0 or wrap around.
    if (e >= 64) return 1;
    const uint64_t esc = uint64_t(e / 2) * std::max(sum, 1u) / (32 - e / 2);
    return uint32_t(std::clamp<uint64_t>(esc, 1, 65535));
}

// Run exactly once per visited order: besides computing the weights, it may halve frequencies, and
// it counts the visit in the escape table.
FPPMT::Step FPPMT::prepare(int i, bool isStart) {
    Context& c = nodes_[size_t(chain_[i])];
    uint32_t excludedCount = 0, sum = 0, all = 0;
    for (const Symbol& s : c.symbols) {
        all += s.freq;
        if (excluded_[s.byte])
            ++excludedCount;
        else
            sum += s.freq;
    }
    Step step;
    step.escape = escapeFrequency(i, c, excludedCount, sum, step.entry);
    // One halving may not be enough. Subtracting half rounded down keeps 1 at 1, so no known
    // symbol drops to frequency 0 and the escape stays positive above order -1.
    while (all + step.escape > kMaxTotal) {
        all = sum = 0;
        for (Symbol& s : c.symbols) {
            s.freq -= s.freq / 2;
            all += s.freq;
            if (!excluded_[s.byte]) sum += s.freq;
        }
        step.escape -= step.escape / 2;
    }
    step.excludedSum = sum;
    if (step.entry) {
        // The starting order weighs four times as much; noteEscape adds with the same weights, so
        // escapes never exceeds total.
        step.entry->total += isStart ? 4 : 1;
        if (step.entry->total >= (1u << 30)) {  // keep the ratio, not the overflow
            step.entry->total /= 2;
            step.entry->escapes /= 2;
        }
    }
    return step;
}

void FPPMT::excludeAll(const Context& c) {
    for (const Symbol& s : c.symbols) excluded_[s.byte] = true;
}

// Only the order that coded the byte and those above it learn it. The increment falls as the order
// rises: 24, 12, 8, 6, 4, 4 for i = 0 to 5.
void FPPMT::update(uint8_t b, int codedAt) {
    const bool startHasSymbols = !nodes_[size_t(chain_[start_])].symbols.empty();
    uint64_t bestScore = 0;
    uint32_t bestP = 0, bestStartP = 0;
    int newStart = start_;
    for (int i = codedAt; i < 6; ++i) {
        Context& c = nodes_[size_t(chain_[i])];
        auto it = std::lower_bound(c.symbols.begin(), c.symbols.end(), b, [](const Symbol& s, uint8_t v) { return s.byte < v; });
        bool added = false;
        uint32_t others = 0;
        if (it == c.symbols.end() || it->byte != b) {
            for (const Symbol& s : c.symbols) others += s.freq;
            symbolCount_ += c.symbols.size() == 1 ? 2 : c.symbols.size() >= 2 ? 1 : 0;
            it = c.symbols.insert(it, Symbol{b, 0});
            added = true;
        }
        it->freq += 2 * (12 / uint32_t(i + 1));
        // A byte new to a context that knows others starts higher when a lower order predicts it
        // well: a bestP of 32 adds 8.
        if (added && others > 0 && startHasSymbols) it->freq += bestP / 4;
        if (c.updates < 32767) ++c.updates;
        uint32_t total = 0;
        for (const Symbol& s : c.symbols) total += s.freq;
        const uint32_t p = it->freq * 32 / total;
        const uint64_t score = uint64_t(c.updates) * uint64_t(i) * p;
        if (score > bestScore) {
            bestScore = score;
            bestP = p;
        }
        if (p > 0 && p >= bestStartP) {
            bestStartP = p;
            newStart = i;
        }
    }
    start_ = newStart;
    // A restart leaves the indices in chain_ stale; buildChain renews them before the next byte.
    if (36 * contextCount_ + 12 * symbolCount_ > kModelBudget) {
        restart();
        ++restarts_;
    }
}

void FPPMT::encodeRange(uint32_t cum, uint32_t freq, uint32_t total) {
    const uint32_t r = range_ / total;
    low_ += r * cum;
    range_ = r * freq;
    normalize(false);
}

// Shifts out settled top bytes (to the output when encoding, taking input bytes into the
// code when decoding); a range squeezed below the bottom without settling is cut to what
// keeps it clear of a carry.
void FPPMT::normalize(bool decoding) {
    for (;;) {
        if ((low_ ^ (low_ + range_)) >= kTop) {
            if (range_ >= kBottom) break;
            // With low_ = 0x12FFFF00 and range_ = 0x200 the interval would cross into 0x13; range_
            // becomes 0x100, so the top byte 0x12 is final and can be shifted out.
            range_ = (0u - low_) & (kBottom - 1);
        }
        if (decoding)
            code_ = (code_ << 8) | nextInputByte();
        else
            output.putByte(uint8_t(low_ >> 24));
        low_ <<= 8;
        range_ <<= 8;
    }
}

// The decoder shifts exactly as often as the encoder did, so a valid stream never runs out
// before the last byte is decoded: running out means truncated or damaged data.
uint8_t FPPMT::nextInputByte() {
    if (input.position() >= input.length()) throw kCorrupt;
    return input.getByte();
}

uint32_t FPPMT::decodeCount(uint32_t total) {
    // Damaged data can escape until all 256 bytes are excluded, which leaves order -1 with nothing
    // to code.
    if (total == 0) throw kCorrupt;
    decodeStep_ = range_ / total;
    if (decodeStep_ == 0) throw kCorrupt;
    const uint32_t count = (code_ - low_) / decodeStep_;
    if (count >= total) throw kCorrupt;
    return count;
}

void FPPMT::decodeRange(uint32_t cum, uint32_t freq) {
    low_ += decodeStep_ * cum;
    range_ = decodeStep_ * freq;
    normalize(true);
}

// Symbols take the counts from 0 up, and the escape those above them: with frequencies a = 4 and c
// = 6 and an escape of 2, c covers 4 to 9 of 12 and the escape 10 and 11.
void FPPMT::encodeByte(uint8_t b) {
    buildChain();
    std::fill(std::begin(excluded_), std::end(excluded_), false);
    int codedAt = 0;
    for (int i = start_; i >= 0; --i) {
        const Step s = prepare(i, i == start_);
        const Context& c = nodes_[size_t(chain_[i])];
        uint32_t cum = 0, freq = 0;
        for (const Symbol& sym : c.symbols) {
            if (excluded_[sym.byte]) continue;
            if (sym.byte < b) cum += sym.freq;
            if (sym.byte == b) freq = sym.freq;
        }
        const uint32_t total = s.excludedSum + s.escape;
        if (freq > 0) {
            encodeRange(cum, freq, total);
            codedAt = i;
            noteSuccess(freq, total);
            break;
        }
        encodeRange(s.excludedSum, s.escape, total);
        noteEscape(s, total, i, c);
    }
    finishByte(b, codedAt);
}

void FPPMT::noteSuccess(uint32_t freq, uint32_t total) {
    lastProbability_ = freq * 32 / total;
    ++run_;
    ++successes_;
}

void FPPMT::noteEscape(const Step& s, uint32_t total, int i, const Context& c) {
    lastProbability_ = s.escape * 32 / total;
    runTotal_ += run_;
    run_ = 0;
    ++escapes_;
    if (s.entry) s.entry->escapes += i == start_ ? 4 : 1;
    excludeAll(c);
}

void FPPMT::finishByte(uint8_t b, int codedAt) {
    update(b, codedAt);
    last_[3] = last_[2];
    last_[2] = last_[1];
    last_[1] = last_[0];
    last_[0] = b;
}

uint8_t FPPMT::decodeByte() {
    buildChain();
    std::fill(std::begin(excluded_), std::end(excluded_), false);
    for (int i = start_; i >= 0; --i) {
        const Step s = prepare(i, i == start_);
        const Context& c = nodes_[size_t(chain_[i])];
        const uint32_t total = s.excludedSum + s.escape;
        const uint32_t count = decodeCount(total);
        if (count < s.excludedSum) {
            uint32_t cum = 0;
            for (const Symbol& sym : c.symbols) {
                if (excluded_[sym.byte]) continue;
                if (count < cum + sym.freq) {
                    // Copied out, as finishByte may insert symbols or restart the model and leave
                    // sym dangling.
                    const uint8_t b = sym.byte;
                    const uint32_t freq = sym.freq;
                    decodeRange(cum, freq);
                    noteSuccess(freq, total);
                    finishByte(b, i);
                    return b;
                }
                cum += sym.freq;
            }
            throw kCorrupt;
        }
        if (i == 0) throw kCorrupt;  // the lowest order holds every byte and never escapes
        decodeRange(s.excludedSum, s.escape);
        noteEscape(s, total, i, c);
    }
    throw kCorrupt;
}

bool FPPMT::EncodeFile(const std::string& source, const std::string& destination) {
    if (!input.loadFile(source)) {
        vexa::writeDiagnosticf(std::source_location::current(), "Cannot find %s", source.c_str());
        return false;
    }
    const uint64_t length = input.length();
    if (length > 0xFFFFFFFFull) {  // the length field has 32 bits
        vexa::writeDiagnosticf(std::source_location::current(), "%s is too long to code", source.c_str());
        return false;
    }
    output.release();
    output.allocate(length + 16);
    output.put<uint32_t>(uint32_t(length));
    for (uint64_t i = 0; i < length; ++i) encodeByte(input.data()[i]);
    // The decoder loads four bytes before its first symbol, and these make up for them. An empty
    // file comes to 8 bytes: the length and four zeros.
    for (int k = 0; k < 4; ++k) {
        output.putByte(uint8_t(low_ >> 24));
        low_ <<= 8;
    }
    return writeFile(destination, output);
}

void FPPMT::DecodeInternalStream() {
    input.rewind();
    if (input.length() < 4) throw kCorrupt;
    const uint32_t length = input.get<uint32_t>();
    output.release();
    // Grow as bytes arrive rather than trusting the stored length with one allocation.
    output.allocate(std::min<uint64_t>(length, 1u << 24) + 16);
    for (int k = 0; k < 4; ++k) code_ = (code_ << 8) | nextInputByte();
    for (uint32_t i = 0; i < length; ++i) output.putByte(decodeByte());
}

bool FPPMT::DecodeFile(const std::string& source, const std::string& destination) {
    if (!input.loadFile(source)) {
        vexa::writeDiagnosticf(std::source_location::current(), "Cannot find %s", source.c_str());
        return false;
    }
    // Corrupt data returns before the destination is opened, so a file already there stays as it
    // was.
    try {
        DecodeInternalStream();
    } catch (const char* message) {
        vexa::writeDiagnosticf(std::source_location::current(), "%s: %s", source.c_str(), message);
        return false;
    }
    return writeFile(destination, output);
}
