#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vexa/gpu/CLHeaders.h>

namespace vexa {

// The queried description of one OpenCL device; empty strings and zeros where a query failed.
class CLDevicesProperties {
public:
    CLDevicesProperties() = default;
    explicit CLDevicesProperties(cl_device_id id);

    bool isImageSupport() const { return imageSupport == 1; }
    bool isDedicatedGPU() const { return localMemType == CL_LOCAL; }
    bool isIntegratedGPU() const { return localMemType == CL_GLOBAL; }
    static bool isImageSupport(cl_device_id id);
    static bool isDedicatedGPU(cl_device_id id);
    static bool isIntegratedGPU(cl_device_id id);

    // The whole description on standard output, for a developer who asks for it.
    void printAllInfo() const;

    std::string deviceName, deviceVendor, deviceVersion, driverVersion, openCLCVersion, deviceExtensions,
        builtInKernels;
    cl_platform_id platform = nullptr;
    std::string platformName, platformVendor, platformProfile, platformVersion, platformExtensions;
    cl_bool imageSupport = 0;
    cl_device_local_mem_type localMemType = 0;
};

// One listed device, shared by the device list and every context made on it.
class CLDevice {
public:
    CLDevice(cl_device_id id, std::string name, std::string vendor);
    ~CLDevice();
    CLDevice(const CLDevice&) = delete;
    CLDevice& operator=(const CLDevice&) = delete;

    std::string name;
    std::string vendor;
    cl_device_id id = nullptr;
    CLDevicesProperties properties;
};

// The OpenCL GPU devices of every platform, listed once per process in platform order. CPU
// devices join the list only when the setting "OpenCLprocessing.allowCPUDevices" is on when
// the list is built.
class CLDevicesManager {
public:
    static CLDevicesManager& instance();
    // Empties the list for the rest of the process.
    void destroy();

    std::vector<std::shared_ptr<CLDevice>> devices;

private:
    CLDevicesManager();
};

}  // namespace vexa
