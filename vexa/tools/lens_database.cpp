// Writes the lens database "data.qlcdb" from lensfun's XML database (run by the build), and
// beside it the list of its plain lens names (OUTPUT with the extension ".qlcnames").
//   vx_lens_database OUTPUT.qlcdb LENSFUN.xml...
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/lens/LensfunConverter.h>
#include <vexa/utils/Files/SafeWrite.h>
#include <vexa/utils/Stream/FStream.h>

// Exit status is 2 for too few arguments, 1 for an input that does not open or an exception, and 0
// otherwise. Every XML text is loaded before the one conversion call, so an input that does not
// open ends the run with nothing written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s output.qlcdb lensfun.xml...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> documents;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        documents.push_back(text.str());
    }
    try {
        const vexa::LensfunDatabase db = vexa::convertLensfunDatabase(documents);
        FStream stream;
        vexa::writeLensDatabase(db, &stream);
        // A false return from writeFileSafely becomes an exception carrying its reason, so both
        // writes end in the catch below with status 1.
        auto write = [](const std::string& path, const char* bytes, size_t size) {
            std::string why;
            if (!vexa::writeFileSafely(path, bytes, size, why)) throw std::runtime_error(why);
        };
        std::string namesPath = argv[1];
        // The dot counts as the start of an extension only if no slash follows it:
        // "out/data.qlcdb" becomes "out/data", while "out.d/data" keeps its directory whole.
        if (const size_t dot = namesPath.rfind('.'); dot != std::string::npos && namesPath.find('/', dot) == std::string::npos)
            namesPath.erase(dot);
        namesPath += ".qlcnames";
        const std::string names = vexa::lensDatabaseNames(db);
        // The names are written first: if that fails, the throw skips the database write too.
        write(namesPath, names.data(), names.size());
        write(argv[1], reinterpret_cast<const char*>(stream.data()), size_t(stream.length()));
        std::fprintf(stderr,
                     "%s: %d lensfun lenses, %zu profiles (%d names taken by a richer entry, %d distortion entries "
                     "of other projections); distortion within 0.5 px at 24 MP: %d of %d (worst %.3g half short sides); "
                     "vignetting within 1 %% of flat: %d of %d (worst %.3g)\n",
                     argv[1], db.lenses, db.profiles.size(), db.dropped, db.unsupportedGeometry,
                     db.distortionWithinHalfPixel, db.distortionEntries, db.worstDistortionFit,
                     db.vignetteWithinOnePercent, db.vignetteEntries, db.worstVignetteFit);
        std::vector<double> e = db.distortionErrors;
        std::sort(e.begin(), e.end());
        // With 200 errors the sorted indices are 100, 180 and 198; each index stays below the
        // size, but an empty list has no element to read. Errors count in half short sides, 2000
        // pixels on a 6000 x 4000 frame, so 0.00025 prints as 0.50 px.
        if (!e.empty())
            std::fprintf(stderr, "%s: distortion error on a 24-MP frame: median %.2f px, 90 %% %.2f px, 99 %% %.2f px\n",
                         argv[1], e[e.size() / 2] * 2000, e[e.size() * 9 / 10] * 2000, e[e.size() * 99 / 100] * 2000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
