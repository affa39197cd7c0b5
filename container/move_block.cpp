/*
 * Sets up and releases the buffer of a move; fromKernel records whether its bytes must go back to
 * the kernel.
 */
#include "container/move_block.h"

#include "abi/kernel_imports.h"

void takeMoveBlock(MoveBlock* block, int64_t wanted) {
    block->bytes = block->own;
    block->size = MOVE_BLOCK_SIZE;
    block->fromKernel = false;
    int64_t size = wanted < LARGEST_MOVE_BLOCK ? wanted : LARGEST_MOVE_BLOCK;
    // If 3000 bytes are refused, 1500 is tried; 750 then ends the loop, leaving own in use.
    while (size > MOVE_BLOCK_SIZE) {
        if (void* memory = kernelAlloc(uint32_t(size))) {
            block->bytes = static_cast<uint8_t*>(memory);
            block->size = int32_t(size);
            block->fromKernel = true;
            return;
        }
        size /= 2;
    }
}

void releaseMoveBlock(MoveBlock* block) {
    if (block->fromKernel) kernelFree(block->bytes);
    block->bytes = block->own;
    block->size = MOVE_BLOCK_SIZE;
    block->fromKernel = false;
}
