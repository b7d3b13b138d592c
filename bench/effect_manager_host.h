// The host side of the effect manager: a host component that provides the
// factory of the query's reply (the module registers none for it), an effect
// manager made through the framework by its factory name, and messages sent
// to it as a host sends them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

class EffectManagerHost {
public:
    EffectManagerHost();
    ~EffectManagerHost();

    EffectManagerHost(const EffectManagerHost&) = delete;
    EffectManagerHost& operator=(const EffectManagerHost&) = delete;

    // False when the framework gave no effect manager.
    bool ok() const;
    // A new effect manager in place of the old one. With no other manager
    // alive, its first query starts from nothing kept.
    bool Restart();
    // One EffectQueryMessage; the reply's names in order when `names` is
    // given. False when no reply came.
    bool Query(std::vector<std::string>* names);
    // One CreateEffectFilterMessage naming the effect; true when the reply
    // carried a filter (released at once).
    bool RequestFilter(const std::string& effectName, const GUID& classId);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bench
