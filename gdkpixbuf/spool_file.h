// Kernel files for the loader: a read-only handle whose bytes are those of a ByteSpool, seen
// as a file while the stream is still arriving.
//
// A call that would need bytes which have not arrived yet does not wait: it fails, the handle
// is left starved (every further call fails too) and `need` says how long the stream must get
// before the same calls can succeed. The caller undoes what it had started and tries again
// later from a position it knows (rewindSpoolFile).
//
// The length of a stream is known only at its end. Until then the handle answers with the
// length the outer group's size gives (its 8 header bytes plus the size rounded up to even)
// and remembers that it did; a load whose answers turn out wrong is run again once the whole
// stream is there.
//
// A read of bytes the spool has discarded fails like a read past the end, without starving.
#pragma once
#include <cstdint>

#include "abi/kernel_records.h"
#include "gdkpixbuf/byte_spool.h"

struct SpoolFile {
    const ByteSpool* spool = nullptr;
    int64_t position = 0;
    bool starved = false;
    int64_t need = 0;                // stream length to wait for; WHOLE_STREAM: its end
    int64_t assumedLength = -1;      // length answered before the stream was complete; -1: none
    int64_t lowestRead = INT64_MAX;  // first byte of the lowest read since the caller reset it

    static constexpr int64_t WHOLE_STREAM = INT64_MAX;

    // Whether every answer given so far holds for the whole stream. The reader reads nothing
    // after the outer group, so a stream longer than the declared length answers alike.
    bool answersHeld() const {
        return assumedLength < 0 || (spool->complete() && assumedLength <= spool->length());
    }
};

// A kernel handle reading `file` (which must outlive it), or -1 when too many are open. The
// handle is closed with kernelClose.
KernelFile openSpoolFile(SpoolFile* file);
// Clears a starved handle and puts it at `position`.
void rewindSpoolFile(SpoolFile* file, int64_t position);
