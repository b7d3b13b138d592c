// The worker process: "qxreg --worker", started by the tool itself. It reads
// requests from stdin and answers each on stdout until stdin closes.
#pragma once

namespace qxreg {

int RunWorker();

}  // namespace qxreg
