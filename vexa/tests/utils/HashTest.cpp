/*
 * Checks the hash classes against known digests and checks that the string conversions keep their
 * bytes. FHash is tested twice: tigerHex drives its compression step block by block to form a full
 * digest, while GetHash is compared with fixed 64-bit values. The SHA3 tests use the call form for
 * a whole message and add with getHash for one fed in pieces, and both must agree.
 */
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Hash/SHA3.h>
#include <vexa/utils/Hash/StringCopy.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The published Tiger digest (one padding byte 0x01, length in bits), built from FHash's
// compression: it checks the generated S-boxes against the authors' test vectors.
std::string tigerHex(const std::string& message) {
    std::vector<uint8_t> m(message.begin(), message.end());
    m.push_back(0x01);
    while (m.size() % 64 != 56) m.push_back(0);
    const uint64_t bits = uint64_t(message.size()) * 8;
    for (int i = 0; i < 8; ++i) m.push_back(uint8_t(bits >> (8 * i)));
    FHash h;
    for (size_t off = 0; off < m.size(); off += 64) {
        std::memcpy(h.block, m.data() + off, 64);
        // a, b and c carry over from one block to the next, so one object must take all the blocks
        // in order.
        h.Hash();
    }
    std::string text;  // each word's bytes from the least significant, as the vectors print them
    for (uint64_t w : {h.a, h.b, h.c})
        for (int i = 0; i < 8; ++i) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", unsigned(uint8_t(w >> (8 * i))));
            text += byte;
        }
    return text;
}

}  // namespace

TEST(FHash, SBoxesAreTheTigerTables) {
    EXPECT_EQ(FHash::t1[0], 0x02AAB17CF7E90C5Eull);
    EXPECT_EQ(tigerHex(""), "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3");
    EXPECT_EQ(tigerHex("abc"), "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93");
    EXPECT_EQ(tigerHex("Tiger"), "DD00230799F5009FEC6DEBC838BB6A27DF2B9D6F110C7937");
}

TEST(FHash, NameHashValues) {
    struct Case { std::string text; uint64_t hash; };
    const Case cases[] = {
        {"", 0x0123456789ABCDEFull},
        {"abc", 5642540049493206109ull},
        {std::string("abc\0\0", 5), 5642540049493206109ull},  // the piece is zero-filled anyway
    };
    for (const Case& c : cases) EXPECT_EQ(FHash::GetHash(c.text), c.hash) << c.text.size();
    EXPECT_EQ(std::to_string(FHash::GetHash("")), "81985529216486895");
    const std::string piece(64, 'x');
    // Trailing zeros change nothing inside a 64-byte piece, but a 65th byte starts another piece
    // and so changes the hash.
    EXPECT_NE(FHash::GetHash(piece), FHash::GetHash(piece + std::string(1, '\0')));  // 65 bytes compress twice
}

TEST(SHA3, StandardVectors) {
    struct Case { SHA3::Bits bits; std::string message; const char* digest; };
    const std::string million(1000000, 'a');
    const Case cases[] = {
        {SHA3::Bits224, "", "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
        {SHA3::Bits256, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {SHA3::Bits256, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {SHA3::Bits384, "abc",
         "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
        {SHA3::Bits512, "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0"},
        {SHA3::Bits256, million, "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    };
    for (const Case& c : cases) {
        SHA3 sha(c.bits);
        EXPECT_EQ(sha(c.message), c.digest) << int(c.bits) << " bits, " << c.message.size() << " bytes";
    }
}

TEST(SHA3, PiecewiseEqualsWhole) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 7);
    SHA3 whole;
    const std::string expected = whole(data);
    // SHA3-256 works in blocks of 136 bytes, so the sizes 135, 136 and 137 end just before, on and
    // just after a block boundary.
    for (size_t piece : {1u, 7u, 135u, 136u, 137u, 500u}) {
        SHA3 sha;
        // The min shortens the last piece: with 137 bytes, seven pieces cover 959 and the eighth
        // has 41.
        for (size_t off = 0; off < data.size(); off += piece) sha.add(data.data() + off, std::min(piece, data.size() - off));
        EXPECT_EQ(sha.getHash(), expected) << piece;
        EXPECT_EQ(sha(data), expected) << "the call form resets first";
    }
}

TEST(StringCopy, KeepsBytes) {
    // The literal is split before the e, which would otherwise be read as another digit of the hex
    // escape.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
    EXPECT_EQ(vexa::s2ws(text), text);
    EXPECT_EQ(vexa::ws2s(text), text);
}
