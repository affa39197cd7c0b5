// The block buffer that moves of a file's bytes go through: as large as the kernel's memory
// allows, so that a move costs few calls, and never smaller than the 1 KiB block kept inside it,
// so that a move never fails for want of memory.
#pragma once
#include <cstdint>

constexpr int32_t MOVE_BLOCK_SIZE = 1024;        // the smallest block, kept in the MoveBlock
constexpr int32_t LARGEST_MOVE_BLOCK = 1 << 20;  // the largest asked of the kernel

struct MoveBlock {
    uint8_t* bytes = nullptr;  // `size` bytes: `own` or from the kernel
    int32_t size = 0;
    bool fromKernel = false;
    uint8_t own[MOVE_BLOCK_SIZE];
};

// Sets up `block` for moves of up to `wanted` bytes: a kernel allocation of `wanted` bytes at
// most LARGEST_MOVE_BLOCK, halved while the kernel refuses it, down to MOVE_BLOCK_SIZE, where
// the block's own bytes serve (also when that is all `wanted` asks for). Every block taken is
// released with releaseMoveBlock.
void takeMoveBlock(MoveBlock* block, int64_t wanted);
void releaseMoveBlock(MoveBlock* block);
