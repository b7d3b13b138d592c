/*
 * Measures the column widths once, in the constructor, and pads each printed line to them; later
 * rows never change the widths. Cells beyond the number of headers are not printed.
 */
#include "qxreg/output/table_stream.h"

#include "qxreg/output/console.h"

#include <algorithm>

namespace qxreg {

TableStream::TableStream(const std::vector<std::string>& headers,
                         const std::vector<std::vector<std::string>>& knownRows)
    : headers_(headers), widths_(headers.size(), 0) {
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i) widths_[i] = std::max(widths_[i], row[i].size());
    };
    measure(headers);
    for (const auto& row : knownRows) measure(row);
}

void TableStream::Header() const { Row(headers_); }

void TableStream::Row(const std::vector<std::string>& cells) const {
    std::string line;
    for (std::size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
        line += cells[i];
        // A column of width 8 pads "abc" with 7 spaces, two of them the gap. A cell wider than its
        // column still gets two.
        if (i + 1 < cells.size()) line += std::string(widths_[i] > cells[i].size() ? widths_[i] - cells[i].size() + 2 : 2, ' ');
    }
    PrintLine(line);
}

}  // namespace qxreg
