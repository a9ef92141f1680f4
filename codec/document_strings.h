// The document string table: up to 128 named strings a document carries in
// its information block. The front end's message catalogue holds one and
// points its messages at the values.
#pragma once

#include <cstdint>

namespace codec {

struct DocumentString {
    char name[32];   // at most 31 characters, zero-terminated
    uint32_t length; // the value's size as the document states it
    uint8_t* value;  // text values are followed by a zero byte
    bool owned;      // the table frees the value on clear()
    bool binary;     // raw bytes rather than zero-terminated text
};

class DocumentStrings {
public:
    static constexpr uint32_t kCapacity = 128;
    static constexpr uint32_t kMaxNameLength = 31;

    DocumentStrings();
    ~DocumentStrings();
    DocumentStrings(const DocumentStrings&) = delete;
    DocumentStrings& operator=(const DocumentStrings&) = delete;

    // Frees owned values, empties the table, clears pending, and bumps generation().
    void clear();
    // The first entry whose name equals name (byte for byte), or null.
    const DocumentString* find(const char* name) const;
    // The next free entry (zeroed), or null when the table is full. It counts
    // once commit() is called; an uncommitted entry is reused by the next call.
    DocumentString* prepareEntry();
    void commit();

    uint32_t count() const { return stringCount_; }
    const DocumentString& entry(uint32_t index) const { return entries_[index]; }

    // Set by the loader once it has filled the table (also for an empty list);
    // the catalogue applies pending strings to its messages on first use.
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }
    // Changes on every clear(), so a holder of pointers into the table can tell.
    uint32_t generation() const { return generation_; }

private:
    DocumentString entries_[kCapacity];
    uint32_t stringCount_ = 0;
    bool pending_ = false;
    uint32_t generation_ = 0;
};

} // namespace codec
