#include "document_builder.h"

#include "codec/preamble.h"
#include "tests/support/document_fixture.h"

namespace reader_test {

std::string buildDocument(const DocumentRecipe& recipe) {
    test_support::DocumentFixture fixture;
    // The block is appended after a possible cut into the entry stream, so
    // the flag is set here rather than by the fixture's own strings.
    fixture.settings.documentFlags =
        recipe.flags | (recipe.strings.empty() ? 0u : codec::kFlagInfoBlock);
    if (!recipe.tags) {
        fixture.settings.contentDigestId = codec::kDigestNone;
    }
    fixture.credentials = {recipe.userName.c_str(), recipe.password.c_str()};
    fixture.seed = 12345;
    for (const EntryRecipe& entry : recipe.entries) {
        fixture.entries.push_back(
            {.name = entry.name,
             .data = test_support::Bytes(entry.content.begin(), entry.content.end()),
             .kind = entry.deflated ? codec::kKindDeflated : codec::kKindStored,
             .expiry = entry.expiry,
             .deflatedTailCut = entry.deflatedTailCut});
    }
    test_support::Bytes bytes = test_support::buildDocument(fixture);
    if (recipe.truncateLastBlock) {
        bytes.resize(bytes.size() - 40);
    }
    if (!recipe.strings.empty()) {
        test_support::appendInfoBlock(bytes, fixture.settings.documentDigestId, recipe.strings);
    }
    return std::string(bytes.begin(), bytes.end());
}

} // namespace reader_test
