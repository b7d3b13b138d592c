// A place for a worker that loads a module as a host does: a temporary
// folder of its own holding a copy of the tool and nothing else. The worker
// starts from there with that folder as its current one and qxreg's folder
// as its whole PATH, which finds its own DLLs; it takes PATH away before it
// loads any module (kAsHostSwitch). From then on its loader finds nothing in
// qxreg's folder, on PATH or in the current folder: what a module loads at
// run time by name it finds where a host would. (A copy, not a hard link:
// the platform refuses to delete a link whose file is loaded as an image,
// as the tool's own executable is.)
//
// The limit that stays: the tool's own DLLs (EffectManager.dll, the
// framework, the compiler's runtime) are loaded in the worker, and the loader
// binds a module's import of the same name to a loaded one whatever it
// searches. The import search (import_search.h), which reads the files and
// never asks the loader, tells a module's missing DLL of such a name.
#pragma once

#include "qxreg/worker/worker_client.h"

#include <string>

namespace qxreg {

class HostLikeWorkerPlace {
public:
    // Made at once (folders of earlier runs whose tool is gone are removed
    // first); error() says what failed.
    HostLikeWorkerPlace();
    // Removes the folder: the workers started from it must have ended.
    ~HostLikeWorkerPlace();
    HostLikeWorkerPlace(const HostLikeWorkerPlace&) = delete;
    HostLikeWorkerPlace& operator=(const HostLikeWorkerPlace&) = delete;

    const std::string& error() const { return error_; }
    // How to start a worker from here.
    WorkerLaunch launch() const;

private:
    std::string folder_;
    std::string executable_;  // the copy; empty until it is made
    std::string error_;
};

}  // namespace qxreg
