// The worker process: "qxreg --worker", started by the tool itself. It reads
// requests from stdin and answers each on stdout until stdin closes.
#pragma once

namespace qxreg {

// `asHost`: started where a host would be; the PATH it was given found the
// worker's own DLLs at its start and is taken away before any module loads.
int RunWorker(bool asHost);

}  // namespace qxreg
