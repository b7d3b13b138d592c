// The lines the tool and its worker process exchange over their pipes: one
// request per line, and for each request answer lines ending with "end".
// A line is fields apart by tabs; tab, line break and backslash inside a
// field are escaped, so registry text of any content travels whole.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

// The hidden switch that starts the tool as a worker.
constexpr const char kWorkerSwitch[] = "--worker";
// After it: a worker started where a host would be (host_like_worker.h),
// whose PATH served only its own start.
constexpr const char kAsHostSwitch[] = "--as-host";

using WorkerLine = std::vector<std::string>;

// The fields as one line, with its final '\n'.
std::string EncodeWorkerLine(const WorkerLine& fields);
// A line without its '\n' back into fields.
WorkerLine DecodeWorkerLine(const std::string& line);

// Gathers bytes read from a pipe and hands out whole lines.
class LineBuffer {
public:
    void Append(const char* data, std::size_t size) { pending_.append(data, size); }
    // The next whole line without its '\n' (and a '\r' before it); false
    // while no whole line is there.
    bool Next(std::string& line);
    // Whether a whole line equal to `line` is there, not yet handed out.
    bool Holds(const std::string& line) const;

private:
    std::string pending_;
    std::size_t start_ = 0;
};

// Answer kinds the tool acts on beyond the job's own.
constexpr const char kAnswerEnd[] = "end";          // the answer to a request is complete
constexpr const char kAnswerLoading[] = "loading";  // a module load begins (a crash now is the module's load)
constexpr const char kAnswerLoaded[] = "loaded";    // ... and ended
constexpr const char kAnswerError[] = "error";      // the job threw: its text

}  // namespace qxreg
