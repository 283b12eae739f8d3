// SHA-256 (FIPS 180-4), for recognising a module file as the one built
// with the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace laama {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    void add(std::span<const std::uint8_t> bytes);
    Sha256Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t length_bytes_ = 0;
};

std::string hex(const Sha256Digest& digest);

}  // namespace laama
