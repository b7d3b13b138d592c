// The benchmark's result rows: printed as a table and written as CSV
// (case,oursMicroseconds,baselineMicroseconds,ratio,target,met).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string name;
    std::string oursMicroseconds;  // empty where the row compares no times
    std::string baselineMicroseconds;
    std::string ratio;
    std::string target;
    bool met = false;
};

class Report {
public:
    // A timed comparison: met when ours / baseline <= limit.
    void AddRatio(const std::string& name, double oursMicroseconds, double baselineMicroseconds, double limit);
    // A timed comparison without a target of its own.
    void AddInformational(const std::string& name, double oursMicroseconds, double baselineMicroseconds, const std::string& why);
    // A case that could not be measured (its set-up or its calls failed).
    void AddFailure(const std::string& name, const std::string& why);
    void Add(Row row);

    const std::vector<Row>& rows() const { return rows_; }
    bool AllMet() const;

    void PrintTable() const;
    bool WriteCsv(const std::string& path) const;

private:
    std::vector<Row> rows_;
};

std::string FormatMicroseconds(double us);

}  // namespace bench
