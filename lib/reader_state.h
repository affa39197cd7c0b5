// What an open reader holds: the module, the file it reads (a memory buffer is read from an
// anonymous file of its own), the descriptions of its pages once asked for, and the sentence
// of its last failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "host/filter_module.h"
#include "lib/call_guard.h"

struct ilbm_reader {
    host::FilterModule module;
    std::string path;  // what the module and the tool's pieces open
    std::string name;  // what sentences call it
    int memoryFile = -1;
    std::vector<FltFileInfo> pages;  // every page's description, read at the opening
    ilbmlib::Failure last;

    ~ilbm_reader();
    // The sentence with the reader's path (a memory buffer's anonymous file) put as its name.
    std::string named(std::string sentence) const;
};

namespace ilbmlib {

// Checks that `page` is one of the reader's pages.
ilbm_status checkPage(const ilbm_reader& reader, uint32_t page, Failure* failure);

}  // namespace ilbmlib
