/*
 * Turns fields into one escaped line and back, and cuts a pipe's bytes into such lines. Escaping
 * leaves a raw tab only between fields and a raw '\n' only at the end, so LineBuffer can split on
 * '\n' before anything is decoded. Next moves start_ past each line it hands out; Holds searches
 * from there and moves nothing.
 */
#include "qxreg/worker/worker_protocol.h"

namespace qxreg {

std::string EncodeWorkerLine(const WorkerLine& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        for (char c : fields[i]) {
            switch (c) {
                case '\\': line += "\\\\"; break;
                case '\t': line += "\\t"; break;
                case '\n': line += "\\n"; break;
                case '\r': line += "\\r"; break;
                default: line += c;
            }
        }
    }
    line += '\n';
    return line;
}

WorkerLine DecodeWorkerLine(const std::string& line) {
    // Starts with one empty field, so even an empty line gives the fields[0] that WorkerJobs::Run
    // reads unchecked.
    WorkerLine fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            // Backslash and 't' give a tab; a doubled backslash falls through to the last case and
            // gives one backslash.
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool LineBuffer::Holds(const std::string& line) const {
    for (std::size_t at = start_; at < pending_.size();) {
        const std::size_t end = pending_.find('\n', at);
        if (end == std::string::npos) return false;
        std::size_t length = end - at;
        if (length > 0 && pending_[end - 1] == '\r') --length;
        if (pending_.compare(at, length, line) == 0 && length == line.size()) return true;
        at = end + 1;
    }
    return false;
}

bool LineBuffer::Next(std::string& line) {
    const std::size_t end = pending_.find('\n', start_);
    if (end == std::string::npos) {
        // Keep only the unfinished line.
        pending_.erase(0, start_);
        start_ = 0;
        return false;
    }
    std::size_t length = end - start_;
    if (length > 0 && pending_[end - 1] == '\r') --length;
    line.assign(pending_, start_, length);
    start_ = end + 1;
    return true;
}

}  // namespace qxreg
