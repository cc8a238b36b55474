#include <vexa/color/lut/LUTCube.h>

#include <sstream>

namespace vexa {

namespace {

constexpr int32_t kMaxSize1D = 65536;
constexpr int32_t kMaxSize3D = 256;
constexpr int kRowPrecision = 6;
constexpr size_t kSeparatorSearch = 252;
constexpr int kMostPrecision = 9;  // enough for any float to read back as itself

std::string written(float v, int precision) {
    std::ostringstream s;
    s.precision(precision);
    s << v;
    return s.str();
}

float reread(const std::string& text) {
    float v = 0.0f;
    std::istringstream(text) >> v;
    return v;
}

void writeRow(std::ostream& out, float r, float g, float b) { out << r << ' ' << g << ' ' << b << '\n' << std::flush; }

}  // namespace

int32_t LUTCube::LoadFile(std::istream& in) {
    beginLoad(in, 1.0f);
    if (status != LUTStatus::Ok) return fail(status, "no line break near the start of the file");

    bool titleSeen = false, minSeen = false, maxSeen = false;
    // Resolve files may give a 1-D shaper and a 3-D table, each with its input range; the
    // shaper's rows come first.
    int32_t n1D = 0, n3D = 0;
    bool range1DSeen = false, range3DSeen = false;
    float range1D[2] = {0.0f, 1.0f}, range3D[2] = {0.0f, 1.0f};
    while (status == LUTStatus::Ok) {
        const std::streampos mark = in.tellg();
        const std::string line = nextContentLine(in);
        if (status != LUTStatus::Ok) {
            fail(status, "the file ends before its table");
            break;
        }
        std::istringstream values(line);
        std::string word;
        if (!(values >> word)) continue;  // white space only
        // Byte-wise: the word begins with + , - . / or a digit, so the table starts here.
        if (word > "+" && word < ":") {
            in.clear();
            in.seekg(mark);
            --lineNumber;
            break;
        }
        if (word == "TITLE" && !titleSeen) {
            titleSeen = true;
            char quote = 0;
            if (!(values >> quote) || quote != '"') {
                fail(LUTStatus::TitleWithoutQuote, "the title is not in double quotes");
                break;
            }
            std::getline(values, title, '"');
        } else if (word == "DOMAIN_MIN" && !minSeen) {
            minSeen = true;
            values >> domainMin[0] >> domainMin[1] >> domainMin[2];
        } else if (word == "DOMAIN_MAX" && !maxSeen) {
            maxSeen = true;
            values >> domainMax[0] >> domainMax[1] >> domainMax[2];
        } else if (word == "LUT_1D_INPUT_RANGE" && !range1DSeen) {
            range1DSeen = true;
            values >> range1D[0] >> range1D[1];
        } else if (word == "LUT_3D_INPUT_RANGE" && !range3DSeen) {
            range3DSeen = true;
            values >> range3D[0] >> range3D[1];
        } else if ((word == "LUT_1D_SIZE" && n1D == 0) || (word == "LUT_3D_SIZE" && n3D == 0)) {
            const bool threeD = word == "LUT_3D_SIZE";
            int32_t n = 0;
            if (!(values >> n)) n = 0;
            if (n < 2 || n > (threeD ? kMaxSize3D : kMaxSize1D)) {
                fail(LUTStatus::SizeOutOfRange, word + " " + std::to_string(n) + " is out of range");
                break;
            }
            (threeD ? n3D : n1D) = n;
        } else {
            fail(LUTStatus::BadKeyword, "unknown or repeated keyword \"" + word + "\"");
            break;
        }
        if (values.fail()) fail(LUTStatus::ReadFailed, "the values of " + word + " cannot be read");
    }

    if (status == LUTStatus::Ok && n1D == 0 && n3D == 0) fail(LUTStatus::SizeOutOfRange, "no table size is given");
    const bool shaped = n1D > 0 && n3D > 0;
    if (status == LUTStatus::Ok) {
        // An input range sets the domain of the table it belongs to; a lone shaper is the table.
        // Without a shaper, a 1-D range is the only domain a 3-D table is given (as colour
        // tools write it): reading it over 0..1 instead would map every colour wrongly.
        const bool lone1DRange = n3D > 0 && n1D == 0 && !range3DSeen && range1DSeen;
        const bool ranged = n3D > 0 ? range3DSeen || lone1DRange : range1DSeen;
        const float* range = n3D > 0 && !lone1DRange ? range3D : range1D;
        if (ranged)
            for (int c = 0; c < 3; ++c) domainMin[c] = range[0], domainMax[c] = range[1];
        for (int c = 0; c < 3 && status == LUTStatus::Ok; ++c)
            if (!(domainMin[c] < domainMax[c])) fail(LUTStatus::DomainReversed, "a domain minimum is not below its maximum");
        if (shaped && !(range1D[0] < range1D[1]))
            fail(LUTStatus::DomainReversed, "the 1-D input range is reversed");
    }
    if (status != LUTStatus::Ok) return status;

    if (shaped) {
        // The shaper goes to the pre-tables, evenly spread over its input range.
        for (PreTable& t : preTable) t.in.resize(size_t(n1D)), t.out.resize(size_t(n1D));
        for (int32_t i = 0; i < n1D && status == LUTStatus::Ok; ++i) {
            const PixelRGB<float> c = ParseTableRow(nextContentLine(in));
            const float x = range1D[0] + (range1D[1] - range1D[0]) * float(i) / float(n1D - 1);
            const float v[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) preTable[k].in[size_t(i)] = x, preTable[k].out[size_t(i)] = v[k];
        }
        if (status != LUTStatus::Ok) return fail(status, "a row of the 1-D shaper cannot be read");
    }
    const int32_t n = n3D > 0 ? n3D : n1D;
    const long long rows = n3D > 0 ? (long long)n * n * n : n;
    {
        // The rows are counted before the table is made: a size of 256 followed by two rows
        // would otherwise claim 200 MB first.
        const std::streampos start = in.tellg();
        const auto line = lineNumber;
        long long present = 0;
        while (present < rows) {
            nextContentLine(in);
            if (status != LUTStatus::Ok) break;
            ++present;
        }
        if (present < rows)
            return fail(LUTStatus::BadTableRow, "the file holds " + std::to_string(present) + " of the " + std::to_string(rows) +
                                    " rows of its table");
        in.clear();
        in.seekg(start);
        lineNumber = line;
    }
    if (!prepareTable(n, n3D > 0)) return fail(status, "the table is too large");
    for (long long i = 0; i < rows && status == LUTStatus::Ok; ++i) {
        const PixelRGB<float> c = ParseTableRow(nextContentLine(in));
        if (status != LUTStatus::Ok) {
            fail(status, "row " + std::to_string(i + 1) + " of " + std::to_string(rows) + " is missing or cannot be read");
            break;
        }
        if (is3D)
            store3D(int32_t(i % n), int32_t(i / n % n), int32_t(i / ((long long)n * n)), c);
        else
            store1D(int32_t(i), c);
    }
    return status;
}

std::string LUTCube::savedTitle(const std::string& title) {
    std::string t = title;
    for (char& c : t)
        if (c == '\n' || c == '\r') c = ' ';
    return t;
}

int32_t LUTCube::SaveFile(std::ostream& out) {
    if (status != LUTStatus::Ok) return status;
    const std::string titleLine = title.empty() ? std::string() : "TITLE \"" + savedTitle(title) + "\"\n";
    // A reader gives up on a file without a line break in its first characters, so a long
    // title goes after the comment line.
    const bool titleFirst = titleLine.size() <= kSeparatorSearch;
    if (titleFirst) out << titleLine << std::flush;
    out << "# Created by LUTCube\n" << std::flush;
    if (!titleFirst) out << titleLine << std::flush;
    // Six digits as a rule; more only where six would make a minimum meet its maximum, which
    // the file would then refuse to load.
    int precision = kRowPrecision;
    auto ordered = [&](int p) {
        for (int c = 0; c < 3; ++c)
            if (!(reread(written(domainMin[c], p)) < reread(written(domainMax[c], p)))) return false;
        return true;
    };
    while (precision < kMostPrecision && !ordered(precision)) ++precision;
    out << "DOMAIN_MIN";
    for (float v : domainMin) out << ' ' << written(v, precision);
    out << '\n' << std::flush << "DOMAIN_MAX";
    for (float v : domainMax) out << ' ' << written(v, precision);
    out << '\n' << std::flush;
    out.precision(kRowPrecision);

    if (!table1D.empty() || (useFlatTable && !is3D && !flatTable.empty())) {
        const bool flat = table1D.empty();
        const size_t n = flat ? flatTable.size() : table1D.size();
        flatSize = int32_t(n);
        out << "LUT_1D_SIZE " << n << '\n' << std::flush;
        for (size_t i = 0; i < n && out.good(); ++i) {
            if (flat)
                writeRow(out, flatTable[i][0], flatTable[i][1], flatTable[i][2]);
            else
                writeRow(out, table1D[i].r, table1D[i].g, table1D[i].b);
        }
    } else if (table3D.empty() && useFlatTable && flatSize > 0) {
        // A table read for upload has only its flat form; writing it from there keeps the file whole.
        const size_t n = size_t(flatSize);
        out << "LUT_3D_SIZE " << n << '\n' << std::flush;
        for (size_t i = 0; i < n * n * n && i < flatTable.size() && out.good(); ++i)
            writeRow(out, flatTable[i][0], flatTable[i][1], flatTable[i][2]);
    } else {
        const size_t n = table3D.size();
        flatSize = int32_t(n);
        out << "LUT_3D_SIZE " << n << '\n' << std::flush;
        for (size_t b = 0; b < n; ++b)
            for (size_t g = 0; g < n; ++g)
                for (size_t r = 0; r < n && out.good(); ++r) {
                    const PixelRGB<float>& c = table3D[r][g][b];
                    writeRow(out, c.r, c.g, c.b);
                }
    }
    out << std::flush;
    return out.good() ? LUTStatus::Ok : LUTStatus::WriteFailed;
}

}  // namespace vexa
