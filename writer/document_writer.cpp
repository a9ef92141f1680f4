#include "writer/document_writer.h"

#include "codec/decode_error.h"
#include "codec/encoded_header.h"
#include "security/common/secure_wipe.h"
#include "writer/entry_deflater.h"
#include "writer/input_file.h"
#include "writer/scratch_file.h"
#include "writer/worker_thread.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace writer {
namespace {

constexpr size_t kChunkSize = 64 * 1024;

struct Failure {
    WriteResult result = WriteResult::ok;
    std::string message;
};

std::string inputFailureText(const PlannedEntry& entry, const char* what) {
    const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
    return "Could not " + std::string(what) + " [" + entry.path + "]" + reason;
}

std::string changedText(const PlannedEntry& entry) {
    return "[" + entry.path + "] changed while it was being read";
}

// Puts entries through the encoder, one at a time and in order. It keeps its
// own failure, so an entry can be emitted on a thread of its own while the
// next one is being deflated.
class EntryEmitter {
public:
    EntryEmitter(const DocumentPlan& plan, codec::DocumentEncoder& encoder)
        : plan_(plan), encoder_(encoder), buffer_(kChunkSize), readingBuffer_(kChunkSize) {}

    const Failure& failure() const { return failure_; }

    bool encoded(int code, const char* step) {
        if (code == codec::kDecodeOk) {
            return true;
        }
        if (code == codec::kErrorWrite) {
            return fail(WriteResult::outputError, "Could not write the document");
        }
        return fail(WriteResult::encoderError, std::string("Encoding error code : ") +
                                                   std::to_string(code) + " (" + step + ")");
    }

    // The stored entry: the file's bytes are both the content and what the
    // reader delivers, so one pass does both.
    // progress counts this reading when it is the entry's first.
    bool storeEntry(const PlannedEntry& entry, std::FILE* input, uint64_t size,
                    cli::ProgressLine* progress) {
        if (tooLarge(entry, size) ||
            !encoded(encoder_.beginEntry(entrySettings(entry, codec::kKindStored, size)),
                     "entry header")) {
            return false;
        }
        uint64_t left = size;
        while (left > 0) {
            const size_t want = left < buffer_.size() ? static_cast<size_t>(left) : buffer_.size();
            const size_t got = std::fread(buffer_.data(), 1, want, input);
            if (got != want) {
                return std::ferror(input) ? inputFailed(entry, "read") : changed(entry);
            }
            const uint32_t length = static_cast<uint32_t>(got);
            if (!encoded(encoder_.writeContent(buffer_.data(), length), "entry content")) {
                return false;
            }
            encoder_.addDelivered(buffer_.data(), length);
            left -= got;
            if (progress != nullptr) {
                progress->advance(got);
            }
        }
        if (std::fgetc(input) != EOF) {
            return changed(entry);
        }
        return encoded(encoder_.endEntry(), "entry end");
    }

    // The deflated entry: the scratch file's bytes are the content; the
    // integrity tag covers the original bytes, read a second time and checked
    // against the first reading. With threads to spare, that second reading
    // and its digest run beside the encryption of the content.
    bool emitDeflated(const PlannedEntry& entry, std::FILE* input, std::FILE* scratch,
                      const DeflateResult& deflated) {
        if (tooLarge(entry, deflated.outputBytes) ||
            !encoded(encoder_.beginEntry(
                         entrySettings(entry, codec::kKindDeflated, deflated.outputBytes)),
                     "entry header")) {
            return false;
        }
        SecondReading reading;
        bool written = false;
        if (besideThread_) {
            ReadingThread thread(*this, input, reading);
            written = writeScratch(scratch);
            if (thread.started()) {
                thread.finish(!written);
            } else if (written) {
                readAgain(input, reading, nullptr);
            }
        } else {
            written = writeScratch(scratch);
            if (written) {
                readAgain(input, reading, nullptr);
            }
        }
        if (!written) {
            return false;
        }
        if (reading.failed) {
            errno = reading.error;
            return inputFailed(entry, "read");
        }
        if (reading.bytes != deflated.inputBytes || reading.crc != deflated.inputCrc) {
            return changed(entry);
        }
        return encoded(encoder_.endEntry(), "entry end");
    }

private:
    bool fail(WriteResult result, const std::string& text) {
        failure_ = {result, text};
        return false;
    }

    bool inputFailed(const PlannedEntry& entry, const char* what) {
        return fail(WriteResult::inputError, inputFailureText(entry, what));
    }

    bool changed(const PlannedEntry& entry) {
        return fail(WriteResult::inputError, changedText(entry));
    }

    bool tooLarge(const PlannedEntry& entry, uint64_t length) {
        if (length <= kMaxContentLength) {
            return false;
        }
        fail(WriteResult::inputError, tooLargeMessage(entry.path, length));
        return true;
    }

    codec::EntrySettings entrySettings(const PlannedEntry& entry, uint16_t kind,
                                       uint64_t contentLength) const {
        codec::EntrySettings settings;
        settings.name = entry.name;
        settings.kind = kind;
        settings.contentLength = static_cast<uint32_t>(contentLength);
        settings.expiry = plan_.expiry;
        return settings;
    }

    struct SecondReading {
        uint64_t bytes = 0;
        uLong crc = crc32(0, nullptr, 0);
        bool failed = false;
        int error = 0;
    };

    // The entry's content from the scratch file into the encoder.
    bool writeScratch(std::FILE* scratch) {
        if (std::fflush(scratch) != 0) {
            return fail(WriteResult::outputError, "Could not write the scratch file");
        }
        std::rewind(scratch);
        size_t got;
        while ((got = std::fread(buffer_.data(), 1, buffer_.size(), scratch)) > 0) {
            if (!encoded(encoder_.writeContent(buffer_.data(), static_cast<uint32_t>(got)),
                         "entry content")) {
                return false;
            }
        }
        return !std::ferror(scratch) ||
               fail(WriteResult::outputError, "Could not read back the scratch file");
    }

    // The entry's bytes read again into the encoder's digest and a CRC-32.
    // Touches only the digest of the encoder, so it may run beside
    // writeScratch; stops early once stop is set.
    void readAgain(std::FILE* input, SecondReading& reading, const std::atomic<bool>* stop) {
        std::vector<uint8_t>& buffer = readingBuffer_;
        size_t got;
        while ((stop == nullptr || !stop->load()) &&
               (got = std::fread(buffer.data(), 1, buffer.size(), input)) > 0) {
            reading.crc = crc32(reading.crc, buffer.data(), static_cast<uInt>(got));
            reading.bytes += got;
            encoder_.addDelivered(buffer.data(), static_cast<uint32_t>(got));
        }
        reading.failed = std::ferror(input) != 0;
        reading.error = errno;
    }

    // readAgain on a thread of its own, when one can be started; joined by
    // finish or, should the encryption throw, by the destructor.
    class ReadingThread {
    public:
        ReadingThread(EntryEmitter& emitter, std::FILE* input, SecondReading& reading) {
            // Without a thread, started() tells the caller to read on its own.
            thread_.start([this, &emitter, input, &reading] {
                try {
                    emitter.readAgain(input, reading, &stop_);
                } catch (...) {
                    error_ = std::current_exception();
                }
            });
        }
        ~ReadingThread() {
            stop_ = true;
            thread_.join();
        }
        ReadingThread(const ReadingThread&) = delete;
        ReadingThread& operator=(const ReadingThread&) = delete;

        bool started() const { return thread_.running(); }

        // abandon: its result no longer matters.
        void finish(bool abandon) {
            stop_ = abandon;
            thread_.join();
            if (error_ != nullptr) {
                std::rethrow_exception(error_);
            }
        }

    private:
        std::atomic<bool> stop_{false};
        std::exception_ptr error_;
        WorkerThread thread_;
    };

    const DocumentPlan& plan_;
    codec::DocumentEncoder& encoder_;
    const bool besideThread_ = plan_.threads > 1;
    std::vector<uint8_t> buffer_;
    // readAgain's own, made with the emitter, so that reading an entry again
    // on another thread asks for no memory half way through the entry.
    std::vector<uint8_t> readingBuffer_;
    Failure failure_;
};

// An entry ready for the encoder: its open input, and for a deflated entry
// the scratch file holding its deflate data.
struct ReadyEntry {
    const PlannedEntry* entry = nullptr;
    std::unique_ptr<InputFile> input;
    uint64_t size = 0;
    ScratchFile* scratch = nullptr; // null: stored
    DeflateResult deflated;
    bool readBefore = false; // deflated once already (and counted then)
};

// One run over the plan's entries. With more than one thread, entry i is
// emitted (encrypted, its tag computed over a second reading) on a thread of
// its own while entry i + 1 is deflated, each in its own scratch file; the
// encoder still sees the entries one after another, in order. An emitted
// entry's failure comes before any failure of a later entry.
class DocumentRun {
public:
    DocumentRun(const DocumentPlan& plan, codec::DocumentEncoder& encoder,
                const std::string& scratchDirectory, WriteSummary& summary, std::string& message,
                cli::ProgressLine* progress)
        : plan_(plan), scratchDirectory_(scratchDirectory), summary_(summary), message_(message),
          progress_(progress), emitter_(plan, encoder),
          deflater_((plan.settings.documentFlags & codec::kFlagContinuous) != 0, plan.threads,
                    plan.level) {
        deflater_.setProgress(progress);
    }

    ~DocumentRun() { joinEmitting(); }
    DocumentRun(const DocumentRun&) = delete;
    DocumentRun& operator=(const DocumentRun&) = delete;

    // The first failure in entry order; message_ says why.
    WriteResult result() {
        const Failure& failure =
            emitter_.failure().result != WriteResult::ok ? emitter_.failure() : failure_;
        message_ = failure.message;
        return failure.result;
    }

    bool writeEntries() {
        bool prepared = true;
        for (size_t index = 0; prepared && index < plan_.entries.size(); ++index) {
            const bool last = index + 1 == plan_.entries.size();
            prepared = prepareEntry(plan_.entries[index], last);
        }
        return finishEmitting() && prepared;
    }

    // The encoder's later steps run here, once every entry has been emitted.
    bool encoded(int code, const char* step) { return emitter_.encoded(code, step); }

private:
    bool fail(WriteResult result, const std::string& text) {
        failure_ = {result, text};
        return false;
    }

    bool prepareEntry(const PlannedEntry& entry, bool last) {
        errno = 0;
        ReadyEntry ready;
        ready.entry = &entry;
        ready.input = std::make_unique<InputFile>(entry.path, entry.spooled);
        if (ready.input->notRegular()) {
            return fail(WriteResult::inputError, "[" + entry.path + "] is not a regular file");
        }
        if (ready.input->file() == nullptr) {
            return fail(WriteResult::inputError, inputFailureText(entry, "open"));
        }
        if (!ready.input->size(ready.size)) {
            return fail(WriteResult::inputError, inputFailureText(entry, "read the size of"));
        }
        summary_.entries++;
        summary_.inputBytes += ready.size;
        if (plan_.deflate && !deflateEntry(ready, last)) {
            return false;
        }
        return handOver(std::move(ready));
    }

    // Deflates into the scratch file the emitted entry is not using; leaves
    // ready.scratch null when the entry is better stored.
    bool deflateEntry(ReadyEntry& ready, bool last) {
        ScratchFile& scratch = scratches_[freeScratch_];
        if (!ensureScratch(scratch)) {
            return false;
        }
        std::FILE* input = ready.input->file();
        ready.deflated = deflater_.deflateEntry(input, scratch.file(), last);
        ready.readBefore = true;
        if (!ready.deflated.ok) {
            return ready.deflated.readFailed
                       ? fail(WriteResult::inputError, inputFailureText(*ready.entry, "read"))
                       : fail(WriteResult::outputError,
                              std::string("Could not write a scratch file: ") +
                                  std::strerror(errno));
        }
        if (ready.deflated.inputBytes != ready.size) {
            return fail(WriteResult::inputError, changedText(*ready.entry));
        }
        std::rewind(input);
        if (ready.deflated.outputBytes >= ready.size) {
            deflater_.undoEntry();
            return true;
        }
        summary_.deflatedEntries++;
        ready.scratch = &scratch;
        freeScratch_ ^= 1;
        return true;
    }

    bool ensureScratch(ScratchFile& scratch) {
        if (scratch.file() != nullptr) {
            return scratch.reset() ||
                   fail(WriteResult::outputError, "Could not reuse the scratch file");
        }
        std::string text;
        return scratch.create(scratchDirectory_, text) || fail(WriteResult::outputError, text);
    }

    bool emit(EntryEmitter& emitter, const ReadyEntry& ready) {
        std::FILE* input = ready.input->file();
        return ready.scratch == nullptr
                   ? emitter.storeEntry(*ready.entry, input, ready.size,
                                        ready.readBefore ? nullptr : progress_)
                   : emitter.emitDeflated(*ready.entry, input, ready.scratch->file(),
                                          ready.deflated);
    }

    void joinEmitting() { emitting_.join(); }

    // Waits for the entry being emitted; false when it (or an earlier one)
    // failed. Running out of memory there ends the run here, as it would have
    // on this thread.
    bool finishEmitting() {
        joinEmitting();
        emitted_ = ReadyEntry{};
        if (emitError_ != nullptr) {
            std::exception_ptr error = emitError_;
            emitError_ = nullptr;
            std::rethrow_exception(error);
        }
        return emitter_.failure().result == WriteResult::ok;
    }

    bool handOver(ReadyEntry ready) {
        if (!finishEmitting()) {
            return false;
        }
        if (plan_.threads <= 1) {
            return emit(emitter_, ready);
        }
        emitted_ = std::move(ready);
        const bool started = emitting_.start([this] {
            try {
                emit(emitter_, emitted_);
            } catch (...) {
                emitError_ = std::current_exception();
            }
        });
        return started || emit(emitter_, emitted_); // no thread to be had: emit it here
    }

    const DocumentPlan& plan_;
    const std::string& scratchDirectory_;
    WriteSummary& summary_;
    std::string& message_;
    cli::ProgressLine* progress_;
    EntryEmitter emitter_;
    EntryDeflater deflater_;
    ScratchFile scratches_[2];
    int freeScratch_ = 0;
    Failure failure_;
    ReadyEntry emitted_;
    std::exception_ptr emitError_;
    WorkerThread emitting_;
};

// The 0x0103 salt. The PBKDF2 iteration count is rounds x 1000 plus the first
// salt byte as a signed number, so that byte is drawn again until the count
// is at least 1.
void drawSalt(const DocumentPlan& plan, const codec::RandomSource& random, uint8_t* salt) {
    random(salt, codec::kSaltSize);
    const bool pbkdf2 = plan.settings.kdfKind != 0;
    const int64_t base = int64_t{plan.settings.kdfRounds} * 1000;
    while (pbkdf2 && base + static_cast<int8_t>(salt[0]) < 1) {
        random(salt, 1);
    }
}

} // namespace

std::string tooLargeMessage(const std::string& path, uint64_t length) {
    return "[" + path + "] is too large for an entry (" + std::to_string(length) +
           " bytes to store, at most " + std::to_string(kMaxContentLength) + ")";
}

WriteResult writeDocument(const DocumentPlan& plan, const WriterCredentials& credentials,
                          codec::SVWriter& output, const std::string& scratchDirectory,
                          const codec::RandomSource& random, WriteSummary& summary,
                          std::string& message, cli::ProgressLine* progress) {
    summary = WriteSummary{};
    uint8_t salt[codec::kSaltSize] = {};
    codec::EncoderSettings settings = plan.settings;
    if (settings.version == codec::kVersion103) {
        drawSalt(plan, random, salt);
        settings.salt = salt;
    }
    codec::DocumentEncoder encoder(output, settings, random);
    DocumentRun run(plan, encoder, scratchDirectory, summary, message, progress);
    const bool written =
        run.encoded(encoder.begin(credentials.userName(), credentials.password()), "key set-up") &&
        run.writeEntries() &&
        (plan.settings.entryCount != 0 || run.encoded(encoder.writeEndMarker(), "end marker"));
    if (!written) {
        return run.result();
    }
    if (plan.strings.empty()) {
        return WriteResult::ok;
    }
    const std::vector<uint8_t> list = codec::encodeInfoList(plan.strings);
    const int block =
        codec::writeInfoBlock(output, encoder.storedPreamble(), plan.settings.documentDigestId,
                              list.data(), static_cast<uint32_t>(list.size()));
    return run.encoded(block, "information block") ? WriteResult::ok : run.result();
}

} // namespace writer
