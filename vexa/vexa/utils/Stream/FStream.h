#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Growable byte buffer with one read/write position and a bit cursor. Numbers are read and
// written in the machine's byte order. Reads do not check the length: readers bound
// themselves against length().
class FStream {
public:
    FStream() = default;
    // Borrows the caller's buffer: the stream reads and writes it but never frees it.
    FStream(uint8_t* buffer, uint64_t size)
        : data_(buffer), length_(size), capacity_(size), borrowed_(true) {}
    ~FStream() { release(); }
    FStream(const FStream&) = delete;
    FStream& operator=(const FStream&) = delete;

    // Reads the whole file; the buffer keeps 16 spare bytes. False (stream unchanged) when
    // the file cannot be read.
    bool loadFile(const std::string& path);

    // Makes room for k bytes at the position. Throws std::bad_alloc when memory runs out.
    void reserve(uint64_t k) {
        if (capacity_ >= position_ + k && data_) return;
        grow(position_ + k, capacity_ + capacity_ / 2 + 4096);
    }
    // Gives an empty stream its first buffer of the given size.
    void allocate(uint64_t size) {
        if (!data_) grow(size, size);
    }

    void putByte(uint8_t b) {
        reserve(1);
        data_[position_++] = b;
        if (length_ < position_) length_ = position_;
    }
    template <typename T> void put(const T& v) {
        reserve(sizeof(T));
        std::memcpy(data_ + position_, &v, sizeof(T));
        position_ += sizeof(T);
        if (length_ < position_) length_ = position_;
    }
    void putBytes(const void* p, uint64_t n) {
        if (n == 0) return;
        reserve(n);
        std::memcpy(data_ + position_, p, n);
        position_ += n;
        if (length_ < position_) length_ = position_;
    }
    void putBit(bool bit) {
        if (capacity_ <= position_ || !data_) grow(position_ + 1, capacity_ + capacity_ / 2 + 4096);
        if (bit)
            data_[position_] |= uint8_t(bitMask_);
        else
            data_[position_] &= uint8_t(~bitMask_);
        bitMask_ >>= 1;
        if (bitMask_ == 0) {
            ++position_;
            bitMask_ = 128;
            if (length_ < position_) length_ = position_;
        }
    }
    // Writes the low `width` bits of v, most significant first.
    void putBits(uint32_t v, int width) {
        for (int i = width - 1; i >= 0; --i) putBit((v >> i) & 1u);
    }
    // Completes an open partial byte with 0 bits.
    void flushBits() {
        while (bitMask_ != 128) putBit(false);
    }

    uint8_t getByte() { return data_[position_++]; }
    template <typename T> T get() {
        T v;
        std::memcpy(&v, data_ + position_, sizeof(T));
        position_ += sizeof(T);
        return v;
    }

    // Appends the bytes 0..position of another stream at this stream's position.
    void append(const FStream& other) {
        const uint64_t n = other.position_;
        if (n == 0) return;
        if (capacity_ < position_ + n || !data_) grow(position_ + n, capacity_ + capacity_ / 2 + n);
        std::memcpy(data_ + position_, other.data_, n);
        position_ += n;
        if (length_ < position_) length_ = position_;
    }

    void rewind() {
        position_ = 0;
        bitMask_ = 128;
    }
    void release();
    // The target releases its own buffer and takes this stream's; this stream is left empty.
    void moveTo(FStream& target);
    // Hands the buffer (from malloc) to the caller, who frees it; the stream is left empty.
    uint8_t* detach();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t bitMask() const { return bitMask_; }
    uint64_t position() const { return position_; }
    void setPosition(uint64_t p) { position_ = p; bitMask_ = 128; }
    uint64_t length() const { return length_; }
    uint64_t capacity() const { return capacity_; }
    bool borrowed() const { return borrowed_; }

private:
    // New buffer of max(need, proposed) bytes holding the old capacity's bytes.
    void grow(uint64_t need, uint64_t proposed);

    uint8_t* data_ = nullptr;
    uint32_t bitMask_ = 128;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    uint64_t capacity_ = 0;
    bool borrowed_ = false;
};
