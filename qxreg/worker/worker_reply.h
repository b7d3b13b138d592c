// The worker's side of one answer: lines gathered and sent when the answer
// is complete, except that the start and end of a module load are sent at
// once, so a crash or hang inside it is known to be the load's.
#pragma once

#include "qxreg/worker/worker_protocol.h"

#include <windows.h>

namespace qxreg {

class WorkerReply {
public:
    explicit WorkerReply(HANDLE pipe) : pipe_(pipe) {}

    void Add(const WorkerLine& line) { text_ += EncodeWorkerLine(line); }
    // Brackets a LoadLibrary of a module the tool does not trust.
    void Loading() {
        Add({kAnswerLoading});
        Send();
    }
    void Loaded() {
        Add({kAnswerLoaded});
        Send();
    }
    // Sends what was added so far at once: a step about to run, so that a
    // crash or hang in it is known to be that step's.
    void Flush() { Send(); }
    // Adds the end of the answer and sends it; false when the pipe is gone.
    bool End() {
        Add({kAnswerEnd});
        return Send();
    }

private:
    bool Send() {
        std::size_t done = 0;
        while (done < text_.size()) {
            DWORD wrote = 0;
            if (!WriteFile(pipe_, text_.data() + done, static_cast<DWORD>(text_.size() - done), &wrote, nullptr))
                return false;
            done += wrote;
        }
        text_.clear();
        return true;
    }

    HANDLE pipe_;
    std::string text_;
};

}  // namespace qxreg
