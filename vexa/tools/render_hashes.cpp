// Development tool: one line per render, "<name> <ok> <SHA3-256 of the output floats>", for a
// before/after comparison of a change that must not move a pixel (a reshaping of the library).
//   vx_render_hashes [--effects] [--merges] [--raws] > hashes.txt
//   vx_render_hashes --merges [--only FOLDER] [--keep DIR] [--against DIR] [--files PATH...]
// --keep writes each merge's (or raw's) floats to DIR, with an 8-bit sRGB picture to look at;
// --against reads a kept one back and prints the mean absolute difference and both means, for a
// change that may move pixels by a bound. --files merges the files named after it instead.
// --raws develops every camera raw and DNG under raw-real and raw-synth as a full HDR open does
// (the raw development benchmark's flags); --only then names one file.
// Every factory effect renders a sample photo twice, at its defaults and with every slider at
// 70 % of its range; the merges are four sample brackets from their files. The samples come from
// $VX_TESTDATA (default ../shared/testdata).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/effects/EffectFactory.h>
#include <vexa/color/ColorTransform.h>
#include <vexa/core/CropDescription.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/Hash/SHA3.h>

namespace {

// The default is relative to the working directory, so without the variable the tool finds its
// samples only when started from the right place.
std::filesystem::path sampleRoot() {
    const char* env = std::getenv("VX_TESTDATA");
    return env ? std::filesystem::path(env) : std::filesystem::path("../shared/testdata");
}

// The size goes into the hash ahead of the pixels, so two images with the same floats but other
// dimensions differ. A null image gives "none", which keeps a failed render visible as a line of
// its own.
std::string hashOf(const vexa::ImageDataPtrConst& image) {
    if (!image) return "none";
    SHA3 sha;
    const vexa::Size size = image->size();
    sha.add(&size, sizeof size);
    sha.add(image->data(), size_t(image->area()) * sizeof(vexa::PixelRGB<float>));
    return sha.getHash();
}

void effects() {
    const auto path = sampleRoot() / "brackets-stlouis-arch" / "1_StLouisArchMultExpEV-1.82.jpeg";
    const auto read = vexa::ImageReader::instance()->open(path.string(), vexa::Size{480, -1},
                                                          vexa::ImageReaderOpenFlag_None, nullptr);
    if (!read.image) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        // This ends the whole process, so merges and raws asked for in the same run do not start.
        std::exit(1);
    }
    const vexa::ImageDataPtr source = std::make_shared<vexa::ImageData>(*read.image->imageData(vexa::Size{}, vexa::Rect{}, false));
    const auto& factory = vexa::EffectFactory::instance();
    for (const std::string& id : factory.supportedEffects()) {
        // Each pass makes a new effect, so nothing the default render left in an instance can
        // reach the 70 % render.
        for (const bool moved : {false, true}) {
            const auto effect = factory.makeEffectWithID(id, nullptr);
            if (!effect) continue;
            std::vector<vexa::Parameter> list = effect->getDefaultParameters();
            // A range of 1 to 55 gives 1 + 0.7 * 54 = 38.8. The value is measured from minValue,
            // so ranges that do not start at zero land at the same relative place.
            if (moved)
                for (vexa::Parameter& p : list) p.setValue(p.minValue + 0.7f * (p.maxValue - p.minValue));
            effect->setParameters(list);
            vexa::EffectCallContext ctx;
            // The input is a fresh copy for every render: an effect that writes into it cannot
            // change what the next one sees.
            ctx.input = std::make_shared<vexa::ImageData>(*source);
            ctx.output = std::make_shared<vexa::ImageData>(source->size(), source->colorProfileType());
            ctx.roi = source->rect();
            ctx.image = read.image;
            const bool ok = effect->processImage(ctx);
            // The output is hashed even when processImage returns false, so the hash then covers
            // whatever the output holds at that point.
            std::printf("%s%s %d %s\n", id.c_str(), moved ? "@70%" : "", int(ok), hashOf(ctx.output).c_str());
            // Flushing each line keeps the finished results in a redirected file if a later render
            // crashes.
            std::fflush(stdout);
        }
    }
}

// Slashes are flattened so that no subfolder is needed: "raw-synth/stlouis-bayer" is kept as
// "raw-synth_stlouis-bayer.f32". Both keep and compare build their path here, so a change to the
// naming cuts off files kept earlier.
std::string keptName(const char* folder) {
    std::string name = folder;
    std::replace(name.begin(), name.end(), '/', '_');
    return name + ".f32";
}

// The layout is the Size as it lies in memory, then the floats, and compare reads them back in
// that order. Both sides must therefore agree on the layout of Size and PixelRGB. The directory
// has to exist beforehand, since opening a stream does not create it.
void keep(const vexa::ImageDataPtrConst& image, const std::filesystem::path& dir, const char* folder) {
    std::ofstream out(dir / keptName(folder), std::ios::binary);
    const vexa::Size size = image->size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(image->data()),
              std::streamsize(size_t(image->area()) * sizeof(vexa::PixelRGB<float>)));
    std::vector<vexa::PixelRGB_8> shown(size_t(image->area()));
    // If the conversion to sRGB fails, only the picture is left out; the floats needed for a
    // comparison are already written.
    if (!vexa::colorTransformIpp(image->data(), shown.data(), image->colorProfileType(), vexa::ImageDataColorProfileType_sRGB,
                                 vexa::ImageDataType_RGB, size))
        return;
    std::string name = keptName(folder);
    // Four characters are cut because keptName ends in ".f32".
    std::ofstream picture(dir / (name.substr(0, name.size() - 4) + ".ppm"), std::ios::binary);
    picture << "P6 " << size.width << ' ' << size.height << " 255\n";
    picture.write(reinterpret_cast<const char*>(shown.data()), std::streamsize(shown.size() * 3));
}

void compare(const vexa::ImageDataPtrConst& image, const std::filesystem::path& dir, const char* folder) {
    std::ifstream in(dir / keptName(folder), std::ios::binary);
    vexa::Size size{};
    in.read(reinterpret_cast<char*>(&size), sizeof size);
    // A missing file fails the read and a kept merge of another size fails the match; both end
    // here, before the pixel loop could pair floats of different places.
    if (!in || size.width != image->size().width || size.height != image->size().height) {
        std::printf("  no kept merge of that size in %s\n", dir.c_str());
        return;
    }
    const size_t n = size_t(image->area()) * 3;
    std::vector<float> kept(n);
    in.read(reinterpret_cast<char*>(kept.data()), std::streamsize(n * sizeof(float)));
    const float* now = reinterpret_cast<const float*>(image->data());
    double diff = 0, meanNow = 0, meanKept = 0, worst = 0;
    for (size_t i = 0; i < n; ++i) {
        // The subtraction and the sums run in double, so small differences are not lost while many
        // millions of floats are added.
        const double d = std::abs(double(now[i]) - kept[i]);
        diff += d, meanNow += now[i], meanKept += kept[i], worst = std::max(worst, d);
    }
    // The percentages divide sum by sum, as the count n cancels out. A mean difference of 0.001
    // against a kept mean of 0.2 prints 0.50 %, and a mean that moved from 0.20 to 0.21 prints
    // +5.00 %.
    std::printf("  mean abs difference %.5f (%.2f %% of the kept mean), means %.5f kept %.5f (%+.2f %%), largest %.4f\n",
                diff / n, 100 * diff / meanKept, meanNow / n, meanKept / n, 100 * (meanNow / meanKept - 1), worst);
}

struct Sample {
    const char* folder;
    bool ghost;
};

void merge(const char* name, std::vector<std::string> paths, bool ghost, const char* keepDir, const char* againstDir) {
    // Directory iteration has no fixed order, and the reference index below picks by position, so
    // the paths are sorted to make runs repeatable.
    std::sort(paths.begin(), paths.end());
    vexa::HDRSettings settings;
    settings.alignment = true;
    settings.ghostReduction = ghost;
    // Five files give index 2, the middle one; four also give 2, the later of the two in the
    // middle.
    settings.ghostRefImageIdx = int(paths.size() / 2);
    const auto result = vexa::make_HDR(paths, settings, vexa::SizeZero, {});
    // The result's second half is the middle bracket; the merge is the image.
    const vexa::ImageDataPtr merged = result.first ? result.first->imageData(vexa::SizeZero, vexa::RectZero, true) : nullptr;
    std::printf("merge:%s %d %s\n", name, int(bool(merged)), hashOf(merged).c_str());
    if (merged && keepDir) keep(merged, keepDir, name);
    if (merged && againstDir) compare(merged, againstDir, name);
    std::fflush(stdout);
}

void merges(const char* only, const char* keepDir, const char* againstDir) {
    const Sample samples[] = {{"brackets-stlouis-arch", false},
                              {"raw-synth/stlouis-bayer", false},
                              {"brackets-ghost-people", true},
                              {"brackets-d800-36mp", false}};
    for (const Sample& sample : samples) {
        // The folder must match exactly here, "raw-synth/stlouis-bayer" for example, while raws
        // accepts any part of the name.
        if (only && std::strcmp(only, sample.folder)) continue;
        std::vector<std::string> paths;
        std::error_code ec;
        // With an error code passed in, a folder that cannot be opened gives an empty iteration
        // instead of an exception, and merge is then called with an empty list.
        for (const auto& entry : std::filesystem::directory_iterator(sampleRoot() / sample.folder, ec))
            if (entry.path().extension() != ".md") paths.push_back(entry.path().string());
        merge(sample.folder, paths, sample.ghost, keepDir, againstDir);
    }
}

void raws(const char* only, const char* keepDir, const char* againstDir) {
    std::vector<std::filesystem::path> paths;
    for (const char* folder : {"raw-real", "raw-synth"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sampleRoot() / folder, ec)) {
            const auto ext = entry.path().extension();
            // Notes and JPEG pictures beside the raws are skipped. The extension test is
            // case-sensitive, so only the lower-case spellings are left out.
            if (entry.is_regular_file() && ext != ".md" && ext != ".jpg") paths.push_back(entry.path());
        }
    }
    // Both folders are sorted as one list, so two runs print their lines in the same order and the
    // outputs can be compared line by line.
    std::sort(paths.begin(), paths.end());
    const auto flags = vexa::ImageReaderOpenFlag(vexa::ImageReaderOpenFlag_HDRFullOpen &
                                                 ~vexa::ImageReaderOpenFlag_FastRawOpening);
    for (const auto& path : paths) {
        const std::string name = "raw:" + std::filesystem::relative(path, sampleRoot()).string();
        // The search covers the whole name, prefix and folder included, so "raw-synth" selects
        // that entire folder and a file name selects one raw.
        if (only && name.find(only) == std::string::npos) continue;
        vexa::ImagePtr image;
        // Success needs both the NoError code and an image; anything else prints 0 and "none", and
        // the loop goes on to the next file.
        const bool ok = vexa::rawImageRead(path.string(), image, flags, nullptr) == vexa::NoError && image;
        const vexa::ImageDataPtr developed = ok ? image->imageData(vexa::SizeZero, vexa::RectZero, true) : nullptr;
        std::printf("%s %d %s\n", name.c_str(), int(bool(developed)), hashOf(developed).c_str());
        if (developed && keepDir) keep(developed, keepDir, name.c_str());
        if (developed && againstDir) compare(developed, againstDir, name.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the effects and merges run. Once any argument is given, each part runs
    // only if its own switch is present, and raws always need theirs.
    bool wantEffects = argc < 2, wantMerges = argc < 2, wantRaws = false;
    const char *only = nullptr, *keepDir = nullptr, *againstDir = nullptr;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--effects")) wantEffects = true;
        if (!std::strcmp(argv[i], "--merges")) wantMerges = true;
        if (!std::strcmp(argv[i], "--raws")) wantRaws = true;
        // An option that takes a value is ignored when it stands last, since there is nothing
        // after it to read.
        if (i + 1 < argc && !std::strcmp(argv[i], "--only")) only = argv[++i];
        if (i + 1 < argc && !std::strcmp(argv[i], "--keep")) keepDir = argv[++i];
        if (i + 1 < argc && !std::strcmp(argv[i], "--against")) againstDir = argv[++i];
        // Everything after --files is taken as a path and the loop ends, so other options must
        // come before it.
        if (!std::strcmp(argv[i], "--files")) files.assign(argv + i + 1, argv + argc), i = argc;
    }
    // A file list replaces the sample runs entirely and is merged with ghost reduction off.
    if (!files.empty()) {
        merge("files", files, false, keepDir, againstDir);
        return 0;
    }
    if (wantEffects) effects();
    if (wantMerges) merges(only, keepDir, againstDir);
    if (wantRaws) raws(only, keepDir, againstDir);
    return 0;
}
