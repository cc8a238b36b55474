/*
 * Turns a table file's path into something that maps colours. The path's extension picks a reader,
 * the reader parses an opened stream, and the loaded table is then handed over in one of two
 * forms. CreateLUTMapper moves the bare table and its domain into a mapper, leaving pre-tables and
 * output scale behind, while CreateLUTTransform builds the whole transform and explains a failure
 * in words. The reader lives only for the length of the call, so nothing is shared between loads.
 */
#include <vexa/color/lut/LUTFiles.h>

#include <algorithm>
#include <fstream>

#include <vexa/color/lut/LUT3DL.h>
#include <vexa/color/lut/LUTCSP.h>
#include <vexa/color/lut/LUTCube.h>
#include <vexa/color/lut/LUTLook.h>
#include <vexa/color/lut/LUTTransform.h>
#include <vexa/color/lut/LinearLUTMapper.h>
#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/utils/Files/FileUtils.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

// The comparisons are exact, lower case and without a dot. Each call makes a fresh reader, so no
// state carries over from an earlier file.
std::shared_ptr<BaseLUTReader> CreateLUTReader(const std::string& path) {
    const std::string extension = getFileExtension(path);
    if (extension == "cube") return std::make_shared<LUTCube>();
    if (extension == "3dl") return std::make_shared<LUT3DL>();
    if (extension == "look") return std::make_shared<LUTLook>();
    if (extension == "csp") return std::make_shared<LUTCSP>();
    return nullptr;
}

std::shared_ptr<BaseLUTMapper> CreateLUTMapper(const std::string& path) {
    const std::shared_ptr<BaseLUTReader> reader = CreateLUTReader(path);
    if (!reader) return nullptr;
    // A file that does not open leaves the stream failed, and the load reports it.
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    if (reader->LoadFile(in) != LUTStatus::Ok) return nullptr;
    // The 1-D table is looked at first, so it decides the kind of mapper whenever it has rows.
    if (!reader->table1D.empty()) {
        auto mapper = std::make_shared<LinearLUTMapper>();
        std::copy(reader->domainMin, reader->domainMin + 3, mapper->domainMin);
        std::copy(reader->domainMax, reader->domainMax + 3, mapper->domainMax);
        // The size is taken before the move, because table1D no longer holds the rows afterwards.
        mapper->size = int32_t(reader->table1D.size());
        mapper->table = std::move(reader->table1D);
        return mapper;
    }
    // Without this check the mapper would have size 0 and hand every colour back unchanged, hiding
    // that there is no table.
    if (reader->table3D.empty()) return nullptr;
    auto mapper = std::make_shared<TetrahedralLUTMapper>();
    std::copy(reader->domainMin, reader->domainMin + 3, mapper->domainMin);
    std::copy(reader->domainMax, reader->domainMax + 3, mapper->domainMax);
    mapper->size = int32_t(reader->table3D.size());
    // Moved rather than copied, since a side of 256 means 16,777,216 entries, about 200 MB. The
    // size above has to be read first.
    mapper->table = std::move(reader->table3D);
    return mapper;
}

std::string describeLUTStatus(int32_t status) {
    switch (status) {
        case LUTStatus::Ok: return "the table loaded";
        case LUTStatus::NotLoaded: return "the table was not loaded";
        case LUTStatus::ReadFailed: return "a line or a keyword's values cannot be read";
        case LUTStatus::WriteFailed: return "the table could not be written";
        case LUTStatus::UnexpectedEnd: return "the file ends early";
        case LUTStatus::NoLineSeparator: return "no line break near the start of the file";
        case LUTStatus::BadKeyword: return "an unknown or repeated keyword";
        case LUTStatus::TitleWithoutQuote: return "the title is not in double quotes";
        case LUTStatus::DomainReversed: return "a domain minimum is not below its maximum";
        case LUTStatus::SizeOutOfRange: return "the table size is missing or out of range";
        case LUTStatus::BadTableRow: return "a table row is missing or cannot be read";
        default: return "status " + std::to_string(status);
    }
}

// Clearing `why` first keeps a sentence from an earlier call from outliving a success.
std::shared_ptr<const LUTTransform> CreateLUTTransform(const std::string& path, std::string& why) {
    why.clear();
    const std::shared_ptr<BaseLUTReader> reader = CreateLUTReader(path);
    if (!reader) {
        why = "\"" + getFileExtension(path) + "\" is not a table format (cube, 3dl, look or csp)";
        return nullptr;
    }
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    // Checked before the load so that a file that does not open gets its own sentence instead of a
    // parsing error.
    if (!in) {
        why = "the file cannot be opened";
        return nullptr;
    }
    if (reader->LoadFile(in) != LUTStatus::Ok) {
        // The reader's own sentence is preferred because it can name a row or keyword. LUTLook,
        // for example, returns a bare SizeOutOfRange for a side of 300, and the general sentence
        // stands in.
        why = reader->failure.empty() ? describeLUTStatus(reader->status) : reader->failure;
        return nullptr;
    }
    // Only for cube files is the domain the range of the table's input. A csp domain is the input
    // range of its pre-tables, which already lead to 0..1, so applying it as well would scale the
    // colour twice.
    return LUTTransform::fromReader(*reader, dynamic_cast<LUTCube*>(reader.get()) != nullptr, why);
}

}  // namespace vexa
