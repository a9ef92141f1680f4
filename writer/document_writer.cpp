#include "writer/document_writer.h"

#include "codec/decode_error.h"
#include "codec/encoded_header.h"
#include "security/common/secure_wipe.h"
#include "writer/entry_deflater.h"
#include "writer/input_file.h"
#include "writer/scratch_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace writer {
namespace {

constexpr size_t kChunkSize = 64 * 1024;

// One run over the plan's entries; each step returns false having set the
// result and message.
class DocumentRun {
public:
    DocumentRun(const DocumentPlan& plan, codec::DocumentEncoder& encoder,
                const std::string& scratchDirectory, WriteSummary& summary,
                std::string& message, cli::ProgressLine* progress)
        : plan_(plan), encoder_(encoder), scratchDirectory_(scratchDirectory),
          summary_(summary), message_(message), progress_(progress),
          deflater_((plan.settings.documentFlags & codec::kFlagContinuous) != 0, plan.level),
          buffer_(kChunkSize) {
        deflater_.setProgress(progress);
    }

    WriteResult result() const { return result_; }

    bool writeEntries() {
        for (size_t index = 0; index < plan_.entries.size(); ++index) {
            const bool last = index + 1 == plan_.entries.size();
            if (!writeEntry(plan_.entries[index], last)) {
                return false;
            }
        }
        return true;
    }

    bool encoded(int code, const char* step) {
        if (code == codec::kDecodeOk) {
            return true;
        }
        if (code == codec::kErrorWrite) {
            return fail(WriteResult::outputError, "Could not write the document");
        }
        return fail(WriteResult::encoderError,
                    std::string("Encoding error code : ") + std::to_string(code) + " (" + step + ")");
    }

private:
    bool fail(WriteResult result, const std::string& text) {
        result_ = result;
        message_ = text;
        return false;
    }

    bool inputFailed(const PlannedEntry& entry, const char* what) {
        const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
        return fail(WriteResult::inputError, "Could not " + std::string(what) + " [" + entry.path +
                                                 "]" + reason);
    }

    bool changed(const PlannedEntry& entry) {
        return fail(WriteResult::inputError,
                    "[" + entry.path + "] changed while it was being read");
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

    bool writeEntry(const PlannedEntry& entry, bool last) {
        errno = 0;
        InputFile input(entry.path);
        uint64_t size = 0;
        if (input.notRegular()) {
            return fail(WriteResult::inputError, "[" + entry.path + "] is not a regular file");
        }
        if (input.file() == nullptr) {
            return inputFailed(entry, "open");
        }
        if (!input.size(size)) {
            return inputFailed(entry, "read the size of");
        }
        summary_.entries++;
        summary_.inputBytes += size;
        if (!plan_.deflate) {
            return storeEntry(entry, input.file(), size, progress_);
        }
        if (!ensureScratch()) {
            return false;
        }
        const DeflateResult deflated = deflater_.deflateEntry(input.file(), scratch_.file(), last);
        if (!deflated.ok) {
            return deflated.readFailed ? inputFailed(entry, "read")
                                       : fail(WriteResult::outputError,
                                              std::string("Could not write a scratch file: ") +
                                                  std::strerror(errno));
        }
        if (deflated.inputBytes != size) {
            return changed(entry);
        }
        std::rewind(input.file());
        if (deflated.outputBytes >= size) {
            deflater_.undoEntry();
            return storeEntry(entry, input.file(), size, nullptr); // counted when deflated
        }
        summary_.deflatedEntries++;
        return emitDeflated(entry, input.file(), deflated);
    }

    bool ensureScratch() {
        if (scratch_.file() != nullptr) {
            return scratch_.reset() ||
                   fail(WriteResult::outputError, "Could not reuse the scratch file");
        }
        std::string text;
        return scratch_.create(scratchDirectory_, text) || fail(WriteResult::outputError, text);
    }

    bool tooLarge(const PlannedEntry& entry, uint64_t length) {
        if (length <= kMaxContentLength) {
            return false;
        }
        fail(WriteResult::inputError, tooLargeMessage(entry.path, length));
        return true;
    }

    // The stored entry: the file's bytes are both the content and what the
    // reader delivers, so one pass does both.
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
    // against the first reading.
    bool emitDeflated(const PlannedEntry& entry, std::FILE* input, const DeflateResult& deflated) {
        if (tooLarge(entry, deflated.outputBytes) ||
            !encoded(encoder_.beginEntry(
                         entrySettings(entry, codec::kKindDeflated, deflated.outputBytes)),
                     "entry header")) {
            return false;
        }
        std::FILE* scratch = scratch_.file();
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
        if (std::ferror(scratch)) {
            return fail(WriteResult::outputError, "Could not read back the scratch file");
        }
        uLong crc = crc32(0, nullptr, 0);
        uint64_t bytes = 0;
        while ((got = std::fread(buffer_.data(), 1, buffer_.size(), input)) > 0) {
            crc = crc32(crc, buffer_.data(), static_cast<uInt>(got));
            bytes += got;
            encoder_.addDelivered(buffer_.data(), static_cast<uint32_t>(got));
        }
        if (std::ferror(input)) {
            return inputFailed(entry, "read");
        }
        if (bytes != deflated.inputBytes || crc != deflated.inputCrc) {
            return changed(entry);
        }
        return encoded(encoder_.endEntry(), "entry end");
    }

    const DocumentPlan& plan_;
    codec::DocumentEncoder& encoder_;
    const std::string& scratchDirectory_;
    WriteSummary& summary_;
    std::string& message_;
    cli::ProgressLine* progress_;
    EntryDeflater deflater_;
    ScratchFile scratch_;
    std::vector<uint8_t> buffer_;
    WriteResult result_ = WriteResult::ok;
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
    const int block = codec::writeInfoBlock(output, encoder.storedPreamble(),
                                            plan.settings.documentDigestId, list.data(),
                                            static_cast<uint32_t>(list.size()));
    return run.encoded(block, "information block") ? WriteResult::ok : run.result();
}

} // namespace writer
