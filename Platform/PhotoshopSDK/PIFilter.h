#pragma once

// The filter plug-in interface shared by our filter host and our filter plug-ins: the filter
// record a host fills, the callbacks it serves, the suites a plug-in may ask for, the selectors
// and the result codes. Plug-ins are ELF shared objects of this machine with a C entry point
// named in their PiPL resource:
//     extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);
// Both sides are built from this header, so the layout is ours; it is not binary-compatible
// with filters built for other systems, which are refused before loading anyway.

#include <cstdint>

extern "C" {

using OSErr = int16_t;
using SPErr = int32_t;
using Fixed = int32_t;  // 16.16 fixed point
using PIBool = uint8_t;
using ResType = uint32_t;
using DescriptorKeyID = uint32_t;
using DescriptorTypeID = uint32_t;

// Four-character codes, as the interface spells them ('8BIM').
constexpr uint32_t PIFourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Selectors.
enum : int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

// Result codes.
enum : int16_t {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    userCanceledErr = -128,
    errMissingParameter = -1715,
    errPlugInPropertyUndefined = -2096,
    filterBadParameters = -30100,
};
// Suite answers.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = SPErr(PIFourCC("!IMP"));
constexpr SPErr kSPPluginFileSpecUnavailable = SPErr(PIFourCC("P!Fd"));

// Image modes.
enum : int16_t { plugInModeRGBColor = 3, plugInModeRGB48 = 11 };

constexpr uint32_t kPhotoshopSignature = PIFourCC("8BIM");
constexpr uint32_t kFilterKind = PIFourCC("8BFM");
// Host properties.
constexpr uint32_t propTitle = PIFourCC("titl");
constexpr uint32_t propEXIFData = PIFourCC("EXIF");
constexpr uint32_t propPlayingAction = PIFourCC("plip");
constexpr DescriptorTypeID typeAlias = PIFourCC("alis");

struct Point16 { int16_t v, h; };
struct Rect16 { int16_t top, left, bottom, right; };
struct VPoint { int32_t v, h; };
struct VRect { int32_t top, left, bottom, right; };

// A host handle: opaque to the plug-in, reached only through the handle procedures.
struct PIHandleRecord;
using Handle = PIHandleRecord*;
using Ptr = char*;

using TestAbortProc = PIBool (*)();
using ProgressProc = void (*)(int32_t done, int32_t total);
using AdvanceStateProc = OSErr (*)();

struct HandleProcs {
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    Handle (*newProc)(int32_t size);
    void (*disposeProc)(Handle h);
    int32_t (*getSizeProc)(Handle h);
    OSErr (*setSizeProc)(Handle h, int32_t size);
    Ptr (*lockProc)(Handle h, PIBool moveHigh);
    void (*unlockProc)(Handle h);
    void (*recoverSpaceProc)(int32_t size);
    void (*disposeRegularHandleProc)(Handle h);
};

struct PropertyProcs {
    int16_t propertyProcsVersion;
    int16_t numPropertyProcs;
    OSErr (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                             Handle* complexProperty);
    OSErr (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                             Handle complexProperty);
};

// A pixel map handed to displayPixels: planeBytes between the samples of one pixel's planes.
struct PSPixelMap {
    int32_t version;
    VRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
};
// The platform context is the address of whatever the host draws previews into; a host without
// a preview surface ignores it.
using DisplayPixelsProc = OSErr (*)(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                                    void* platformContext);

// The basic suite: how a plug-in reaches the other suites by name and version.
struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
    PIBool (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(int32_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    SPErr (*ReallocateBlock)(void* block, int32_t newSize, void** newblock);
    SPErr (*Undefined)();
};

struct BigDocumentStruct {
    int32_t PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint wholeSize32;
};

// Action descriptors: read and written through the host's procedures; a descriptor is a handle.
using PIDescriptorHandle = Handle;
struct PIOpaqueReadDescriptor;
struct PIOpaqueWriteDescriptor;
using PIReadDescriptor = PIOpaqueReadDescriptor*;
using PIWriteDescriptor = PIOpaqueWriteDescriptor*;

struct ReadDescriptorProcs {
    int16_t readDescriptorProcsVersion;
    int16_t numReadDescriptorProcs;
    // The key list ends with 0.
    PIReadDescriptor (*openReadDescriptorProc)(PIDescriptorHandle descriptor, const DescriptorKeyID* keys);
    OSErr (*closeReadDescriptorProc)(PIReadDescriptor reader);
    // False when no key is left.
    PIBool (*getKeyProc)(PIReadDescriptor reader, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags);
    OSErr (*getAliasProc)(PIReadDescriptor reader, Handle* alias);
};

struct WriteDescriptorProcs {
    int16_t writeDescriptorProcsVersion;
    int16_t numWriteDescriptorProcs;
    PIWriteDescriptor (*openWriteDescriptorProc)();
    OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor writer, PIDescriptorHandle* newDescriptor);
    OSErr (*putAliasProc)(PIWriteDescriptor writer, DescriptorKeyID key, Handle alias);
};

// playInfo: 0 silent, 1 show the dialog, 2 silent unless an error. recordInfo likewise.
enum : int16_t { plugInDialogDontDisplay = 0, plugInDialogDisplay = 1, plugInDialogSilent = 2 };

struct PIDescriptorParameters {
    int16_t descriptorParametersVersion;
    int16_t playInfo;
    int16_t recordInfo;
    PIDescriptorHandle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point16 imageSize;
    int16_t planes;
    Rect16 filterRect;
    int32_t maxSpace;
    int32_t bufferSpace;
    Rect16 inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    Rect16 outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    PIBool isFloating;
    PIBool haveMask;
    PIBool autoMask;
    Rect16 maskRect;
    void* maskData;
    int32_t maskRowBytes;
    uint32_t hostSig;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    Fixed inputRate;
    Fixed maskRate;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    PropertyProcs* propertyProcs;
    AdvanceStateProc advanceState;
    int16_t inTileHeight;
    int16_t inTileWidth;
    int16_t outTileHeight;
    int16_t outTileWidth;
    int16_t inColumnBytes;
    int16_t inPlaneBytes;
    int16_t outColumnBytes;
    int16_t outPlaneBytes;
    PIBool canUseICCProfiles;
    int32_t iCCprofileSize;
    Handle iCCprofileData;
    PIDescriptorParameters* descriptorParameters;
    SPBasicSuite* sSPBasic;
    int32_t depth;
    BigDocumentStruct* bigDocumentData;
};

struct AboutRecord {
    void* platformData;
    SPBasicSuite* sSPBasic;
};

using PluginEntry = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);

// Suite names.
inline constexpr const char kPIPropertySuite[] = "Photoshop Property Suite for Plug-ins";
inline constexpr const char kSPPluginsSuite[] = "SP Plug-ins Suite";
inline constexpr const char kPSActionDescriptorSuite[] = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr const char kPSActionControlSuite[] = "df135117-c769-11d0-8079-00c04fd7ec47";
inline constexpr const char kPIColorSpaceSuite[] = "Photoshop ColorSpace Suite for Plug-ins";
inline constexpr const char kPIGetPathSuite[] = "Photoshop GetPath Suite for Plug-ins";
inline constexpr const char kPIUIHooksSuite[] = "Photoshop UIHooks Suite for Plug-ins";

struct SPPluginsSuite {
    SPErr (*GetPluginFileSpecification)(void* plugin, void* fileSpec);
};
struct PSActionDescriptorProcs {
    OSErr (*HasKey)(void* descriptor, DescriptorKeyID key, PIBool* hasKey);
    OSErr (*HandleToDescriptor)(Handle handle, void** descriptor);
};
struct PSColorSpaceSuite1 {
    SPErr (*colorSpace_Convert8)(int32_t inputCSpace, int32_t outputCSpace, void* colorArray, int16_t count);
};
struct PSUIHooksSuite1 {
    SPErr (*processEvent)(void* event);
    DisplayPixelsProc displayPixels;
    ProgressProc progressBar;
    TestAbortProc testAbort;
    intptr_t (*MainAppWindow)();
    SPErr (*SetCursor)(void* cursor);
    uint32_t (*TickCount)();
    SPErr (*GetPluginName)(void* plugin, void* name);
};

}  // extern "C"
