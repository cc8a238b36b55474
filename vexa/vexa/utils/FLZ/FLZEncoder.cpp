/*
 * Compresses a byte buffer in three passes. ProcessStream picks parameter sets and a search budget
 * from the level, with trial encodes of a sample at levels other than 0, then runs the full
 * encode. Within encode, parse cuts the input into literals, matches and repeats, chooseSets gives
 * each token the parameter set that keeps the estimated total lowest, and a last loop writes the
 * bits. The cost functions mirror the field layout putGamma writes, so a change to one needs the
 * same change in the other.
 */
#include <vexa/utils/FLZ/FLZEncoder.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include <vexa/core/Diagnostics.h>

using flz::bitLength;
using flz::gammaBits;
using flz::ParamSet;

namespace {

// A quarter of the range, so that adding a switch cost or a literal to it cannot wrap round to a
// small, attractive cost.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 4;
// One flag bit plus eight bits of value; narrower literal ranges are not known yet when this
// estimate is used.
constexpr int kLiteralBits = 9;

int floorLog2(uint64_t v) { return v ? bitLength(v) - 1 : 0; }

// Writes the digit count of v, then its digits without the leading one, which the count implies.
// With limit 15 and v = 9, the count 4 takes four bits and the remainder 1 takes three. Values 0
// and 1 need the count alone.
void putGamma(FStream& s, int limit, uint32_t v) {
    const int k = bitLength(v);
    s.putBits(uint32_t(k), bitLength(uint64_t(limit)));
    if (k > 1) s.putBits(v - (1u << (k - 1)), k - 1);
}

// Bits of a match token in a set, or kNever when the set cannot carry it.
uint64_t matchBits(const ParamSet& s, uint32_t distance, uint32_t length) {
    // These bounds keep both fields within their limits: with length at least 3, the largest
    // offset code is (2^ko - 6) - 3 + 7 = 2^ko - 2, which still has ko digits.
    if (distance >= s.window() || length > s.longestMatch()) return kNever;
    // In a set with ko 15 and kl 3, distance 100 and length 10 give code 97 and length field 7: 1
    // + (4 + 6) + (2 + 2) = 15 bits.
    return 1 + gammaBits(s.ko, distance - length + 7) + gammaBits(s.kl, length - 3);
}
uint64_t repeatBits(const ParamSet& s, uint32_t length) {
    if (length > s.longestRepeat()) return kNever;
    return 1 + gammaBits(s.ko, flz::kRepeat) + gammaBits(s.kl, length - 1);
}

}  // namespace

// Starts with one range per literal, linked through next, and merges neighbours in passes. The
// threshold d grows from 1 to 256, so ranges with close bounds join first and the last pass
// considers every pair of neighbours.
std::vector<RNode> RNode::ProcessRNodes(const uint8_t* indices, int count) {
    std::vector<RNode> nodes(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) nodes[size_t(i)] = {i, indices[i], indices[i], i + 1 < count ? i + 1 : -1};
    if (count == 0) return {};
    // A range's literal count is the distance to the start of the following live range, or to the
    // end of the sequence for the last one.
    auto literals = [&](int a) { return (nodes[size_t(a)].next < 0 ? count : nodes[size_t(nodes[size_t(a)].next)].start) - nodes[size_t(a)].start; };
    auto bits = [](int lo, int hi) { return bitLength(uint64_t(hi - lo)); };
    for (int d = 1; d <= 256; ++d) {
        for (int a = 0; a >= 0 && nodes[size_t(a)].next >= 0;) {
            RNode& A = nodes[size_t(a)];
            const RNode& B = nodes[size_t(A.next)];
            if (std::abs(A.largest - B.largest) < d || std::abs(A.smallest - B.smallest) < d) {
                const int ca = literals(a), cb = literals(A.next);
                const int lo = std::min(A.smallest, B.smallest), hi = std::max(A.largest, B.largest);
                // Each range is charged 19 bits of overhead. Two single literals 5 and 7 cost 0 +
                // 0 + 38 apart and 2 * 2 + 19 = 23 merged, so they merge.
                const int64_t apart = int64_t(bits(A.smallest, A.largest)) * ca + int64_t(bits(B.smallest, B.largest)) * cb + 38;
                const int64_t merged = int64_t(bits(lo, hi)) * (ca + cb) + 19;
                if (merged < apart) {
                    A.smallest = lo;
                    A.largest = hi;
                    A.next = B.next;
                    // Stays on the widened range, so it is tested against its new neighbour within
                    // the same pass.
                    continue;
                }
            }
            a = A.next;
        }
    }
    std::vector<RNode> out;
    for (int a = 0; a >= 0; a = nodes[size_t(a)].next) out.push_back(nodes[size_t(a)]);
    // The links still hold positions in the uncompacted list, so they are renumbered for the
    // result.
    for (size_t i = 0; i < out.size(); ++i) out[i].next = i + 1 < out.size() ? int32_t(i + 1) : -1;
    return out;
}

// Low indices for frequent bytes keep the literal ranges narrow. For "banana" a, n and b get 0, 1
// and 2, and the result is 3.
int FLZEncoder::MakeAlphabeth(const uint8_t* bytes, int count, uint8_t indexToByte[256], uint8_t byteToIndex[256]) {
    uint64_t counts[256] = {};
    for (int i = 0; i < count; ++i) ++counts[bytes[i]];
    std::fill(indexToByte, indexToByte + 256, 0);
    std::fill(byteToIndex, byteToIndex + 256, 0);
    int order[256];
    for (int i = 0; i < 256; ++i) order[i] = i;
    // The order starts ascending, so a stable sort is what makes ties fall to the lower byte
    // value.
    std::stable_sort(order, order + 256, [&](int a, int b) { return counts[a] > counts[b]; });
    int used = 0;
    for (; used < 256 && counts[order[used]] > 0; ++used) {
        indexToByte[used] = uint8_t(order[used]);
        byteToIndex[order[used]] = uint8_t(used);
    }
    return used;
}

FLZEncoder::FLZEncoder(int level) : level_(level) {}

// Formats into a fixed buffer, so text beyond 255 characters is cut off, then strips the
// line-control characters before passing the line on.
void FLZEncoder::Message(const char* format, ...) const {
    if (quiet) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    // Progress lines of a verbose encode: the library's one console channel, standard error.
    vexa::writeDiagnosticAs("", line);
}

// Greedy parse with one byte of look-ahead. Candidates come from hash chains: head holds the
// latest position for a hash of three bytes, prev links it to the earlier ones. The limits are
// those of the widest enabled set, so chooseSets finds at least that set able to carry each token.
std::vector<FLZEncoder::Token> FLZEncoder::parse(const uint8_t* data, int n, const ParamSet& limits, int chainLimit) const {
    std::vector<Token> tokens;
    tokens.reserve(size_t(n / 4 + 16));
    if (n <= 0) return tokens;
    const uint32_t window = limits.window(), longestMatch = limits.longestMatch(), longestRepeat = limits.longestRepeat();
    const uint32_t niceLength = chainLimit > 64 ? 1024 : 256;
    std::vector<int32_t> head(1u << 16, -1);
    std::vector<int32_t> prev(size_t(n), -1);
    auto hash = [&](int p) {
        // Reads three bytes, so p + 2 must be below n. Different triples can share a hash, which
        // is why findMatch compares the bytes themselves.
        const uint32_t v = uint32_t(data[p]) | uint32_t(data[p + 1]) << 8 | uint32_t(data[p + 2]) << 16;
        return (v * 2654435761u) >> 16;
    };
    int inserted = 0;
    auto insertUpTo = [&](int p) {  // enters every position below p
        for (; inserted < p && inserted + 2 < n; ++inserted) {
            const uint32_t h = hash(inserted);
            prev[size_t(inserted)] = head[h];
            head[h] = inserted;
        }
        // The last two positions have no full triple to hash; this steps past them.
        inserted = std::max(inserted, p);
    };
    // Longest match at p whose source ends before p (distance >= length, so offset codes
    // never fall on the special codes 1 to 6).
    auto findMatch = [&](int p, uint32_t& bestLength, uint32_t& bestDistance) {
        bestLength = 0;
        bestDistance = 0;
        if (p + 3 > n) return;
        insertUpTo(p);
        const uint32_t room = uint32_t(n - p);
        int chain = 0;
        for (int32_t x = head[hash(p)]; x >= 0 && chain < chainLimit; x = prev[size_t(x)], ++chain) {
            const uint32_t d = uint32_t(p - x);
            // Positions are entered in rising order, so the chain leads only further back and no
            // later candidate can be in the window.
            if (d >= window) break;
            if (d < 3) continue;
            // Capping the length at the distance is what keeps the source from overlapping p.
            const uint32_t most = std::min({d, longestMatch, room});
            // A longer match must also agree at index bestLength, so one comparison rejects most
            // candidates that cannot win; the first test keeps that index in bounds.
            if (most <= bestLength || data[x + bestLength] != data[p + bestLength]) continue;
            uint32_t m = 0;
            while (m < most && data[x + m] == data[p + m]) ++m;
            // Only a strictly longer match replaces the best, so among equals the nearest, with
            // the smaller offset code, stays.
            if (m >= 3 && m > bestLength) {
                bestLength = m;
                bestDistance = d;
                // Long enough: a longer one saves little and the search is the encoder's cost.
                if (m >= niceLength || m == std::min(longestMatch, room)) break;
            }
        }
    };
    // Counts how often the byte just before p recurs from p on. Such a token needs no distance,
    // but it cannot start the input.
    auto repeatAt = [&](int p) {
        if (p == 0) return 0u;
        const uint8_t b = data[p - 1];
        uint32_t r = 0;
        const uint32_t most = std::min(longestRepeat, uint32_t(n - p));
        while (r < most && data[p + r] == b) ++r;
        return r;
    };
    // Bits saved per bit spent, scaled: what the lazy choice compares.
    auto score = [&](uint32_t covered, uint64_t bits) { return bits >= kNever ? 0 : uint64_t(covered) * 8192 / bits; };

    int p = 0;
    while (p < n) {
        uint32_t m, d;
        findMatch(p, m, d);
        const uint32_t r = repeatAt(p);
        const uint64_t mBits = m ? matchBits(limits, d, m) : kNever;
        const uint64_t rBits = r ? repeatBits(limits, r) : kNever;
        const bool matchPays = m && mBits < uint64_t(m) * kLiteralBits;
        // With ko 15 and kl 3, a repeat of one byte costs 9 bits and loses to a literal, while a
        // repeat of two also costs 9 and replaces 18.
        const bool repeatPays = r && rBits < uint64_t(r) * kLiteralBits;
        if (repeatPays && (!matchPays || score(r, rBits) > score(m, mBits))) {
            tokens.push_back({0, r});
            p += int(r);
            continue;
        }
        if (matchPays) {
            // One step of lazy evaluation: a better match one byte on is worth a literal now.
            if (m < 64 && p + 1 < n) {
                uint32_t m2, d2;
                findMatch(p + 1, m2, d2);
                const uint64_t m2Bits = m2 ? matchBits(limits, d2, m2) : kNever;
                // The literal counts on both sides, as one more byte and nine more bits. A match
                // of 4 at 15 bits scores 2184; a literal and then a match of 8 at 17 bits scores 9
                // * 8192 / 26 = 2835, so the literal is taken.
                if (m2 > m && score(m2 + 1, m2Bits + kLiteralBits) > score(m, mBits)) {
                    tokens.push_back({kLiteral, data[p]});
                    ++p;
                    continue;
                }
            }
            tokens.push_back({d, m});
            p += int(m);
            continue;
        }
        tokens.push_back({kLiteral, data[p]});
        ++p;
    }
    return tokens;
}

// Picks, token by token, the set in force that minimises the total bits including the
// switch tokens (a shortest path over the enabled sets).
std::vector<uint8_t> FLZEncoder::chooseSets(const std::vector<Token>& tokens, const Options& o) const {
    const size_t count = tokens.size();
    std::vector<uint8_t> from(count);  // 2 bits per target set: the set in force before
    // Encoding begins in set 0, so the other sets are reachable only through a switch.
    uint64_t cost[3] = {0, kNever, kNever};
    uint64_t switchBits[3][3];
    // A switch code is written with the ko of the set being left, so the cost depends on both
    // ends.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) switchBits[a][b] = a == b ? 0 : 1 + gammaBits(o.sets[a].ko, uint64_t(flz::kSwitch1 + b));
    for (size_t i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        uint64_t next[3];
        uint8_t back = 0;
        for (int b = 0; b < 3; ++b) {
            next[b] = kNever;
            if (!o.enabled[b]) continue;
            uint64_t own = kLiteralBits;
            if (t.distance == 0)
                own = repeatBits(o.sets[b], t.length);
            else if (t.distance != kLiteral)
                own = matchBits(o.sets[b], t.distance, t.length);
            // A set that cannot carry this token ends every path through it here.
            if (own >= kNever) continue;
            int bestA = -1;
            uint64_t best = kNever;
            for (int a = 0; a < 3; ++a) {
                if (cost[a] >= kNever) continue;
                const uint64_t c = cost[a] + switchBits[a][b];
                // On equal cost the path that stays in its set wins, which avoids needless switch
                // tokens.
                if (c < best || (c == best && a == b)) {
                    best = c;
                    bestA = a;
                }
            }
            if (bestA < 0) continue;
            next[b] = best + own;
            // For example, arriving in set 2 from set 1 stores 1 shifted left by 4.
            back |= uint8_t(bestA << (2 * b));
        }
        from[i] = back;
        std::copy(next, next + 3, cost);
    }
    std::vector<uint8_t> chosen(count);
    // Starts from the cheapest final set and follows the stored predecessors backwards. Without
    // tokens the loop is skipped.
    int s = int(std::min_element(cost, cost + 3) - cost);
    for (size_t i = count; i-- > 0;) {
        chosen[i] = uint8_t(s);
        s = (from[i] >> (2 * s)) & 3;
    }
    return chosen;
}

void FLZEncoder::encode(const uint8_t* data, int n, const Options& o, FStream& out) {
    out.release();
    out.allocate(16);
    int widest = 0;
    for (int s = 0; s < 3; ++s)
        if (o.enabled[s]) widest = s;
    const std::vector<Token> tokens = parse(data, n, o.sets[widest], o.chainLimit);
    const std::vector<uint8_t> chosen = chooseSets(tokens, o);

    // Literal alphabet and ranges.
    std::vector<uint8_t> literals;
    // Literals are gathered in token order, because ranges start at literal ordinals rather than
    // input positions.
    for (const Token& t : tokens)
        if (t.distance == kLiteral) literals.push_back(uint8_t(t.length));
    bool alphabet = o.alphabet;
    uint8_t indexToByte[256], byteToIndex[256];
    int alphabetSize = 0;
    std::vector<RNode> ranges;
    if (alphabet) {
        alphabetSize = MakeAlphabeth(literals.data(), int(literals.size()), indexToByte, byteToIndex);
        for (uint8_t& b : literals) b = byteToIndex[b];
        if (o.ranges && !literals.empty() && literals.size() <= 33554431u) {
            ranges = RNode::ProcessRNodes(literals.data(), int(literals.size()));
            // Weighs alphabet, ranges and narrowed literals against eight raw bits per literal. A
            // hundred literals of four values in one range cost 32 + 27 + 200 = 259 bits against
            // 800 and keep the alphabet; ten literals of ten values already exceed their 80 bits
            // with the alphabet alone.
            uint64_t bits = 8 * uint64_t(alphabetSize) + 27 + 19 * (ranges.size() - 1);
            for (size_t i = 0; i < ranges.size(); ++i) {
                const uint64_t end = i + 1 < ranges.size() ? uint64_t(ranges[i + 1].start) : literals.size();
                bits += uint64_t(bitLength(uint64_t(ranges[i].largest - ranges[i].smallest))) * (end - uint64_t(ranges[i].start));
            }
            if (bits >= 8 * uint64_t(literals.size())) {
                Message("Nodes dropped\n");
                ranges.clear();
                alphabet = false;
                // The literals were turned into indices above and must be raw bytes again once no
                // alphabet is written.
                for (uint8_t& b : literals) b = indexToByte[b];
            }
        }
    }

    uint8_t flags = 0;
    if (alphabet) flags |= flz::kHasAlphabet;
    // Only these two limits vary between streams; setsFromFlags rebuilds all three sets from the
    // flags.
    if (o.sets[1].ko > 15) flags |= flz::kSet2Wide;
    if (o.sets[0].kl > 3) flags |= flz::kSet1Long;
    out.putByte(flags);
    // Holds the place of the length that is filled in after the bits are written.
    if (alphabet) out.put<uint32_t>(0);

    int set = 0;
    uint32_t high = 0, run = 0;
    size_t literal = 0, range = 0;
    uint32_t switches = 0, literalParams = 0;
    // Every token but a literal is introduced by a zero flag. While a run is open that flag is
    // implied and only uses up one of its count.
    auto flagZero = [&] {
        if (run > 0)
            --run;
        else
            out.putBit(false);
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (chosen[i] != set) {
            flagZero();
            // Must use the old set, since a reader learns of the change only from this code. The
            // switch also consumes a flag, so a run may end earlier than its token count suggests,
            // but never later: run is 0 at each literal.
            putGamma(out, o.sets[set].ko, uint32_t(flz::kSwitch1 + chosen[i]));
            set = chosen[i];
            ++switches;
        }
        const ParamSet& ps = o.sets[set];
        const Token& t = tokens[i];
        if (t.distance == kLiteral) {
            const uint8_t value = literals[literal];
            // The first range starts at literal 0, so parameters precede the first literal and
            // ranges[range - 1] below is valid.
            if (range < ranges.size() && size_t(ranges[range].start) == literal) {
                const RNode& r = ranges[range++];
                const int width = bitLength(uint64_t(r.largest - r.smallest));
                const uint32_t base = width == 8 ? 0 : uint32_t(r.smallest);
                flagZero();
                putGamma(out, ps.ko, flz::kLiteralParams);
                // Width is 0 to 8, so a factor of 9 packs both values. Indices 4 to 6 give base 4,
                // width 2 and 4 * 9 + 2 = 38; index 5 is then written as 1 in two bits.
                putGamma(out, 15, base * 9 + uint32_t(width));
                out.putBit(true);
                out.putBits(value - base, width);
                ++literalParams;
                ++literal;
                continue;
            }
            out.putBit(true);
            if (ranges.empty()) {
                out.putBits(value, 8);
            } else {
                const RNode& r = ranges[range - 1];
                const int width = bitLength(uint64_t(r.largest - r.smallest));
                const uint32_t base = width == 8 ? 0 : uint32_t(r.smallest);
                out.putBits(value - base, width);
            }
            ++literal;
            continue;
        }
        if (run == 0) {
            uint32_t count = 0;
            // Keeps count - kRunBase at 2^kl - 1 or less, the largest value of kl digits.
            const uint32_t most = ps.longestRepeat() + 10;
            for (size_t j = i; j < tokens.size() && tokens[j].distance != kLiteral && count < most; ++j) ++count;
            // The run must save at least as many flags as its token is estimated to cost. With ko
            // 24 and kl 15, a count of 13 is refused, as 5 + 4 + 3 + 2 = 14, and 14 is accepted.
            if (count > 10 && int(count) >= ps.codePrefix() + ps.lengthPrefix() + floorLog2(count) + 2) {
                out.putBit(false);
                putGamma(out, ps.ko, flz::kRun);
                putGamma(out, ps.kl, count - flz::kRunBase);
                run = count;
            }
        }
        flagZero();
        if (t.distance == 0) {
            putGamma(out, ps.ko, flz::kRepeat);
            putGamma(out, ps.kl, t.length - 1);
            continue;
        }
        // At least 7, because a match is never longer than its distance; lower codes are the
        // special ones.
        const uint32_t c = t.distance - t.length + 7;
        const uint32_t lo = c % 64;
        // A near match sends only the low six bits when the rest equals that of the previous
        // match. For c = 1000 the low part is 40, and 5 + 3 = 8 is below 9, so it pays if the last
        // match also had 15 as its high part.
        if (c / 64 == high && floorLog2(lo) + 3 < floorLog2(c)) {
            putGamma(out, ps.ko, flz::kNearMatch);
            putGamma(out, ps.kl, t.length - 3);
            putGamma(out, 6, lo);
        } else {
            putGamma(out, ps.ko, c);
            putGamma(out, ps.kl, t.length - 3);
        }
        high = c / 64;
    }
    out.flushBits();
    if (alphabet) {
        // Counted from just after the flags byte, so it includes its own four bytes and leads to
        // the alphabet that follows.
        const uint32_t streamBytes = uint32_t(out.position() - 1);
        std::memcpy(out.data() + 1, &streamBytes, 4);  // little-endian target
        // Stored less one, so that 256 values fit in a byte.
        out.putByte(uint8_t(alphabetSize - 1));
        out.putBytes(indexToByte, uint64_t(alphabetSize));
    }
    Message("Switches(RC): %u %u\n", literalParams, switches);
    Message("RawAlphas:    %u\n", unsigned(alphabetSize));
}

bool FLZEncoder::ProcessStream(FStream& input, FStream& output) {
    // Positions are held as int from here on.
    if (input.length() > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    const int n = int(input.length());
    const uint8_t* data = input.data();
    Options o;
    o.sets[0] = {15, 3};
    o.sets[1] = {24, 7};
    o.sets[2] = {24, 15};
    if (level_ == 0) o.enabled[1] = o.enabled[2] = false;
    if (level_ == 1) o.enabled[2] = false;

    if (level_ != 0 && n > 0) {
        // Try the three flag choices on a sample and keep the one that packs it best.
        Message("Scanning...");
        // The trial encodes would print their own messages, so they run quiet and the caller's
        // setting is restored afterwards.
        const uint8_t wasQuiet = quiet;
        quiet = 1;
        const int s = std::min(n, 8192);
        // The sample ends a quarter of the way in, wrapped at 1 MiB: for a million bytes it covers
        // 241808 to 250000. Short inputs are sampled from the start.
        const int c = std::max(0, std::min(n, (n / 4) % 1048576) - s);
        const int sampleLength = std::min(n, c + s) - c;
        const int pairs[3][2] = {{3, 24}, {3, 15}, {7, 24}};
        uint64_t sizes[3];
        for (int k = 0; k < 3; ++k) {
            // Trials keep the default chain limit of 4 and write no alphabet, so they compare only
            // the flag choices and stay cheap.
            Options trial;
            trial.sets[0] = {15, pairs[k][0]};
            trial.sets[1] = {pairs[k][1], 7};
            trial.sets[2] = {24, 15};
            FStream sample;
            encode(data + c, sampleLength, trial, sample);
            sizes[k] = sample.length();
        }
        // The last pair is the fallback when no other is strictly smallest.
        int keep = 2;
        if (sizes[0] && sizes[0] < sizes[1] && sizes[0] < sizes[2])
            keep = 0;
        else if (sizes[1] && sizes[1] < sizes[0] && sizes[1] < sizes[2])
            keep = 1;
        o.sets[0].kl = pairs[keep][0];
        o.sets[1].ko = pairs[keep][1];
        quiet = wasQuiet;
    }
    Message("\r%u %u bits selected     \n", unsigned(o.sets[1].ko), unsigned(o.sets[0].kl));
    Message("\rCompressionLevel: %u\n", unsigned(level_));

    // Maps any level to 0 to 4, negative ones included: -1 gives 4.
    const int mode = ((level_ % 5) + 5) % 5;
    int widest = o.enabled[2] ? 3 : o.enabled[1] ? 2 : 1;
    int64_t chain = 4;
    if (mode >= 2) {
        const int64_t scale = mode == 2 ? 2147483648LL / 4 : mode == 3 ? 2147483648LL : 34359738368LL;
        // The search budget shrinks as the input grows. In mode 3 with 999999 bytes and three
        // sets: 2147483648 / 1000000 = 2147, / 3 = 715, * 15 / 16 = 670 candidates per position.
        chain = int64_t(int32_t(scale / (int64_t(n) + 1) / widest)) * o.sets[widest - 1].kl >> 4;
        chain = std::clamp<int64_t>(chain, 4, 16384);
    }
    o.chainLimit = int(chain);
    o.alphabet = mode != 0;
    o.ranges = true;
    encode(data, n, o, output_);
    output_.setPosition(output_.length());
    output_.moveTo(output);
    return true;
}

bool FLZCompressMemory(uint8_t** result, uint32_t* resultLength, const uint8_t* input, uint32_t inputLength,
                       bool quiet, int level) {
    // A null input is accepted only together with length 0.
    if (!result || !resultLength || (!input && inputLength)) return false;
    try {
        FStream in(const_cast<uint8_t*>(input), inputLength);  // only read
        FStream out;
        FLZEncoder encoder(level);
        encoder.quiet = quiet;
        if (!encoder.ProcessStream(in, out)) return false;
        // Read before detach gives the buffer away; the outputs are assigned only once nothing can
        // fail any more.
        const uint32_t length = uint32_t(out.length());
        *result = out.detach();
        *resultLength = length;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
