// The two shared state blocks as every process using a chip sees them. The
// tool is a host of its own: a command that only shows attaches to the blocks
// the chip's bring-up left, through the host's shared-memory call, instead of
// opening a side through the library (an open rewrites the endianness and
// frame-drop registers).
#pragma once

#include <cstdint>
#include <cstring>

#include <velt/shared_state.h>

namespace veltctl::blocks {

struct Side {
    std::uint32_t side;   // the host's side number
    std::uint32_t size;   // bytes
    std::uint32_t magic;  // the word at offset 0 of an initialised block
    const char *name;
};

inline constexpr Side kEncoder{0, sizeof(QV_CSL_ENC_SHARED_STATE), QV_CSL_ENC_SHARED_MAGIC, "encoder"};
inline constexpr Side kDecoder{1, sizeof(QV_CSL_DEC_SHARED_STATE), QV_CSL_DEC_SHARED_MAGIC, "decoder"};

inline std::uint32_t magicOf(const void *block)
{
    std::uint32_t magic = 0;
    std::memcpy(&magic, block, sizeof magic);
    return magic;
}

}  // namespace veltctl::blocks
