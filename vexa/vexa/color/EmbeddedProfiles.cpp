/*
 * Builds a small set of ICC colour profiles in memory with Little CMS, from a table of
 * colorimetric constants, and serves their bytes by file name or by profile type. The bytes are
 * the common source: lookups hand out pointers into one shared table, and the matrices and curve
 * kinds for closed-form conversion are read back from it. Opening a profile from bytes compares
 * them with that table, and a match with an sRGB-curve entry gets its sampled curve replaced by
 * the formula, so that float values outside [0, 1] survive.
 */
#include <vexa/color/EmbeddedProfiles.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <lcms2.h>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

// One row of constants from which buildProfile makes a complete profile. The row's index also
// addresses the built bytes and the matrix shapers, so the three stay parallel.
struct Colourimetry {
    const char* fileName;
    const char* description;
    double version;
    // Goes into the media white point tag alone; the RGB to XYZ matrix comes from the colorants.
    cmsCIEXYZ white;
    // In the RGB rows the three colorants add up to about D50 white, a useful check after an edit:
    // for sRGB.icc, X is 0.43607 + 0.38515 + 0.14307 = 0.96429.
    cmsCIEXYZ red, green, blue;  // D50-adapted colorants
    enum Curve { Gamma, SRGB } curve;
    // Read only when curve is Gamma; the SRGB rows leave it 0. The values are whole multiples of
    // 1/256, which a version 2 curve tag holds exactly as 8.8 fixed point: 563/256 is 2.19921875.
    double gamma;
    int renderingIntent;
};

// Every profile is a version 2 display-class matrix-shaper with a D50 XYZ connection space.
// The values are the colourimetry of the usual published profiles of these spaces.
const Colourimetry kProfiles[] = {
    {"AdobeRGB1998.icc", "Adobe RGB (1998)", 2.1, {0.95045, 1, 1.08905},
     {0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457},
     Colourimetry::Gamma, 563.0 / 256.0, 0},
    {"AppleRGB.icc", "Apple RGB", 2.1, {0.95045, 1, 1.08905},
     {0.47554, 0.25516, 0.01845}, {0.33972, 0.67259, 0.11333}, {0.14896, 0.07225, 0.69312},
     Colourimetry::Gamma, 461.0 / 256.0, 0},
    {"KelvraRGB.icc", "KelvraRGB", 2.3, {0.96396, 1, 0.82414},
     {0.79752, 0.28799, 0.00002}, {0.13525, 0.71188, -0.00003}, {0.03143, 0.00012, 0.82494},
     Colourimetry::SRGB, 0, 0},
    {"prophoto-linear.icc", "ProPhoto RGB", 2.1, {0.96420, 1, 0.82489},
     {0.79767, 0.28804, 0}, {0.13519, 0.71188, 0}, {0.03134, 0.00009, 0.82491},
     Colourimetry::Gamma, 1.0, 0},
    {"ProPhoto.icc", "ProPhoto RGB", 2.3, {0.96396, 1, 0.82414},
     {0.79752, 0.28799, 0.00002}, {0.13525, 0.71188, -0.00003}, {0.03143, 0.00012, 0.82494},
     Colourimetry::Gamma, 460.0 / 256.0, 0},
    {"sRGB-linear.icc", "sRGB built-in", 2.3, {0.95015, 1, 1.08826},
     {0.43585, 0.22238, 0.01392}, {0.38533, 0.71704, 0.09714}, {0.14302, 0.06059, 0.71384},
     Colourimetry::Gamma, 1.0, 0},
    {"sRGB.icc", "sRGB IEC61966-2.1", 2.1, {0.95045, 1, 1.08905},
     {0.43607, 0.22249, 0.01392}, {0.38515, 0.71687, 0.09708}, {0.14307, 0.06061, 0.71410},
     Colourimetry::SRGB, 0, 0},
    // Bradford adaptation from D65 to D50 as colorants: the channels are XYZ relative to D65.
    {"D65_XYZ.icc", "D65 XYZ profile", 2.4, {0.96420, 1, 0.82491},
     {1.04791, 0.02960, -0.00925}, {0.02293, 0.99046, 0.01506}, {-0.05020, -0.01707, 0.75179},
     Colourimetry::Gamma, 1.0, 1},
    {"DCI-P3.icc", "DCI-P3", 2.1, {0.99701, 1, 0.99701},
     {0.56000, 0.26392, -0.00061}, {0.25140, 0.67213, 0.04240}, {0.15280, 0.06395, 0.78310},
     Colourimetry::Gamma, 666.0 / 256.0, 0},
};
constexpr size_t kProfileCount = std::size(kProfiles);

// The 1024-entry sampled sRGB decoding curve of the IEC 61966-2.1 profile, as stored.
cmsToneCurve* sampledSRGBCurve() {
    std::array<cmsUInt16Number, 1024> table;
    for (size_t i = 0; i < table.size(); ++i) {
        // Dividing by 1023 puts the last entry exactly at 1. Entries 0 to 41 fall on the linear
        // segment (41/1023 is about 0.0401) and the power takes over at 42; entry 1, for example,
        // becomes 0.0009775 / 12.92 * 65535, rounded to 5.
        const double x = double(i) / double(table.size() - 1);
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        table[i] = cmsUInt16Number(std::lround(y * 65535.0));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
}

// The same curve in closed form: the linear segment carries on below 0, the power above 1.
cmsToneCurve* analyticSRGBCurve() {
    // The order is that of Little CMS type 4, g, a, b, c, d: (a*x + b)^g from d upwards and c*x
    // below it. So -0.1292 gives -0.01, and 1.2 gives about 1.52.
    const cmsFloat64Number params[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Returns an empty vector on any failure, which callers take to mean that the profile is
// unavailable.
std::vector<unsigned char> buildProfile(const Colourimetry& c) {
    std::vector<unsigned char> bytes;
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h) return bytes;
    // Set before the tags, because Little CMS picks each tag's encoding by the profile version.
    cmsSetProfileVersion(h, c.version);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, cmsUInt32Number(c.renderingIntent));

    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", c.description);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsToneCurve* curve = c.curve == Colourimetry::SRGB ? sampledSRGBCurve() : cmsBuildGamma(nullptr, c.gamma);

    // From here a failure skips the remaining writes but still reaches the cleanup below, so every
    // object is released on one path.
    bool ok = desc && copyright && curve;
    ok = ok && cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    ok = ok && cmsWriteTag(h, cmsSigCopyrightTag, copyright);
    ok = ok && cmsWriteTag(h, cmsSigMediaWhitePointTag, &c.white);
    ok = ok && cmsWriteTag(h, cmsSigRedColorantTag, &c.red);
    ok = ok && cmsWriteTag(h, cmsSigGreenColorantTag, &c.green);
    ok = ok && cmsWriteTag(h, cmsSigBlueColorantTag, &c.blue);
    ok = ok && cmsWriteTag(h, cmsSigRedTRCTag, curve);
    // Green and blue share red's stored curve, which is why reading the red curve alone is enough
    // later.
    ok = ok && cmsLinkTag(h, cmsSigGreenTRCTag, cmsSigRedTRCTag);
    ok = ok && cmsLinkTag(h, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills the buffer.
    if (ok && cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(h, bytes.data(), &size)) bytes.clear();
    }
    // cmsWriteTag stored its own copies, so these objects still belong to this function.
    if (curve) cmsFreeToneCurve(curve);
    if (desc) cmsMLUfree(desc);
    if (copyright) cmsMLUfree(copyright);
    cmsCloseProfile(h);
    return bytes;
}

// Built once, on first use, and only read afterwards.
const std::array<std::vector<unsigned char>, kProfileCount>& profileBytes() {
    static const auto table = [] {
        std::array<std::vector<unsigned char>, kProfileCount> t;
        // The first request for one profile builds them all. A failed build leaves its entry empty
        // and is not tried again.
        for (size_t i = 0; i < kProfileCount; ++i) t[i] = buildProfile(kProfiles[i]);
        return t;
    }();
    return table;
}

const char* fileNameForType(ImageDataColorProfileType type) {
    switch (type) {
        case ImageDataColorProfileType_sRGB: return "sRGB.icc";
        case ImageDataColorProfileType_LinearSRGB: return "sRGB-linear.icc";
        case ImageDataColorProfileType_KelvraRGB: return "KelvraRGB.icc";
        case ImageDataColorProfileType_ProPhoto: return "ProPhoto.icc";
        case ImageDataColorProfileType_AdobeRGB: return "AdobeRGB1998.icc";
        case ImageDataColorProfileType_D65XYZ: return "D65_XYZ.icc";
        case ImageDataColorProfileType_DCIP3: return "DCI-P3.icc";
        default: return nullptr;
    }
}

}  // namespace

// The pointer refers to the static table, so the caller must not free it. On failure the result is
// null and the size, if given, is 0.
const unsigned char* find_embedded_ICCProfile(const char* name, unsigned long* size) {
    if (!size) return nullptr;
    *size = 0;
    if (!name) return nullptr;
    for (size_t i = 0; i < kProfileCount; ++i) {
        if (std::strcmp(kProfiles[i].fileName, name) != 0) continue;
        const auto& bytes = profileBytes()[i];
        if (bytes.empty()) return nullptr;
        *size = bytes.size();
        return bytes.data();
    }
    return nullptr;
}

// The caller closes the returned handle. Profiles that match no built-in sRGB-curve entry byte for
// byte are opened as they are.
cmsHPROFILE openUnboundedProfile(const void* bytes, size_t size) {
    if (!bytes) return nullptr;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
    if (!h) return nullptr;
    for (size_t i = 0; i < kProfileCount; ++i) {
        if (kProfiles[i].curve != Colourimetry::SRGB) continue;  // a stored gamma is already analytic
        const auto& stored = profileBytes()[i];
        // The sizes are compared first, so memcmp never reads past the shorter buffer.
        if (stored.size() != size || std::memcmp(stored.data(), bytes, size) != 0) continue;
        // Only the open handle changes: the stored bytes stay the sampled profile.
        cmsToneCurve* curve = analyticSRGBCurve();
        // All three channels are written, since any one left out would keep the sampled curve,
        // which ends at 0 and 1.
        const bool ok = curve && cmsWriteTag(h, cmsSigRedTRCTag, curve) && cmsWriteTag(h, cmsSigGreenTRCTag, curve) &&
                        cmsWriteTag(h, cmsSigBlueTRCTag, curve);
        if (curve) cmsFreeToneCurve(curve);
        if (!ok) {
            // A handle with only some curves replaced would treat the channels differently, so it
            // is not returned.
            cmsCloseProfile(h);
            return nullptr;
        }
        break;
    }
    return h;
}

// Fills a row-major matrix that takes linear RGB to XYZ, one column per channel: for DCI-P3 the
// first row is about 0.560, 0.251, 0.153. On false, earlier columns may already be written.
bool readColorants(cmsHPROFILE h, double toXYZ[9]) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tags[c]));
        if (!xyz) return false;
        toXYZ[c] = xyz->X;
        toXYZ[3 + c] = xyz->Y;
        toXYZ[6 + c] = xyz->Z;
    }
    return true;
}

// Leaves shaper untouched when it returns false.
bool builtinMatrixShaper(ImageDataColorProfileType type, MatrixShaper& shaper) {
    // Read back from the stored bytes, so that the colorants are the ones every transform sees.
    static const auto shapers = [] {
        std::array<MatrixShaper, kProfileCount> t{};
        std::array<bool, kProfileCount> ok{};
        for (size_t i = 0; i < kProfileCount; ++i) {
            const auto& bytes = profileBytes()[i];
            cmsHPROFILE h = bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
            // ok stays false for this entry, so later requests for it fail.
            if (!h) continue;
            ok[i] = readColorants(h, t[i].toXYZ);
            const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(h, cmsSigRedTRCTag));
            if (kProfiles[i].curve == Colourimetry::SRGB) {
                // The kind comes from the table row, because the stored curve is a list of samples
                // that does not name its formula.
                t[i].curve = MatrixShaper::SRGB;
            } else if (trc && cmsIsToneCurveLinear(trc)) {
                // Tested before the power case, so a gamma of 1.0 ends up here and needs no
                // exponent.
                t[i].curve = MatrixShaper::Linear;
            } else {
                // A stored gamma reads back as a type 1 parametric curve, its exponent exact.
                t[i].curve = MatrixShaper::Power;
                ok[i] = ok[i] && trc && cmsGetToneCurveParametricType(trc) == 1;
                t[i].gamma = ok[i] ? cmsGetToneCurveParams(trc)[0] : 0;
                ok[i] = ok[i] && t[i].gamma > 0;
            }
            // The curve belongs to the handle, so its exponent had to be copied out before this.
            cmsCloseProfile(h);
        }
        return std::pair{t, ok};
    }();
    const char* name = fileNameForType(type);
    if (!name) return false;
    for (size_t i = 0; i < kProfileCount; ++i) {
        if (std::strcmp(kProfiles[i].fileName, name) != 0) continue;
        if (!shapers.second[i]) return false;
        shaper = shapers.first[i];
        return true;
    }
    return false;
}

// Gives null bytes and size 0 on failure; only a type without a file name is reported. The bytes
// stay owned by the static table.
size_t getEmbeddedColorProfile(const void*& bytes, ImageDataColorProfileType type) {
    bytes = nullptr;
    const char* name = fileNameForType(type);
    if (!name) {
        writeDiagnostic("Unsupported colorProfile");
        return 0;
    }
    unsigned long size = 0;
    bytes = find_embedded_ICCProfile(name, &size);
    return bytes ? size_t(size) : 0;
}

}  // namespace vexa
