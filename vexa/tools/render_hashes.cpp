// Development tool: one line per render, "<name> <ok> <SHA3-256 of the output floats>", for a
// before/after comparison of a change that must not move a pixel (a reshaping of the library).
//   vx_render_hashes [--effects] [--merges] > hashes.txt
// Every factory effect renders a sample photo twice, at its defaults and with every slider at
// 70 % of its range; the merges are four sample brackets from their files. The samples come from
// $VX_TESTDATA (default ../shared/testdata).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <vexa/effects/EffectFactory.h>
#include <vexa/core/CropDescription.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/Hash/SHA3.h>

namespace {

std::filesystem::path sampleRoot() {
    const char* env = std::getenv("VX_TESTDATA");
    return env ? std::filesystem::path(env) : std::filesystem::path("../shared/testdata");
}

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
        std::exit(1);
    }
    const vexa::ImageDataPtr source = std::make_shared<vexa::ImageData>(*read.image->imageData(vexa::Size{}, vexa::Rect{}, false));
    const auto& factory = vexa::EffectFactory::instance();
    for (const std::string& id : factory.supportedEffects()) {
        for (const bool moved : {false, true}) {
            const auto effect = factory.makeEffectWithID(id, nullptr);
            if (!effect) continue;
            std::vector<vexa::Parameter> list = effect->getDefaultParameters();
            if (moved)
                for (vexa::Parameter& p : list) p.setValue(p.minValue + 0.7f * (p.maxValue - p.minValue));
            effect->setParameters(list);
            vexa::EffectCallContext ctx;
            ctx.input = std::make_shared<vexa::ImageData>(*source);
            ctx.output = std::make_shared<vexa::ImageData>(source->size(), source->colorProfileType());
            ctx.roi = source->rect();
            ctx.image = read.image;
            const bool ok = effect->processImage(ctx);
            std::printf("%s%s %d %s\n", id.c_str(), moved ? "@70%" : "", int(ok), hashOf(ctx.output).c_str());
            std::fflush(stdout);
        }
    }
}

void merges() {
    struct Sample {
        const char* folder;
        bool ghost;
    };
    const Sample samples[] = {{"brackets-stlouis-arch", false},
                              {"raw-synth/stlouis-bayer", false},
                              {"brackets-ghost-people", true},
                              {"brackets-d800-36mp", false}};
    for (const Sample& sample : samples) {
        std::vector<std::string> paths;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(sampleRoot() / sample.folder, ec))
            if (entry.path().extension() != ".md") paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        vexa::HDRSettings settings;
        settings.alignment = true;
        settings.ghostReduction = sample.ghost;
        settings.ghostRefImageIdx = int(paths.size() / 2);
        const auto result = vexa::make_HDR(paths, settings, vexa::SizeZero, {});
        std::printf("merge:%s %d %s\n", sample.folder, int(bool(result.second)), hashOf(result.second).c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool wantEffects = argc < 2, wantMerges = argc < 2;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--effects")) wantEffects = true;
        if (!std::strcmp(argv[i], "--merges")) wantMerges = true;
    }
    if (wantEffects) effects();
    if (wantMerges) merges();
    return 0;
}
