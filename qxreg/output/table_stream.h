// A table written row by row as rows come, with the column widths fixed in
// advance from the cells known then; the last column is never padded, so a
// row whose last cell comes late still lines up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qxreg {

class TableStream {
public:
    // Widths from the headers and the rows' cells; a row may lack its last cells.
    TableStream(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& knownRows);

    // Prints the header line.
    void Header() const;
    void Row(const std::vector<std::string>& cells) const;

private:
    std::vector<std::string> headers_;
    std::vector<std::size_t> widths_;
};

}  // namespace qxreg
