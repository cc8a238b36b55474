/*
 * Walks a folder tree, keeps one raw file for each model name the platform reports, then opens the
 * kept files with LibRaw to print the table. A row joins two readings of one file: its pixel size
 * comes from the platform's properties, its make and model from LibRaw. The map filled during the
 * walk links the two phases, and its key order is the order of the rows.
 */
#include <vexa/io/imageio/CameraParameterCollection.h>

#include <iostream>
#include <map>
#include <memory>

#include <boost/filesystem.hpp>
#include <libraw/libraw.h>

#include <vexa/io/FileProbe.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/io/imageio/CoreGraphicsHelpers.h>

namespace vexa {

namespace {

struct CameraSample {
    std::string path;
    unsigned width = 0;
    unsigned height = 0;
};

// The first file of each model, in byte order of the model text.
void collect(const boost::filesystem::path& file, std::map<std::string, CameraSample>& cameras) {
    const std::string path = file.string();
    if (!ImageReader::instance()->isRawImageFile(path)) return;
    const imageio::ImageSourceRef source = FileProbe::of(path)->source();
    if (!source) return;
    const std::optional<imageio::Dictionary> properties = ExtractProperties(source);
    if (!properties) return;
    const imageio::Value* width = properties->find(imageio::key::PixelWidth);
    const imageio::Value* height = properties->find(imageio::key::PixelHeight);
    const imageio::Dictionary* tiff = properties->dictionary(imageio::key::TIFFDictionary);
    const imageio::Value* model = tiff ? tiff->find(imageio::key::TIFFModel) : nullptr;
    // The model text becomes the map key, so a file without a string model, or without both sizes,
    // is left out.
    if (!width || !height || !model || !model->isString()) return;
    // emplace leaves an existing entry alone, so the first file met for a model supplies both path
    // and size.
    cameras.emplace(model->string(), CameraSample{path, unsigned(width->number()), unsigned(height->number())});
}

}  // namespace

void develop_CollectCamerasParamsFromRawFiles(std::string folder) {
    std::map<std::string, CameraSample> cameras;
    magick::initialize();
    try {
        // An exception ends the walk but not the tool: the cameras gathered so far are still
        // printed.
        for (boost::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it)
            collect(it->path(), cameras);
    } catch (const boost::filesystem::filesystem_error& e) {
        std::cout << e.what() << "\n";  // stdout: this developer tool's whole output is its printed table
    } catch (...) {
        std::cout << "Exception: recursive directory iteration\n";  // stdout: as above
    }
    std::cout << "Cameras found: " << cameras.size() << "\n";  // stdout: as above
    for (const auto& [model, sample] : cameras) {
        const auto raw = newRawHandle();
        const bool opened = openRawFile(*raw, sample.path) == LIBRAW_SUCCESS;
        // LibRaw's fields are read only after a successful open; otherwise the make is empty and
        // the platform's model stands in, as in //{"", "M1", 4000, 3000},// path.
        const std::string make = opened ? raw->imgdata.idata.make : "";
        const std::string name = opened ? raw->imgdata.idata.model : model;
        std::cout << (opened ? "" : "//") << "{\"" << make << "\", \"" << name << "\", " << sample.width << ", "  // stdout: the table is the output
                  << sample.height << "},// " << sample.path << "\n";
    }
}

}  // namespace vexa
