#include "host/result_messages.h"

namespace host {

std::string describeResult(Result result, Operation operation) {
    switch (result) {
        case SUCCESS:
            return "done";
        case ERR_NO_MEMORY:
        case ERR_BUFFER_MEMORY:
            return "out of memory";
        case ERR_SEEK:
            return "damaged ILBM file: cannot move past its first group header";
        case ERR_READ:
            return operation == Operation::Describe
                       ? "not an ILBM file, or one cut short: it ends inside a header"
                       : "cannot read the pages of the file";
        case ERR_NO_FILE_NAME:
            return "no file name was given";
        case ERR_BAD_FORMAT:
            switch (operation) {
                case Operation::Describe:
                    return "not an ILBM file";
                case Operation::Load:
                    return "the image data of the ILBM file is damaged";
                case Operation::AddPage:
                case Operation::Delete:
                    return "not a multi-page ILBM file (pages can only be added to or deleted "
                           "from a file that starts with a CAT group)";
                case Operation::Save:
                    break;
            }
            return "the module refused the image";
        case ERR_OPEN_FOR_READ:
            return "cannot open the file for reading";
        case ERR_TOO_LARGE:
            return "the image is too large: its width or height is above 64000";
        case ERR_OPEN_FOR_WRITE:
            return operation == Operation::Delete ? "cannot open the file for writing"
                                                  : "cannot create the file";
        case ERR_UNEXPECTED_EOF:
            return "the ILBM file ends where image data is due";
        case ERR_UNSUPPORTED:
            return operation == Operation::Describe
                       ? "an IFF file of a kind that is not read (LIST files, colour maps on "
                         "deep pictures, palette changes (PCHG) of an unknown packing, "
                         "and DEEP pixels of other elements, depths or compressions are not "
                         "supported)"
                       : "the module does not write this kind of file";
        case ERR_WRITE:
            return "cannot write the file (is the disk full?)";
        case ERR_BAD_BITS_PER_PIXEL:
            return "the image cannot be written at that bit count (1 to 8 or 24 bits are "
                   "written)";
        case ERR_PACKED_DATA_SHORT:
            return "the compressed image data ends inside a row";
        case ERR_TRUNCATED:
            return "the ILBM file is truncated: it ends before its last chunk or its image data";
        case ERR_DAMAGED:
            return "the ILBM file is damaged: its chunks do not fit together (a chunk reaches past "
                   "its page, a page lacks its bitmap header or image data, or its packed image "
                   "data do not fill the picture)";
        case ERR_OUTER_GROUP_LENGTH:
            return "the multi-page file is longer or shorter than its outer group says (bytes "
                   "after it, or cut short): pages are not added or deleted, so that nothing in "
                   "it is lost";
        case ERR_NO_PAGES:
            return "the multi-page file holds no ILBM page";
        case ERR_PAGE_OUT_OF_RANGE:
            return "that page does not exist";
        case ERR_LAST_PAGE:
            return "page 1 is the only page of the file, and a file keeps at least one page";
        case 0:
            return "the new page could not be moved into place";
        default:
            break;
    }
    if (refusedPlaneCount(result) >= 0)
        return "pages of " + std::to_string(refusedPlaneCount(result)) +
               " bit planes are not read (1 to 16 planes are, 32, and every multiple of 3 up to "
               "48)";
    if (refusedCompression(result) >= 0)
        return "the image data use compression method " +
               std::to_string(refusedCompression(result)) +
               ", which is not known (0: none, 1: ByteRun1, 2: vertical runs)";
    return "the module failed with result " + std::to_string(result);
}

}  // namespace host
