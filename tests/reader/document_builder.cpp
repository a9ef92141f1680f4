#include "document_builder.h"

#include "codec/memory_writer.h"
#include "codec/preamble.h"

#include <random>
#include <stdexcept>

namespace reader_test {
namespace {

void require(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
    }
}

} // namespace

std::string buildDocument(const DocumentRecipe& recipe) {
    codec::MemoryWriter output(4096);
    codec::EncoderSettings settings;
    settings.documentFlags = recipe.flags | (recipe.strings.empty() ? 0u : codec::kFlagInfoBlock);
    std::mt19937 generator(12345);
    codec::DocumentEncoder encoder(output, settings, [&](uint8_t* buffer, size_t length) {
        for (size_t index = 0; index < length; ++index) {
            buffer[index] = static_cast<uint8_t>(generator());
        }
    });
    require(encoder.begin(recipe.userName.c_str(), recipe.password.c_str()), "begin");
    for (const EntryRecipe& entry : recipe.entries) {
        codec::EntrySettings settings;
        settings.name = entry.name;
        settings.kind = entry.deflated ? codec::kKindDeflated : codec::kKindStored;
        settings.expiry = entry.expiry;
        require(encoder.addEntry(settings, reinterpret_cast<const uint8_t*>(entry.content.data()),
                                 static_cast<uint32_t>(entry.content.size())),
                "addEntry");
    }
    require(encoder.writeEndMarker(), "writeEndMarker");
    std::string bytes(reinterpret_cast<const char*>(output.data()), output.size());
    if (recipe.truncateLastBlock) {
        bytes.resize(bytes.size() - 40);
    }
    if (!recipe.strings.empty()) {
        const std::vector<uint8_t> list = codec::encodeInfoList(recipe.strings);
        codec::MemoryWriter block(1024);
        require(codec::writeInfoBlock(block, encoder.storedPreamble(), settings.documentDigestId,
                                      list.data(), static_cast<uint32_t>(list.size())),
                "writeInfoBlock");
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    }
    return bytes;
}

} // namespace reader_test
