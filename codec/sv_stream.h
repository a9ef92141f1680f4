// The decoder's stream interfaces: it reads through an SVReader, and hands
// each decoded entry to an SVDecodeWriter.
#pragma once

#include <cstdint>

namespace codec {

class SVReader {
public:
    virtual ~SVReader() = default;
    // The next block and its length; null with length 0 at the end or after a
    // read error. The block stays valid until the next call.
    virtual const uint8_t* nextBlock(uint32_t& length) = 0;
    // Random access, origin as fseek counts it (0 start, 1 current, 2 end).
    virtual bool seek(int32_t /*offset*/, int /*origin*/) { return false; }
    virtual uint32_t read(void* /*buffer*/, uint32_t /*itemSize*/, uint32_t /*itemCount*/) {
        return 0;
    }
    // True when a decode may read the blocks ahead on a thread of its own:
    // nextBlock may then be called from another thread, and it never waits
    // for bytes still to come (a regular file, memory), so that a decode
    // that fails ends without waiting on a read it did not need.
    virtual bool readableAhead() const { return false; }
};

class SVWriter {
public:
    virtual ~SVWriter() = default;
    virtual bool begin() { return true; }
    // True when all bytes were taken.
    virtual bool write(const uint8_t* data, uint32_t length) = 0;
    virtual bool end() { return true; }
    // False for a writer that only counts or keeps what it is given: a
    // pipelined decode then calls it on the decoding thread, where it costs
    // less than the hand-over to a thread of its own would.
    virtual bool writesWorthAThread() const { return true; }
};

namespace SVCodecBase {
class EncodedHeader;
}

// An SVWriter that also learns where entries begin and end. begin, write and
// end go to the current sink.
class SVDecodeWriter : public SVWriter {
public:
    explicit SVDecodeWriter(SVWriter* sink = nullptr) : sink_(sink) {}

    bool begin() override { return sink_ != nullptr && sink_->begin(); }
    bool write(const uint8_t* data, uint32_t length) override {
        return sink_ != nullptr && sink_->write(data, length);
    }
    bool end() override { return sink_ != nullptr && sink_->end(); }

    // preamble: the 30-byte record in host order; maxEntryCount 0xFFFFFFFF when unstated.
    virtual bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) = 0;
    // name: at most 64 characters; header valid during the call.
    virtual bool openEntry(const char* name, const SVCodecBase::EncodedHeader& header) = 0;
    virtual bool closeEntry() = 0;
    // The header after a closed entry has been read and passed its check (the
    // end marker is told by endDocument). False fails the decode.
    virtual bool nextHeaderChecked() { return true; }
    virtual bool endDocument() = 0;

    SVWriter* sink() const { return sink_; }

protected:
    void setSink(SVWriter* sink) { sink_ = sink; }

private:
    SVWriter* sink_;
};

} // namespace codec
