#include <vexa/io/FileIdentity.h>

#include <fstream>
#include <memory>
#include <vector>

#include <boost/timer/timer.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/utils/Hash/SHA3.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

namespace {
constexpr int64_t kDefaultChunk = 1024;
// Keeps a mistyped setting from asking for an absurd buffer.
constexpr int64_t kMaxChunk = int64_t(64) << 20;
}  // namespace

std::string getFileID(const std::string& path) {
    int64_t size = -1;
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary | std::ios::ate);
    if (in) {
        const std::streamoff pos = in.tellg();
        if (pos >= 0) size = pos;
    }
    // Stored identities were written with a 32-bit size; keep that form.
    return path + "_" + std::to_string(int32_t(uint32_t(uint64_t(size))));
}

std::string calculateFileHash(const std::string& path, int64_t chunkSize) {
    if (chunkSize < 1) chunkSize = kDefaultChunk;  // 0 would never end the read loop
    chunkSize = std::min(chunkSize, kMaxChunk);

    const int verbosity = verbose_level();
    std::unique_ptr<boost::timer::cpu_timer> timer;
    if (verbosity >= 1) timer = std::make_unique<boost::timer::cpu_timer>();

    SHA3 hasher(SHA3::Bits256);
    std::vector<char> buffer(size_t(chunkSize), 0);
    uint64_t total = 0;
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    if (!in) {
        // This line's exact text ("  Cannot open file: <path>") is what callers have always seen.
        writeDiagnosticAs(" ", "Cannot open file: " + path);
    } else {
        for (;;) {
            in.read(buffer.data(), std::streamsize(chunkSize));
            const std::streamsize got = in.gcount();
            if (got > 0) hasher.add(buffer.data(), size_t(got));
            total += uint64_t(std::max<std::streamsize>(got, 0));
            if (got != chunkSize) break;
        }
    }
    const std::string digest = hasher.getHash();
    if (verbosity > 1 && timer)
        LogComment("File: %s size: %llu hash: %s hashing time: %s", path.c_str(), (unsigned long long)total,
                   digest.c_str(), timer->format(6).c_str());
    return digest;
}

std::string calculateFileHash(const std::string& path) {
    return calculateFileHash(path, settings().get<int64_t>("hash_chunk_size", kDefaultChunk));
}

}  // namespace vexa
