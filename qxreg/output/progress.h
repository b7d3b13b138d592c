// How far a long run has got, on stderr, only when stderr is a console: a
// pipe or a file never sees it, so scripts and JSON stay clean.
#pragma once

#include "qxreg/output/console.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qxreg {

class Progress {
public:
    // `enabled` false keeps it silent whatever stderr is; true also has
    // stdout on a console written line by line while it lives.
    explicit Progress(bool enabled = true);
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // "doctor: modules 120 of 1000", a few times a second at most.
    void Show(const std::string& what, std::size_t done, std::size_t total);
    // Wipes the line, so output that follows starts clean.
    void Clear();

private:
    std::optional<OutputByLine> byLine_;
    HANDLE console_ = nullptr;  // null: not a console
    ULONGLONG last_ = 0;
    std::size_t width_ = 0;     // of the line now shown
};

}  // namespace qxreg
