// The install record's SHA-256 against the standard's own examples, and the
// same digest whatever the pieces the bytes come in.
#include "platform/host/machine/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digest_in_pieces(const std::string& bytes, std::size_t piece)
{
    host::sha256 digest;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        digest.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return digest.hex();
}

TEST(sha256, gives_the_standard_digests_in_any_pieces)
{
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
            if (piece == 1 && c.bytes.size() > 1000) {
                continue;
            }
            EXPECT_EQ(digest_in_pieces(c.bytes, piece), c.digest) << c.bytes.size() << " bytes by " << piece;
        }
    }
}

}  // namespace
