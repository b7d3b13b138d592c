// This build's architecture in words, for messages about modules: a process
// loads only DLLs of its own architecture.
#pragma once

namespace qx {

constexpr const char* kArchitectureWords = sizeof(void*) == 8 ? "64-bit" : "32-bit";

}  // namespace qx
