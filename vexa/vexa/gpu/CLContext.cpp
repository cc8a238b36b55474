/*
 * Runs OpenCL kernels on one device through one context and one command queue. A kernel request
 * goes from source text, with its includes pasted in, to a built program and then a kernel object;
 * texts and programs are cached under the source name until reset clears them. The public enqueue,
 * read, write and fill overloads funnel into a few private helpers that differ in wait list and
 * returned event. Most failing calls become exceptions through check, while the zeroing methods
 * and waitAll don't throw on an OpenCL error.
 */
#include <vexa/gpu/CLContext.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <stdexcept>

#include <vexa/core/Diagnostics.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

// The file a line `#include "file.cl"` names (spaces allowed around the hash and the word),
// else empty. Kernels include the files that hold their shared steps: the driver is never
// given an include path, so the texts are put together here.
std::string includedFile(std::string_view line) {
    // Shortens the view from the front; no text is copied until the file name is returned.
    auto skipSpaces = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipSpaces();
    if (line.empty() || line.front() != '#') return {};
    line.remove_prefix(1);
    skipSpaces();
    // A line like "  # include "noise.cl" // shared" yields noise.cl. The form with angle brackets
    // yields an empty string, so such a line stays in the text for the OpenCL compiler.
    if (!line.starts_with("include")) return {};
    line.remove_prefix(7);
    skipSpaces();
    if (line.empty() || line.front() != '"') return {};
    line.remove_prefix(1);
    const size_t close = line.find('"');
    // A missing closing quote or an empty name doesn't count as an include.
    if (close == std::string_view::npos || close == 0) return {};
    return std::string(line.substr(0, close));
}

// The text of a source: the file of that name in the source folder, else the built-in one.
std::string sourceText(const std::string& folder, const std::string& source, const std::string& kernel) {
    if (!folder.empty()) {
        // The two strings are joined as they are, so the folder must end in a separator.
        std::ifstream file(folder + source, std::ios::binary);
        if (file) {
            std::string found;
            found.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            // Cuts the text at the first zero byte, if there is one.
            found.resize(found.find('\0') == std::string::npos ? found.size() : found.find('\0'));
            return found;
        }
        // A missing file is only reported; the built-in text is tried next.
        zaze::cout << "Unable to open file";
    }
    size_t length = 0;
    const char* embedded = find_embedded_CLShaders(source.c_str(), &length);
    if (!embedded)
        throw std::runtime_error("CLContext::kernelFromSource error: Cannot find: ('" + source + "', '" + kernel +
                                 "')");
    return std::string(embedded, length);
}

// Copies the text line by line and replaces include lines with the expanded text of the file. The
// set is shared by the whole recursion, so a file is pasted in once however many others include
// it, and circular includes come to an end.
std::string expandIncludes(const std::string& text, const std::string& folder, const std::string& kernel,
                           std::set<std::string>& included) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The line keeps its newline, and a last line without one ends at the end of the text:
        // "a\nb" is split into "a\n" and "b".
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        const std::string file = includedFile(line);
        if (file.empty()) {
            out += line;
            continue;
        }
        // A repeated include is dropped, line and all.
        if (!included.insert(file).second) continue;
        // Sources are stored with a suffix: an include of noise.cl looks for noise.cl_source, in
        // the folder first and then among the built-in texts.
        out += expandIncludes(sourceText(folder, file + "_source", kernel), folder, kernel, included);
        // Without this, a file that lacks a final newline would run into the line after the
        // include.
        if (!out.empty() && out.back() != '\n') out += '\n';
    }
    return out;
}

}  // namespace

// The # operator takes the argument before macro expansion, so the text is the constant's name and
// not its number.
#define VX_CL_NAME(code) {code, #code}
const std::map<int, std::string> clErrorNames = {
    VX_CL_NAME(CL_SUCCESS),
    VX_CL_NAME(CL_DEVICE_NOT_FOUND),
    VX_CL_NAME(CL_DEVICE_NOT_AVAILABLE),
    VX_CL_NAME(CL_COMPILER_NOT_AVAILABLE),
    VX_CL_NAME(CL_MEM_OBJECT_ALLOCATION_FAILURE),
    VX_CL_NAME(CL_OUT_OF_RESOURCES),
    VX_CL_NAME(CL_OUT_OF_HOST_MEMORY),
    VX_CL_NAME(CL_PROFILING_INFO_NOT_AVAILABLE),
    VX_CL_NAME(CL_MEM_COPY_OVERLAP),
    VX_CL_NAME(CL_IMAGE_FORMAT_MISMATCH),
    VX_CL_NAME(CL_IMAGE_FORMAT_NOT_SUPPORTED),
    VX_CL_NAME(CL_BUILD_PROGRAM_FAILURE),
    VX_CL_NAME(CL_MAP_FAILURE),
    VX_CL_NAME(CL_MISALIGNED_SUB_BUFFER_OFFSET),
    VX_CL_NAME(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
    VX_CL_NAME(CL_COMPILE_PROGRAM_FAILURE),
    VX_CL_NAME(CL_LINKER_NOT_AVAILABLE),
    VX_CL_NAME(CL_LINK_PROGRAM_FAILURE),
    VX_CL_NAME(CL_DEVICE_PARTITION_FAILED),
    VX_CL_NAME(CL_KERNEL_ARG_INFO_NOT_AVAILABLE),
    VX_CL_NAME(CL_INVALID_VALUE),
    VX_CL_NAME(CL_INVALID_DEVICE_TYPE),
    VX_CL_NAME(CL_INVALID_PLATFORM),
    VX_CL_NAME(CL_INVALID_DEVICE),
    VX_CL_NAME(CL_INVALID_CONTEXT),
    VX_CL_NAME(CL_INVALID_QUEUE_PROPERTIES),
    VX_CL_NAME(CL_INVALID_COMMAND_QUEUE),
    VX_CL_NAME(CL_INVALID_HOST_PTR),
    VX_CL_NAME(CL_INVALID_MEM_OBJECT),
    VX_CL_NAME(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR),
    VX_CL_NAME(CL_INVALID_IMAGE_SIZE),
    VX_CL_NAME(CL_INVALID_SAMPLER),
    VX_CL_NAME(CL_INVALID_BINARY),
    VX_CL_NAME(CL_INVALID_BUILD_OPTIONS),
    VX_CL_NAME(CL_INVALID_PROGRAM),
    VX_CL_NAME(CL_INVALID_PROGRAM_EXECUTABLE),
    VX_CL_NAME(CL_INVALID_KERNEL_NAME),
    VX_CL_NAME(CL_INVALID_KERNEL_DEFINITION),
    VX_CL_NAME(CL_INVALID_KERNEL),
    VX_CL_NAME(CL_INVALID_ARG_INDEX),
    VX_CL_NAME(CL_INVALID_ARG_VALUE),
    VX_CL_NAME(CL_INVALID_ARG_SIZE),
    VX_CL_NAME(CL_INVALID_KERNEL_ARGS),
    VX_CL_NAME(CL_INVALID_WORK_DIMENSION),
    VX_CL_NAME(CL_INVALID_WORK_GROUP_SIZE),
    VX_CL_NAME(CL_INVALID_WORK_ITEM_SIZE),
    VX_CL_NAME(CL_INVALID_GLOBAL_OFFSET),
    VX_CL_NAME(CL_INVALID_EVENT_WAIT_LIST),
    VX_CL_NAME(CL_INVALID_EVENT),
    VX_CL_NAME(CL_INVALID_OPERATION),
    VX_CL_NAME(CL_INVALID_GL_OBJECT),
    VX_CL_NAME(CL_INVALID_BUFFER_SIZE),
    VX_CL_NAME(CL_INVALID_MIP_LEVEL),
    VX_CL_NAME(CL_INVALID_GLOBAL_WORK_SIZE),
    VX_CL_NAME(CL_INVALID_PROPERTY),
    VX_CL_NAME(CL_INVALID_IMAGE_DESCRIPTOR),
    VX_CL_NAME(CL_INVALID_COMPILER_OPTIONS),
    VX_CL_NAME(CL_INVALID_LINKER_OPTIONS),
    VX_CL_NAME(CL_INVALID_DEVICE_PARTITION_COUNT),
};
#undef VX_CL_NAME

namespace {

// A code that isn't in the table is shown as its number, for example "-9999".
std::string codeName(int code) {
    const auto it = clErrorNames.find(code);
    return it != clErrorNames.end() ? it->second : std::to_string(code);
}

// The OpenCL call is made in the argument list, so its status arrives here and any failure becomes
// an exception naming the call.
void check(const char* call, cl_int status) {
    if (status != CL_SUCCESS) throwErrorCL(call, status);
}

const char kSizeMismatch[] =
    "Local work group size array must be the same size as global work group size array and must contain number of "
    "elements equal to work dimensions";

}  // namespace

// Builds messages such as "OpenCLError->clFinish->CL_INVALID_COMMAND_QUEUE".
void throwErrorCL(const char* call, int code) {
    throw std::runtime_error(std::string("OpenCLError->") + call + "->" + codeName(code));
}

// Hands the code back, so it can wrap a call whose result is still needed; 0 prints nothing.
int printErrorCL(int code) {
    if (code != 0) writeDiagnostic(codeName(code));
    return code;
}

// Takes its own reference, which the destructor gives back. The caller keeps its reference and
// must release it separately.
CLKernel::CLKernel(cl_kernel k) : kernel(k) { check("clRetainKernel", clRetainKernel(k)); }

CLKernel::~CLKernel() {
    if (kernel) clReleaseKernel(kernel);
}

// OpenCL copies the value during the call, so data may be a temporary. Arguments stay set on the
// kernel object until replaced, and one kernel must not have its arguments set from two threads at
// once.
void CLKernel::setArg(const void* data, size_t bytes, unsigned i) {
    check("clSetKernelArg", clSetKernelArg(kernel, i, bytes, data));
}

// The contents start undefined. The size is kept because zeroing uses it as the number of bytes to
// fill.
CLContext::mem_t::mem_t(CLContext* ctx, size_t s, cl_mem_flags flags) : size(s) {
    cl_int status = CL_SUCCESS;
    mem = clCreateBuffer(ctx->context, flags, s, nullptr, &status);
    if (status != CL_SUCCESS) {
        mem = nullptr;
        throwErrorCL("clCreateBuffer", status);
    }
}

// The buffer uses the host memory itself, so host must hold s bytes and outlive the buffer.
CLContext::mem_t::mem_t(CLContext* ctx, size_t s, cl_mem_flags flags, void* host) : size(s) {
    cl_int status = CL_SUCCESS;
    mem = clCreateBuffer(ctx->context, flags | CL_MEM_USE_HOST_PTR, s, host, &status);
    if (status != CL_SUCCESS) {
        mem = nullptr;
        throwErrorCL("clCreateBuffer", status);
    }
}

CLContext::mem_t& CLContext::mem_t::operator=(mem_t&& o) {
    // Without this test, assigning an object to itself would release the buffer it is meant to
    // keep.
    if (this != &o) {
        release();
        mem = o.mem;
        size = o.size;
        // Emptied so that only one of the two objects releases the buffer.
        o.mem = nullptr;
        o.size = 0;
    }
    return *this;
}

CLContext::mem_t::~mem_t() {
    // The status is ignored, since an exception leaving a destructor would end the program.
    if (mem) clReleaseMemObject(mem);
}

void CLContext::mem_t::release() {
    if (mem) {
        const cl_int status = clReleaseMemObject(mem);
        // Cleared before the status is checked, so that if check throws, the destructor doesn't
        // release the buffer a second time.
        mem = nullptr;
        size = 0;
        check("clReleaseMemObject", status);
    }
}

int CLContext::event_list_t::waitAll() {
    // clWaitForEvents reports an error for an empty list, but having nothing to wait for counts as
    // success here.
    if (events.empty()) return CL_SUCCESS;
    return clWaitForEvents(cl_uint(events.size()), events.data());
}

void CLContext::event_list_t::waitNrelease() {
    // The result is not looked at: the events are released even when one of their commands failed.
    waitAll();
    release();
}

// Gives up the list's references and empties it, without waiting. Null entries are allowed.
void CLContext::event_list_t::release() {
    for (cl_event e : events)
        if (e) clReleaseEvent(e);
    events.clear();
}

CLContext::CLContext(std::shared_ptr<CLDevice> d, int i) : device(std::move(d)), id(i) {
    cl_int status = CL_SUCCESS;
    cl_device_id dev = device->id;
    context = clCreateContext(nullptr, 1, &dev, nullptr, nullptr, &status);
    if (status != CL_SUCCESS || !context) throwErrorCL("clCreateContext", status);
    // With no properties set the queue runs commands in the order they were enqueued and records
    // no profiling times.
    queue = clCreateCommandQueue(context, dev, 0, &status);
    if (status != CL_SUCCESS || !queue) {
        // A constructor that throws doesn't get its destructor run, so the context has to be
        // released here.
        clReleaseContext(context);
        context = nullptr;
        throwErrorCL("clCreateCommandQueue", status);
    }
}

// Goes from dependents to what they depend on: kernels, programs, queue, context. OpenCL counts
// references, so a kernel still held elsewhere remains valid.
CLContext::~CLContext() {
    kernels.clear();
    for (auto& [name, program] : programs) clReleaseProgram(program);
    programs.clear();
    if (queue) clReleaseCommandQueue(queue);
    if (context) clReleaseContext(context);
}

// The number of dimensions is the length of global, and a null local lets the driver choose the
// group size. A local of {8, 8} with a global of {64} throws before anything is queued. A
// requested event belongs to the caller, who must release it.
cl_event CLContext::enqueue(CLKernel* k, const std::vector<size_t>* local, const std::vector<size_t>& global,
                            const event_list_t* wait, bool wantEvent) {
    if (local && local->size() != global.size()) throw std::runtime_error(kSizeMismatch);
    cl_event ev = nullptr;
    // OpenCL demands a null list when the count is 0, so an empty wait list is passed as null.
    const cl_uint waits = wait ? wait->getWaitSize() : 0;
    check("clEnqueueNDRangeKernel",
          clEnqueueNDRangeKernel(queue, k->kernel, cl_uint(global.size()), nullptr, global.data(),
                                 local ? local->data() : nullptr, waits, waits ? wait->getWaitList() : nullptr,
                                 wantEvent ? &ev : nullptr));
    return ev;
}

void CLContext::enqueueKernel(CLKernel* k, const std::vector<size_t>& global) {
    enqueue(k, nullptr, global, nullptr, false);
}
// Local comes before global. Both have the same type, so swapped arguments compile.
void CLContext::enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global) {
    enqueue(k, &local, global, nullptr, false);
}
void CLContext::enqueueKernel(CLKernel* k, const std::vector<size_t>& global, event_list_t& wait) {
    enqueue(k, nullptr, global, &wait, false);
}
void CLContext::enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global,
                              event_list_t& wait) {
    enqueue(k, &local, global, &wait, false);
}
// The EvRet forms return an event that the caller has to release, for instance by way of an
// event_list_t.
cl_event CLContext::enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& global) {
    return enqueue(k, nullptr, global, nullptr, true);
}
cl_event CLContext::enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& local,
                                       const std::vector<size_t>& global) {
    return enqueue(k, &local, global, nullptr, true);
}
cl_event CLContext::enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& global, event_list_t& wait) {
    return enqueue(k, nullptr, global, &wait, true);
}
cl_event CLContext::enqueueKernelEvRet(CLKernel* k, const std::vector<size_t>& local,
                                       const std::vector<size_t>& global, event_list_t& wait) {
    return enqueue(k, &local, global, &wait, true);
}

// The kernel really runs n times, so one that updates its input in place leaves the result of n
// passes.
void CLContext::enqueueKernel(CLKernel* k, const std::vector<size_t>& local, const std::vector<size_t>& global,
                              int n) {
    // Waits for earlier work, which would otherwise be counted in the first run.
    finish();
    if (local.size() != global.size()) throw std::runtime_error(std::string(kSizeMismatch) + ".");
    // The queue has no profiling, so the runs are timed on the host, each to its completion.
    double total = 0.0;
    // A count of 0 or less still gives one run, which also keeps the average from dividing by
    // zero.
    const int runs = n < 1 ? 1 : n;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        cl_event ev = enqueue(k, &local, global, nullptr, true);
        // Makes each measurement cover the run up to its end, including the cost of enqueueing it.
        clWaitForEvents(1, &ev);
        clReleaseEvent(ev);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("\nExecution time in milliseconds = %0.3f ms\n", total / runs);  // stdout: a developer's timing
}

// finish blocks until all queued commands are done; flush only sends them to the device and
// returns.
void CLContext::finish() { check("clFinish", clFinish(queue)); }
void CLContext::flush() { check("clFlush", clFlush(queue)); }

// The limit for this kernel on this device, which can be lower than the device-wide one from
// workGroupSize. It bounds the product of the local sizes: 256 allows 16 x 16.
size_t CLContext::workGroupSizeForKernel(CLKernel* k) {
    size_t size = 0;
    check("clGetKernelWorkGroupInfo",
          clGetKernelWorkGroupInfo(k->kernel, device->id, CL_KERNEL_WORK_GROUP_SIZE, sizeof size, &size, nullptr));
    return size;
}

size_t CLContext::workGroupSize() {
    size_t size = 0;
    check("clGetDeviceInfo", clGetDeviceInfo(device->id, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof size, &size, nullptr));
    return size;
}

// Creates a new kernel object on each call, so its arguments are not shared with other callers.
// Text and program are reused; after a failed build the text remains cached, so an edited file is
// read again only after reset.
std::shared_ptr<CLKernel> CLContext::kernelFromSource(std::string source, std::string kernel) {
    std::lock_guard lock(cacheMutex);
    auto built = programs.find(source);
    if (built == programs.end()) {
        auto text = sources.find(source);
        if (text == sources.end()) {
            // The set starts empty for each source, so two sources can include the same file.
            std::set<std::string> included;
            text = sources.emplace(source, expandIncludes(sourceText(sourceFolder, source, kernel), sourceFolder,
                                                          kernel, included))
                       .first;
        }
        cl_int status = CL_SUCCESS;
        const char* str = text->second.c_str();
        const size_t len = text->second.size();
        cl_program program = clCreateProgramWithSource(context, 1, &str, &len, &status);
        if (status != CL_SUCCESS) throwErrorCL("clCreateProgramWithSource", status);
        // Builds for the one device of the context. The macro is defined on all platforms, so
        // kernel code that tests it takes that branch everywhere.
        status = clBuildProgram(program, 0, nullptr, "-D __APPLE__", nullptr,
                                nullptr);
        // The log is read before the status is tested, so warnings from a successful build are
        // printed too.
        size_t logSize = 0;
        clGetProgramBuildInfo(program, device->id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize);
        // The size counts the terminating zero, so a size of 1 means an empty log.
        if (logSize > 1) {
            std::string log(logSize, '\0');
            clGetProgramBuildInfo(program, device->id, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr);
            if (log[0] != '\0') zaze::cout << log.c_str() << "\n";
        }
        if (status != CL_SUCCESS) {
            // The program isn't in the cache yet, so nothing else would release it.
            clReleaseProgram(program);
            throwErrorCL("Failed to build program executable", status);
        }
        built = programs.emplace(source, program).first;
    }
    cl_int status = CL_SUCCESS;
    cl_kernel k = clCreateKernel(built->second, kernel.c_str(), &status);
    if (status != CL_SUCCESS) throwErrorCL("clCreateKernel", status);
    std::shared_ptr<CLKernel> wrapped;
    try {
        wrapped = std::make_shared<CLKernel>(k);
    } catch (...) {
        clReleaseKernel(k);
        throw;
    }
    // The count was 1 after creation and 2 after the wrapper retained it; this brings it back to
    // 1, owned by the wrapper.
    check("clReleaseKernel", clReleaseKernel(k));
    return wrapped;
}

// Callers asking for the same pair get the same object, so arguments set by one are seen by the
// others. Use kernelFromSource when separate arguments are needed.
std::shared_ptr<CLKernel> CLContext::cachedKernelFromSource(std::string source, std::string kernel) {
    std::lock_guard lock(cacheMutex);
    auto s = kernels.find(source);
    if (s != kernels.end()) {
        auto k = s->second.find(kernel);
        if (k != s->second.end()) return k->second;
    }
    // This locks cacheMutex again in the same thread, so the mutex has to be a recursive one.
    std::shared_ptr<CLKernel> made = kernelFromSource(source, kernel);
    kernels[source][kernel] = made;
    return made;
}

// Switches the source folder and drops whatever was built from the old one, so the next request
// reads and builds again. Kernels that callers still hold keep working with the old code, because
// a kernel keeps its program alive.
void CLContext::reset(const std::string& folder) {
    std::lock_guard lock(cacheMutex);
    sourceFolder = folder;
    sources.clear();
    kernels.clear();
    for (auto& [name, program] : programs) clReleaseProgram(program);
    programs.clear();
}

// The read is blocking, so dst is filled on return even in the forms that also hand back an event.
// It starts at offset 0, and bytes must not exceed the buffer's size.
cl_event CLContext::read(void* dst, size_t bytes, mem_t& m, const event_list_t* wait, bool wantEvent) {
    cl_event ev = nullptr;
    const cl_uint waits = wait ? wait->getWaitSize() : 0;
    check("clEnqueueReadBuffer", clEnqueueReadBuffer(queue, m.mem, CL_TRUE, 0, bytes, dst, waits,
                                                     waits ? wait->getWaitList() : nullptr, wantEvent ? &ev : nullptr));
    return ev;
}

// With blocking false the call may return before src has been read, so src must stay alive and
// unchanged until the write completes.
cl_event CLContext::write(const void* src, size_t bytes, mem_t& m, bool blocking, const event_list_t* wait,
                          bool wantEvent) {
    cl_event ev = nullptr;
    const cl_uint waits = wait ? wait->getWaitSize() : 0;
    check("clEnqueueWriteBuffer",
          clEnqueueWriteBuffer(queue, m.mem, blocking ? CL_TRUE : CL_FALSE, 0, bytes, src, waits,
                               waits ? wait->getWaitList() : nullptr, wantEvent ? &ev : nullptr));
    return ev;
}

void CLContext::readBuffer(void* dst, size_t bytes, mem_t& m) { read(dst, bytes, m, nullptr, false); }
void CLContext::readBuffer(void* dst, size_t bytes, mem_t& m, event_list_t& wait) { read(dst, bytes, m, &wait, false); }
cl_event CLContext::readBufferEvRet(void* dst, size_t bytes, mem_t& m) { return read(dst, bytes, m, nullptr, true); }
cl_event CLContext::readBufferEvRet(void* dst, size_t bytes, mem_t& m, event_list_t& wait) {
    return read(dst, bytes, m, &wait, true);
}
// A non-blocking write gives back no event here; finish() is the way to know that src may be
// reused.
void CLContext::writeBuffer(const void* src, size_t bytes, mem_t& m, bool blocking) {
    write(src, bytes, m, blocking, nullptr, false);
}
void CLContext::writeBuffer(const void* src, size_t bytes, mem_t& m, event_list_t& wait) {
    write(src, bytes, m, true, &wait, false);
}
cl_event CLContext::writeBufferEvRet(const void* src, size_t bytes, mem_t& m) {
    return write(src, bytes, m, true, nullptr, true);
}
cl_event CLContext::writeBufferEvRet(const void* src, size_t bytes, mem_t& m, event_list_t& wait) {
    return write(src, bytes, m, true, &wait, true);
}

namespace {
// Fills the whole buffer with a one-byte pattern, which suits any size, since OpenCL requires the
// size to be a multiple of the pattern. The pattern is copied during the call, so a local variable
// will do.
cl_int fill(cl_command_queue q, CLContext::mem_t& m, const CLContext::event_list_t* wait, cl_event* ev) {
    const cl_uchar zero = 0;
    const cl_uint waits = wait ? wait->getWaitSize() : 0;
    return clEnqueueFillBuffer(q, m.mem, &zero, 1, 0, m.size, waits, waits ? wait->getWaitList() : nullptr, ev);
}
}  // namespace

// Returns the OpenCL code and doesn't throw, so the caller has to test it. The fill is only queued
// at this point.
int CLContext::zeroing(mem_t& m) { return fill(queue, m, nullptr, nullptr); }
int CLContext::zeroing(mem_t& m, event_list_t& wait) { return fill(queue, m, &wait, nullptr); }
cl_event CLContext::zeroingEvRet(mem_t& m) {
    // Stays null when the fill can't be queued, so a null result means failure.
    cl_event ev = nullptr;
    fill(queue, m, nullptr, &ev);
    return ev;
}
cl_event CLContext::zeroingEvRet(mem_t& m, event_list_t& wait) {
    cl_event ev = nullptr;
    fill(queue, m, &wait, &ev);
    return ev;
}

}  // namespace vexa
