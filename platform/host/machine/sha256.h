// SHA-256 (FIPS 180-4) over bytes given in pieces, as the install record
// writes it: 64 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class sha256 {
public:
    sha256();
    void add(const void* bytes, std::size_t count);
    // The digest of everything added, as hexadecimal text; the object is
    // used up.
    std::string hex();

private:
    void block(const std::uint8_t* data);
    std::uint32_t state_[8];
    std::uint8_t pending_[64];
    std::size_t pending_count_ = 0;
    std::uint64_t total_ = 0;  // bytes added
};

}  // namespace host
