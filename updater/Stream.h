#pragma once

// The streams that receive the updater's downloads: an abstract byte stream with a position, a
// stream in memory (small texts: the update reply, release notes) and a stream over an open file
// descriptor (the files of an update, written to disk as they arrive).

#include "toolkit/application/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

class VStream
{
public:
    virtual ~VStream() = default;

    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
    // Moves the position, counted from the beginning.
    virtual void Seek(uint64_t position) = 0;
    // Reads up to count bytes from the position on and advances it; returns how many were read.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes the bytes at the position and advances it; false when not all of them could be written.
    virtual bool Write(const void* data, size_t count) = 0;
};

// Bytes in memory; a position beyond the end stops at the end.
class VMemoryStream : public VStream
{
public:
    uint64_t GetSize() const override { return Bytes.Size(); }
    uint64_t GetPosition() const override { return Bytes.Position(); }
    void Seek(uint64_t position) override;
    size_t Read(void* buffer, size_t count) override { return Bytes.Read(buffer, count); }
    bool Write(const void* data, size_t count) override;

    const Ostrolux::VMemoryStream& GetBytes() const { return Bytes; }

private:
    Ostrolux::VMemoryStream Bytes;
};

// A stream over a file descriptor, which it owns and closes; the position is the descriptor's file
// offset.
class VHandleStream : public VStream
{
public:
    explicit VHandleStream(int handle) : Handle(handle) {}
    ~VHandleStream() override;
    VHandleStream(const VHandleStream&) = delete;
    VHandleStream& operator=(const VHandleStream&) = delete;

    int GetHandle() const { return Handle; }

    uint64_t GetSize() const override;
    uint64_t GetPosition() const override;
    void Seek(uint64_t position) override;
    size_t Read(void* buffer, size_t count) override;
    bool Write(const void* data, size_t count) override;

private:
    int Handle;
};

// The stream's bytes from its position on as UTF-8 text, up to the first zero byte (a malformed
// sequence becomes U+FFFD; a byte-order mark in the data stays as U+FEFF); empty for a null or empty
// stream. The position moves to the end.
std::wstring StreamToText(VStream* stream);
