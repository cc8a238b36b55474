#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <vexa/gpu/CLDevice.h>

namespace vexa {

// Symbolic names of the OpenCL 1.2 status codes.
extern const std::map<int, std::string> clErrorNames;

// Throws std::runtime_error "OpenCLError->" call "->" and the code's name (or its number).
[[noreturn]] void throwErrorCL(const char* call, int code);
// Writes a failing code's name to standard error; returns the code.
int printErrorCL(int code);

// A kernel with setters for its arguments; the push operations advance a running index
// before they set, so a failed push still uses up its index.
class CLKernel {
public:
    explicit CLKernel(cl_kernel k);
    ~CLKernel();
    CLKernel(const CLKernel&) = delete;
    CLKernel& operator=(const CLKernel&) = delete;

    void setArg(const void* data, size_t bytes, unsigned i);
    void setFloat(float v, unsigned i) { setArg(&v, sizeof v, i); }
    void setInt(int v, unsigned i) { setArg(&v, sizeof v, i); }
    void setUInt(unsigned v, unsigned i) { setArg(&v, sizeof v, i); }
    void setMemObject(cl_mem m, unsigned i) { setArg(&m, sizeof m, i); }
    void setFloat3(cl_float4 v, unsigned i) { setArg(&v, sizeof v, i); }

    void resetArgumentIndex() { argIndex = 0; }
    void pushFloat(float v) { setFloat(v, unsigned(argIndex++)); }
    void pushInt(int v) { setInt(v, unsigned(argIndex++)); }
    void pushUInt(unsigned v) { setUInt(v, unsigned(argIndex++)); }
    void pushMemObject(cl_mem m) { setMemObject(m, unsigned(argIndex++)); }
    void pushFloat3(cl_float4 v) { setFloat3(v, unsigned(argIndex++)); }

    cl_kernel kernel = nullptr;
    int argIndex = 0;
};

// One OpenCL context and in-order queue on one device, with the programs and kernels built
// from named sources cached per source. No lock: one thread at a time uses a context.
class CLContext {
public:
    // Owning handle of one device buffer.
    class mem_t {
    public:
        mem_t() = default;
        mem_t(CLContext* ctx, size_t size, cl_mem_flags flags);
        mem_t(CLContext* ctx, size_t size, cl_mem_flags flags, void* host);
        mem_t(cl_mem m, size_t s) : size(s), mem(m) {}
        mem_t(mem_t&& o) noexcept : size(o.size), mem(o.mem) { o.mem = nullptr; o.size = 0; }
        mem_t& operator=(mem_t&& o);
        mem_t(const mem_t&) = delete;
        mem_t& operator=(const mem_t&) = delete;
        ~mem_t();
        void release();

        size_t size = 0;
        cl_mem mem = nullptr;
    };

    // Owning list of events, in insertion order.
    class event_list_t {
    public:
        event_list_t() = default;
        explicit event_list_t(cl_event e) { events.push_back(e); }
        event_list_t(const event_list_t&) = delete;
        event_list_t& operator=(const event_list_t&) = delete;
        ~event_list_t() { release(); }

        void push(cl_event e) { events.push_back(e); }
        cl_uint getWaitSize() const { return cl_uint(events.size()); }
        const cl_event* getWaitList() const { return events.empty() ? nullptr : events.data(); }
        int waitAll();
        void waitNrelease();
        void release();
        double getDuration() const { return 0.0; }

        std::vector<cl_event> events;
    };

    CLContext(std::shared_ptr<CLDevice> device, int id);
    ~CLContext();
    CLContext(const CLContext&) = delete;
    CLContext& operator=(const CLContext&) = delete;

    void enqueueKernel(CLKernel* k, const std::vector<size_t>& global);
    void enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global);
    void enqueueKernel(CLKernel* k, const std::vector<size_t>& global, event_list_t& wait);
    void enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global,
                       event_list_t& wait);
    cl_event enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& global);
    cl_event enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global);
    cl_event enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& global, event_list_t& wait);
    cl_event enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global,
                                event_list_t& wait);
    // Runs the kernel n times and prints the mean time on standard output (a developer's tool).
    void enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global, int n);

    void finish();
    void flush();
    size_t workGroupSizeForKernel(CLKernel* k);
    size_t workGroupSize();

    // A new kernel of the named source; the source's program is built once per context. A line
    // `#include "file.cl"` of a source stands for the text of the source "file.cl_source", found
    // the same way (each file once per program).
    std::shared_ptr<CLKernel> kernelFromSource(std::string source, std::string kernel);
    // One shared kernel per (source, kernel): its users set every argument before each enqueue.
    std::shared_ptr<CLKernel> cachedKernelFromSource(std::string source, std::string kernel);
    // Looks for source files under `folder` first from now on, and empties the caches.
    void reset(const std::string& folder);

    bool isDedicatedGPU() const { return device->properties.isDedicatedGPU(); }
    int getId() const { return id; }
    cl_context getRaw() const { return context; }
    void runBlock(const std::function<void(CLContext*)>& f) { f(this); }

    void readBuffer(void* dst, size_t bytes, mem_t& m);
    void readBuffer(void* dst, size_t bytes, mem_t& m, event_list_t& wait);
    cl_event readBufferEvRet(void* dst, size_t bytes, mem_t& m);
    cl_event readBufferEvRet(void* dst, size_t bytes, mem_t& m, event_list_t& wait);
    void writeBuffer(const void* src, size_t bytes, mem_t& m, bool blocking);
    void writeBuffer(const void* src, size_t bytes, mem_t& m, event_list_t& wait);
    cl_event writeBufferEvRet(const void* src, size_t bytes, mem_t& m);
    cl_event writeBufferEvRet(const void* src, size_t bytes, mem_t& m, event_list_t& wait);
    int zeroing(mem_t& m);
    int zeroing(mem_t& m, event_list_t& wait);
    cl_event zeroingEvRet(mem_t& m);
    cl_event zeroingEvRet(mem_t& m, event_list_t& wait);

    std::shared_ptr<CLDevice> device;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    int id = 0;
    std::map<std::string, cl_program> programs;
    std::map<std::string, std::map<std::string, std::shared_ptr<CLKernel>>> kernels;
    std::map<std::string, std::string> sources;
    std::string sourceFolder;
    // Held by a caller for the length of its work on the context (argument setting, enqueues
    // and reads), where several threads may be given the same context.
    std::mutex useMutex;

private:
    // Guards the caches, which callers on different threads may fill at once.
    std::recursive_mutex cacheMutex;

    cl_event enqueue(CLKernel* k, const std::vector<size_t>* local, const std::vector<size_t>& global,
                     const event_list_t* wait, bool wantEvent);
    cl_event read(void* dst, size_t bytes, mem_t& m, const event_list_t* wait, bool wantEvent);
    cl_event write(const void* src, size_t bytes, mem_t& m, bool blocking, const event_list_t* wait, bool wantEvent);
};

}  // namespace vexa
