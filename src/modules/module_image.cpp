/*
 * Reads a module file through its descriptor and reduces it to a length and a SHA-256 digest,
 * without loading it. The ELF header is checked first, since its fields say where the program
 * headers lie, and these in turn give the segments to measure and hash. Every read goes through
 * read_at, which fills `problem` when it fails.
 */
#include "modules/module_image.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace laama {

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

constexpr unsigned char native_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char native_data = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
// Bounds the table allocated from a count that the file itself supplies.
constexpr std::size_t most_program_headers = 64;

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset, std::string& problem)
{
    auto* bytes = static_cast<std::uint8_t*>(into);
    while (size > 0) {
        // pread may return less than was asked for, so pointer, size and offset move on by what
        // came: 100 bytes wanted and 60 read leave 40 to read at offset + 60. It takes its own
        // offset, so the descriptor's position does not matter.
        const ssize_t count = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            problem = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (count == 0) {
            problem = "is cut short";
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
        offset += static_cast<std::uint64_t>(count);
    }
    return true;
}

}  // namespace

std::optional<ModuleImage> read_module_image(int fd, std::string& problem)
{
    Header header{};
    if (!read_at(fd, &header, sizeof header, 0, problem)) {
        return std::nullopt;
    }
    // The entry size must match exactly because the table is read below straight into an array of
    // ProgramHeader.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != native_class ||
        header.e_ident[EI_DATA] != native_data || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 || header.e_phnum > most_program_headers) {
        problem = "is not a module for this program";
        return std::nullopt;
    }
    std::vector<ProgramHeader> program_headers(header.e_phnum);
    const std::size_t table_bytes = program_headers.size() * sizeof(ProgramHeader);
    if (!read_at(fd, program_headers.data(), table_bytes, header.e_phoff, problem)) {
        return std::nullopt;
    }
    std::uint64_t extent = header.e_phoff + table_bytes;
    for (const ProgramHeader& segment : program_headers) {
        if (segment.p_type == PT_LOAD) {
            // Counts p_filesz, not p_memsz, because zero-filled memory has no bytes in the file:
            // offset 0x2000 with 0x300 file bytes reaches to 0x2300.
            extent = std::max<std::uint64_t>(extent, segment.p_offset + segment.p_filesz);
        }
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    // A longer file passes, as section headers and symbols may follow the last segment.
    if (static_cast<std::uint64_t>(status.st_size) < extent) {
        problem = "is cut short";
        return std::nullopt;
    }

    Sha256 sha;
    // These fields are zeroed in a copy so that stripping the file does not change the digest.
    Header kept = header;
    kept.e_shoff = 0;
    kept.e_shentsize = 0;
    kept.e_shnum = 0;
    kept.e_shstrndx = 0;
    // The order of header, program headers and segments is part of the digest; changing it means
    // the digests in built_modules() must be made the same way.
    sha.add({reinterpret_cast<const std::uint8_t*>(&kept), sizeof kept});
    sha.add({reinterpret_cast<const std::uint8_t*>(program_headers.data()), table_bytes});
    std::array<std::uint8_t, 1 << 16> buffer{};
    for (const ProgramHeader& segment : program_headers) {
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        // A segment of 150000 bytes is hashed in blocks of 65536, 65536 and 18928.
        for (std::uint64_t done = 0; done < segment.p_filesz;) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), segment.p_filesz - done));
            const std::uint64_t offset = segment.p_offset + done;
            if (!read_at(fd, buffer.data(), size, offset, problem)) {
                return std::nullopt;
            }
            // The first segment holds the ELF header itself.
            if (offset < sizeof kept) {
                // The zeroed copy replaces the file's header bytes here too, or the section fields
                // would enter the digest after all. With a 64-byte header and a block read from
                // offset 0, the first 64 bytes are replaced.
                const std::size_t overlap = std::min<std::size_t>(size, sizeof kept - offset);
                std::memcpy(buffer.data(), reinterpret_cast<const std::uint8_t*>(&kept) + offset, overlap);
            }
            sha.add({buffer.data(), size});
            done += size;
        }
    }
    return ModuleImage{extent, sha.finish()};
}

}  // namespace laama
