// The writer's private workspace, reached through CodecState::workspace.
#pragma once
#include <cstdint>

#include "ilbm/vector/vector_level.h"

struct WriteWorkspace {
    int32_t formStart;    // where the page's "FORM" identifier begins
    int32_t bodyStart;    // where the image data begin, after the BODY chunk header
    int32_t vectorLevel;  // the kernels of the row encoder (a VectorLevel), set with the body
};

constexpr int32_t WRITE_WORKSPACE_SIZE = 12;
static_assert(sizeof(WriteWorkspace) == WRITE_WORKSPACE_SIZE, "WriteWorkspace is 12 bytes");
