#include <vexa/utils/Stream/FStream.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <Platform/Files/InputFile.h>

void FStream::grow(uint64_t need, uint64_t proposed) {
    const uint64_t size = proposed > need ? proposed : need;
    auto* fresh = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!fresh) throw std::bad_alloc();
    // Bits are set or cleared one at a time, so fresh bytes must not carry garbage that a
    // reader could mistake for data; zero them once here.
    std::memset(fresh, 0, size);
    if (data_) {
        std::memcpy(fresh, data_, capacity_ < size ? capacity_ : size);
        if (!borrowed_) std::free(data_);
    }
    data_ = fresh;
    capacity_ = size;
    borrowed_ = false;
}

bool FStream::loadFile(const std::string& path) {
    const int fd = files::openRegularFile(path);
    if (fd < 0) return false;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    uint8_t* buffer = data_;
    uint64_t capacity = capacity_;
    const bool reuse = data_ && !borrowed_ && capacity_ >= size + 16;
    if (!reuse) {
        buffer = static_cast<uint8_t*>(std::malloc(size + 16));
        if (!buffer) {
            std::fclose(f);
            return false;
        }
        std::memset(buffer, 0, size + 16);
        capacity = size + 16;
    }
    const size_t got = size ? std::fread(buffer, 1, size, f) : 0;
    std::fclose(f);
    if (got != size) {  // the file shrank or failed under us: keep the stream as it was
        if (!reuse) std::free(buffer);
        return false;
    }
    if (!reuse) {
        if (data_ && !borrowed_) std::free(data_);
        data_ = buffer;
        capacity_ = capacity;
    }
    length_ = size;
    position_ = 0;
    bitMask_ = 128;
    borrowed_ = false;
    return true;
}

void FStream::release() {
    if (data_ && !borrowed_) std::free(data_);
    data_ = nullptr;
    bitMask_ = 128;
    position_ = length_ = capacity_ = 0;
    borrowed_ = false;
}

void FStream::moveTo(FStream& target) {
    if (&target == this) return;
    target.release();
    target.data_ = data_;
    target.bitMask_ = bitMask_;
    target.position_ = position_;
    target.length_ = length_;
    target.capacity_ = capacity_;
    target.borrowed_ = borrowed_;
    data_ = nullptr;
    release();
}

uint8_t* FStream::detach() {
    uint8_t* p = data_;
    if (borrowed_ && p) {  // the caller frees what it gets: hand over an owned copy
        p = static_cast<uint8_t*>(std::malloc(length_ ? length_ : 1));
        if (!p) throw std::bad_alloc();
        std::memcpy(p, data_, length_);
    }
    data_ = nullptr;
    release();
    return p;
}
