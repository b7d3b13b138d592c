// Result tables of the settings functions. Refused inputs are given to the
// tables as ERROR_INVALID_PARAMETER (or, for a file name too long for a path,
// ERROR_FILENAME_EXCED_RANGE), so they come out as each function's own code.
#pragma once

#include "registry/result_codes.h"

namespace qx {

// Property reads and writes.
constexpr ResultTable kPropertyResults = kWriteResults;
// The final writes of a new object identifier.
constexpr ResultTable kObjectIdResults = kWriteResults;
// A search of one object map for an identifier's name.
constexpr ResultTable kObjectKeyResults =
    MakeTable(QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR);

// INI writes and deletions.
constexpr ResultTable kIniWriteResults{{{ERROR_MORE_DATA, QXINTRFC_INI_FILE_ERROR},
                                        {ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
                                        {ERROR_INVALID_PARAMETER, QXINTRFC_INVALID_ARGUMENT}},
                                       3,
                                       QXINTRFC_INI_FILE_ERROR};
// INI reads of a value or of a section's key names.
constexpr ResultTable kIniReadResults{{{ERROR_MORE_DATA, QXINTRFC_BUFFER_TOO_SMALL},
                                       {ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
                                       {ERROR_INVALID_PARAMETER, QXINTRFC_INVALID_ARGUMENT}},
                                      3,
                                      QXINTRFC_INI_FILE_ERROR};

}  // namespace qx
