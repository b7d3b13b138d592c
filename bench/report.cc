/*
 * Turns measured times into text rows, keeps them in order of arrival and puts them out as
 * progress lines, a table or CSV. AddRatio, AddInformational and AddFailure each build a Row and
 * pass it to Add, which replaces commas, stores the row and prints it at once. Whether a row is
 * met is decided before Add and not changed later; AllMet, PrintTable and WriteCsv only read the
 * stored rows.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace bench {
namespace {

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// From 100 us up the decimals are dropped: 123.4 becomes "123", while 99.5 becomes "99.50".
std::string FormatMicroseconds(double us) { return Format(us >= 100 ? "%.0f" : "%.2f", us); }

void Report::AddRatio(const std::string& name, double oursMicroseconds, double baselineMicroseconds, double limit) {
    // A baseline of zero or less gives ratio 0 instead of a division by zero, and the row is then
    // not met, although 0 would pass a limit such as 1.5. The unrounded ratio is compared: 1.5004
    // against 1.5 prints as 1.500 but is not met.
    const double ratio = baselineMicroseconds > 0 ? oursMicroseconds / baselineMicroseconds : 0;
    Add(Row{name, FormatMicroseconds(oursMicroseconds), FormatMicroseconds(baselineMicroseconds), Format("%.3f", ratio),
            Format("<= %.2f", limit), baselineMicroseconds > 0 && ratio <= limit});
}

void Report::AddInformational(const std::string& name, double oursMicroseconds, double baselineMicroseconds, const std::string& why) {
    const double ratio = baselineMicroseconds > 0 ? oursMicroseconds / baselineMicroseconds : 0;
    Add(Row{name, FormatMicroseconds(oursMicroseconds), FormatMicroseconds(baselineMicroseconds), Format("%.3f", ratio), why, true});
}

void Report::AddFailure(const std::string& name, const std::string& why) {
    Add(Row{name, "", "", "", "not measured: " + why, false});
}

void Report::Add(Row row) {
    // Texts go into CSV fields unquoted.
    std::replace(row.name.begin(), row.name.end(), ',', ';');
    std::replace(row.target.begin(), row.target.end(), ',', ';');
    rows_.push_back(std::move(row));
    const Row& last = rows_.back();
    // One line as each row arrives, so a long run shows progress.
    std::printf("  %s: ours %s us, baseline %s us, ratio %s, target %s, %s\n", last.name.c_str(),
                last.oursMicroseconds.empty() ? "-" : last.oursMicroseconds.c_str(),
                last.baselineMicroseconds.empty() ? "-" : last.baselineMicroseconds.c_str(),
                last.ratio.empty() ? "-" : last.ratio.c_str(), last.target.c_str(), last.met ? "met" : "NOT met");
    std::fflush(stdout);
}

// True when no rows were added, since all_of holds for an empty range.
bool Report::AllMet() const {
    return std::all_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.met; });
}

void Report::PrintTable() const {
    const char* headers[] = {"case", "ours_us", "baseline_us", "ratio", "target", "met"};
    std::size_t widths[6];
    for (int i = 0; i < 6; ++i) widths[i] = std::strlen(headers[i]);
    auto cells = [](const Row& row) {
        return std::vector<std::string>{row.name,  row.oursMicroseconds, row.baselineMicroseconds,
                                        row.ratio, row.target,  row.met ? "yes" : "no"};
    };
    for (const Row& row : rows_) {
        auto c = cells(row);
        for (int i = 0; i < 6; ++i) widths[i] = std::max(widths[i], c[i].size());
    }
    auto line = [&](const std::vector<std::string>& c) {
        std::printf("|");
        for (int i = 0; i < 6; ++i) std::printf(" %-*s |", static_cast<int>(widths[i]), c[i].c_str());
        std::printf("\n");
    };
    line({headers, headers + 6});
    std::printf("|");
    // The two extra dashes cover the space that line puts on each side of a cell.
    for (int i = 0; i < 6; ++i) std::printf("%s|", std::string(widths[i] + 2, '-').c_str());
    std::printf("\n");
    for (const Row& row : rows_) line(cells(row));
    std::fflush(stdout);
}

bool Report::WriteCsv(const std::string& path) const {
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    file << "case,ours_us,baseline_us,ratio,target,met\n";
    for (const Row& row : rows_)
        file << row.name << ',' << row.oursMicroseconds << ',' << row.baselineMicroseconds << ',' << row.ratio << ',' << row.target << ','
             << (row.met ? "yes" : "no") << '\n';
    // Closing writes out what is still buffered, so the test after it also catches a disk error at
    // the very end.
    file.close();
    return !file.fail();
}

}  // namespace bench
