// Translation of the platform's error numbers into QXINTRFCRESULT. Each
// exported function owns one small table; 0 is always success.
#pragma once

#include "QXServices.h"

namespace qx {

struct ResultTable {
    struct Row {
        LONG error;
        QXINTRFCRESULT result;
    };
    Row rows[3];
    int rowCount;
    QXINTRFCRESULT otherwise;

    QXINTRFCRESULT operator()(LONG error) const {
        if (error == ERROR_SUCCESS) return QXINTRFC_OK;
        for (int i = 0; i < rowCount; ++i)
            if (rows[i].error == error) return rows[i].result;
        return otherwise;
    }
};

// The common shapes: one result for "more data", one for denied access, one for the rest.
constexpr ResultTable MakeTable(QXINTRFCRESULT moreData, QXINTRFCRESULT accessDenied, QXINTRFCRESULT otherwise) {
    return ResultTable{{{ERROR_MORE_DATA, moreData}, {ERROR_ACCESS_DENIED, accessDenied}, {0, QXINTRFC_OK}}, 2,
                       otherwise};
}

// Writes, key creation, deletion and copy of the registry primitives; also the
// registration writes and the property functions.
constexpr ResultTable kWriteResults = MakeTable(QXINTRFC_REGISTRY_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR);
// Text reads handed to a caller's buffer.
constexpr ResultTable kTextReadResults = MakeTable(QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR);

}  // namespace qx
