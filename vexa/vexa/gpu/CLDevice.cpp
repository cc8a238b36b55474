#include <vexa/gpu/CLDevice.h>

#include <iostream>

#include <vexa/core/StartupRegistry.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

const StartupStepRegistrar destroyAtTearDown(StartupStep::OpenCLDevices,
                                             [] { CLDevicesManager::instance().destroy(); });

// A text value of any size through `query(size, value, sizeReturned)`, asked for its size
// first; empty on failure.
template <typename Query>
std::string infoString(Query&& query) {
    size_t size = 0;
    if (query(size_t(0), nullptr, &size) != CL_SUCCESS || size == 0) return {};
    std::string s(size, '\0');
    if (query(size, s.data(), nullptr) != CL_SUCCESS) return {};
    s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
    return s;
}

std::string deviceString(cl_device_id id, cl_device_info what) {
    return infoString([&](size_t n, void* v, size_t* r) { return clGetDeviceInfo(id, what, n, v, r); });
}

std::string platformString(cl_platform_id id, cl_platform_info what) {
    return infoString([&](size_t n, void* v, size_t* r) { return clGetPlatformInfo(id, what, n, v, r); });
}

// A value that does not fit the 128 bytes gives an empty name.
std::string shortString(cl_device_id id, cl_device_info what) {
    char text[128] = {};
    if (clGetDeviceInfo(id, what, sizeof text, text, nullptr) != CL_SUCCESS) return {};
    text[sizeof text - 1] = '\0';
    return text;
}

cl_device_local_mem_type queryLocalMemType(cl_device_id id) {
    cl_device_local_mem_type t = 0;
    clGetDeviceInfo(id, CL_DEVICE_LOCAL_MEM_TYPE, sizeof t, &t, nullptr);
    return t;
}

}  // namespace

CLDevicesProperties::CLDevicesProperties(cl_device_id id) {
    deviceName = deviceString(id, CL_DEVICE_NAME);
    deviceVendor = deviceString(id, CL_DEVICE_VENDOR);
    deviceVersion = deviceString(id, CL_DEVICE_VERSION);
    driverVersion = deviceString(id, CL_DRIVER_VERSION);
    openCLCVersion = deviceString(id, CL_DEVICE_OPENCL_C_VERSION);
    deviceExtensions = deviceString(id, CL_DEVICE_EXTENSIONS);
    builtInKernels = deviceString(id, CL_DEVICE_BUILT_IN_KERNELS);
    clGetDeviceInfo(id, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr);
    if (platform) {
        platformName = platformString(platform, CL_PLATFORM_NAME);
        platformVendor = platformString(platform, CL_PLATFORM_VENDOR);
        platformProfile = platformString(platform, CL_PLATFORM_PROFILE);
        platformVersion = platformString(platform, CL_PLATFORM_VERSION);
        platformExtensions = platformString(platform, CL_PLATFORM_EXTENSIONS);
    }
    clGetDeviceInfo(id, CL_DEVICE_IMAGE_SUPPORT, sizeof imageSupport, &imageSupport, nullptr);
    localMemType = queryLocalMemType(id);
}

bool CLDevicesProperties::isImageSupport(cl_device_id id) {
    cl_bool b = 0;
    clGetDeviceInfo(id, CL_DEVICE_IMAGE_SUPPORT, sizeof b, &b, nullptr);
    return b == 1;
}
bool CLDevicesProperties::isDedicatedGPU(cl_device_id id) { return queryLocalMemType(id) == CL_LOCAL; }
bool CLDevicesProperties::isIntegratedGPU(cl_device_id id) { return queryLocalMemType(id) == CL_GLOBAL; }

void CLDevicesProperties::printAllInfo() const {
    std::ostream& out = std::cout;  // stdout: a dump the developer asks for
    const std::string stars(79, '*');
    auto line = [&](const std::string& s) { out << s << std::endl; };
    line(stars);
    line("CL_PLATFORM_NAME " + platformName);
    line("CL_PLATFORM_VENDOR " + platformVendor);
    line("CL_PLATFORM_PROFILE " + platformProfile);
    line("CL_PLATFORM_VERSION " + platformVersion);
    line("CL_PLATFORM_EXTENSIONS " + platformExtensions);
    line("CL_DEVICE_NAME " + deviceName);
    line((localMemType == CL_LOCAL ? "is dedicated " : "is integreted ") + deviceName);
    line("CL_DEVICE_VENDOR " + deviceVendor);
    line("CL_DEVICE_VERSION " + deviceVersion);
    line("CL_DRIVER_VERSION " + driverVersion);
    line("CL_DEVICE_OPENCL_C_VERSION " + openCLCVersion);
    line("CL_DEVICE_EXTENSIONS " + deviceExtensions);
    line("CL_DEVICE_BUILT_IN_KERNELS " + builtInKernels);
    line(stars);
}

CLDevice::CLDevice(cl_device_id i, std::string n, std::string v)
    : name(std::move(n)), vendor(std::move(v)), id(i), properties(i) {}

CLDevice::~CLDevice() {
    if (id) clReleaseDevice(id);
}

CLDevicesManager& CLDevicesManager::instance() {
    static CLDevicesManager manager;
    return manager;
}

CLDevicesManager::CLDevicesManager() {
    const bool allowCPU = vexasettings()->get<bool>("OpenCLprocessing.allowCPUDevices", false);
    const cl_device_type wanted = allowCPU ? (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU) : CL_DEVICE_TYPE_GPU;
    cl_uint platforms = 0;
    if (clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS) platforms = 0;
    zaze::cout << "OpenCL platforms: " << platforms << "\n";
    if (platforms == 0) return;
    std::vector<cl_platform_id> ids(platforms);
    if (clGetPlatformIDs(platforms, ids.data(), nullptr) != CL_SUCCESS) return;
    for (cl_platform_id p : ids) {
        cl_device_id found[100] = {};
        cl_uint count = 0;
        if (clGetDeviceIDs(p, wanted, 100, found, &count) != CL_SUCCESS) count = 0;
        zaze::cout << "OpenCL devices:\n";
        for (cl_uint i = 0; i < count && i < 100; ++i) {
            const std::string name = shortString(found[i], CL_DEVICE_NAME);
            const std::string vendor = shortString(found[i], CL_DEVICE_VENDOR);
            zaze::cout << " " << name << " | " << vendor << "\n";
            devices.push_back(std::make_shared<CLDevice>(found[i], name, vendor));
        }
    }
}

void CLDevicesManager::destroy() { devices.clear(); }

}  // namespace vexa
