/*
 * Entries fill a fixed array in order: prepareEntry hands out the slot at stringCount_, the caller
 * fills it in place, and commit makes it visible to find.
 */
#include "codec/document_strings.h"

#include <cstdlib>
#include <cstring>

namespace codec {
namespace {

void releaseEntry(DocumentString& entry) {
    if (entry.owned) {
        std::free(entry.value);
    }
    // Zeroing also drops owned and value, so releasing a slot again, as clear() and then the
    // destructor do, cannot free twice.
    std::memset(&entry, 0, sizeof entry);
}

} // namespace

DocumentStrings::DocumentStrings() {
    // releaseEntry reads owned even in slots never handed out, so they must start as zero.
    std::memset(entries_, 0, sizeof entries_);
}

DocumentStrings::~DocumentStrings() {
    for (DocumentString& entry : entries_) {
        releaseEntry(entry);
    }
}

void DocumentStrings::clear() {
    // Every slot, not just the committed ones: a prepared entry that was never
    // committed may already own its value.
    for (DocumentString& entry : entries_) {
        releaseEntry(entry);
    }
    stringCount_ = 0;
    pending_ = false;
    ++generation_;
}

const DocumentString* DocumentStrings::find(const char* name) const {
    for (uint32_t i = 0; i < stringCount_; ++i) {
        if (std::strcmp(entries_[i].name, name) == 0) {
            return &entries_[i];
        }
    }
    return nullptr;
}

DocumentString* DocumentStrings::prepareEntry() {
    if (stringCount_ >= kCapacity) {
        return nullptr;
    }
    DocumentString& entry = entries_[stringCount_];
    releaseEntry(entry);
    return &entry;
}

void DocumentStrings::commit() {
    if (stringCount_ < kCapacity) {
        ++stringCount_;
    }
}

} // namespace codec
