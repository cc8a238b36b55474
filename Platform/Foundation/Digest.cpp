/*
 * Turns byte buffers into MD5 text through OpenSSL's EVP interface and makes random UUID text with
 * Boost. Both md5Hex overloads pass their bytes to md5Of, so equal bytes give equal text whichever
 * type holds them.
 */
#include "Platform/Foundation/Digest.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <openssl/evp.h>

namespace ns {

namespace {
std::string md5Of(const void* bytes, std::size_t size) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The null test comes first, so a failed allocation throws before any EVP call gets the
    // context.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes, size) != 1 || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        throw std::runtime_error("MD5 is not available from OpenSSL");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF gives index 10, 'a', then index 15, 'f'.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}
}  // namespace

std::string md5Hex(const Data& data) { return md5Of(data.data(), data.size()); }
std::string md5Hex(const std::string& bytes) { return md5Of(bytes.data(), bytes.size()); }

std::string uuidString() {
    // One generator per thread, so callers share no generator state and need no lock.
    thread_local boost::uuids::random_generator generator;
    std::string s = boost::uuids::to_string(generator());
    for (auto& c : s)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace ns
