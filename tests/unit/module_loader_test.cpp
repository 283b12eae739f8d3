// Finding a module beside the program and recognising the file built with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "modules/module_image.h"
#include "modules/module_loader.h"
#include "modules/sha256.h"
#include "unit/scratch_directory.h"

namespace laama {
namespace {

// Every message is hashed twice, once in a single add and once in small pieces, so that what the
// hash carries over between calls to add is tested as well as the digest itself.
TEST(Sha256, GivesTheStandardsDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    // The messages have 0, 3, 56 and 1 000 000 bytes. At 56 bytes SHA-256's padding and its 8-byte
    // length no longer fit in the same 64-byte block, so finish has to work through a second one.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256 whole;
        whole.add({reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size()});
        EXPECT_EQ(hex(whole.finish()), c.digest) << c.message.size() << " bytes at once";
        Sha256 in_pieces;
        // Seven does not divide the 64-byte block, so pieces of the longest message straddle block
        // ends: the one at 63 covers bytes 63 to 69. For the empty message the loop body never
        // runs, and finish is called without any add.
        for (std::size_t at = 0; at < c.message.size(); at += 7) {
            // The last piece may be shorter: 1 000 000 bytes are 142 857 pieces of seven and one
            // of a single byte.
            const std::size_t size = std::min<std::size_t>(7, c.message.size() - at);
            in_pieces.add({reinterpret_cast<const std::uint8_t*>(c.message.data()) + at, size});
        }
        EXPECT_EQ(hex(in_pieces.finish()), c.digest) << c.message.size() << " bytes 7 at a time";
    }
}

// The order of the two candidates matters as much as their paths: lib/laama inside the program's
// folder comes first, then lib/laama beside that folder.
TEST(ModuleLookup, LooksInLibLaamaInAndBesideTheProgramsFolder)
{
    struct Case {
        const char* program;
        const char* first;
        const char* second;
    };
    // For a program in the root folder the parent of the root is the root itself, so both
    // candidates are the same path and there are still two of them.
    const Case cases[] = {
        {"/usr/games/laama", "/usr/games/lib/laama/x.so", "/usr/lib/laama/x.so"},
        {"/home/me/build/laama", "/home/me/build/lib/laama/x.so", "/home/me/lib/laama/x.so"},
        {"/laama", "/lib/laama/x.so", "/lib/laama/x.so"},
    };
    for (const auto& c : cases) {
        const auto candidates = module_candidates(c.program, "x.so");
        ASSERT_EQ(candidates.size(), 2U) << c.program;
        EXPECT_EQ(candidates[0], c.first) << c.program;
        EXPECT_EQ(candidates[1], c.second) << c.program;
    }
}

TEST(ModuleLookup, TheProgramsFileIsThePathItWasStartedByWithLinksFollowed)
{
    const testing::ScratchDirectory scratch("module_lookup");
    // Read after the scratch directory is made, since the relative paths created below and the
    // absolute paths expected in the table must start from the same current directory.
    const auto here = std::filesystem::current_path();
    std::filesystem::create_directories("games");
    // Writing nothing still creates the file, and the temporary stream closes it at the end of the
    // statement. An empty file will do, as the lookup is only asked for its path.
    std::ofstream("games/laama") << "";
    std::filesystem::create_directories("bin");
    // A symbolic link's relative target counts from the folder of the link, so from bin it leads
    // to games/laama.
    std::filesystem::create_symlink("../games/laama", "bin/laama");
    struct Case {
        std::string started_by;
        std::filesystem::path file;
    };
    // The first four spellings must all end in the one absolute path, with dots and links
    // resolved. A file that does not exist and an empty name both give an empty path.
    const Case cases[] = {
        {"games/laama", here / "games" / "laama"},
        {"./games/../games/laama", here / "games" / "laama"},
        {(here / "games" / "laama").string(), here / "games" / "laama"},
        {"bin/laama", here / "games" / "laama"},
        {"missing/laama", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_file(c.started_by, here), c.file) << c.started_by;
    }
}

#ifdef LAAMA_HAVE_WINDOW
std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<ModuleImage> image_of(const std::filesystem::path& path, std::string& problem)
{
    // The descriptor is opened and closed in this function; read_module_image only borrows it, so
    // the close comes after the image is taken and also when that fails.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot be opened";
        return std::nullopt;
    }
    auto image = read_module_image(fd, problem);
    ::close(fd);
    return image;
}

// The program knows the SDL module it was built with by the image of the
// file, which stripping leaves as it was and any cut inside it changes.
TEST(ModuleImage, IsTheBuiltOnesWhateverIsStrippedAndCutShortWhereverCut)
{
    const auto built = std::filesystem::path(LAAMA_BINARY).parent_path() / "lib" / "laama" / "laama-sdl.so";
    std::string problem;
    const auto image = image_of(built, problem);
    ASSERT_TRUE(image) << problem;
    const auto known = std::find_if(built_modules().begin(), built_modules().end(),
                                    [](const BuiltModule& module) { return module.file_name == "laama-sdl.so"; });
    ASSERT_NE(known, built_modules().end());
    EXPECT_EQ(known->image, *image);

    // strip rewrites its file in place, so it is let loose on a copy and the built module stays as
    // it is.
    const testing::ScratchDirectory scratch("module_image");
    std::filesystem::copy_file(built, "stripped.so");
    ASSERT_EQ(std::system("strip --remove-section=.comment --remove-section=.note stripped.so"), 0);
    const auto stripped = image_of("stripped.so", problem);
    ASSERT_TRUE(stripped) << problem;
    EXPECT_EQ(*stripped, *image);

    const std::string bytes = file_bytes(built);
    // Cuts run from an empty file to just below the image's extent, 50 at the most. With an extent
    // of 100 000 bytes the step is 2 001 and the last cut falls at 98 049. The added 1 keeps the
    // step above zero for a tiny extent.
    for (std::uint64_t cut = 0; cut < image->extent_bytes; cut += image->extent_bytes / 50 + 1) {
        std::ofstream("cut.so", std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        // Cleared so that the message of the cut before cannot satisfy the check below.
        problem.clear();
        EXPECT_FALSE(image_of("cut.so", problem)) << "cut at " << cut;
        EXPECT_EQ(problem, "is cut short") << "cut at " << cut;
    }
}
#endif

}  // namespace
}  // namespace laama
