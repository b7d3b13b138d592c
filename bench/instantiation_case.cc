// QXCreateInstance against CoCreateInstance of the same in-process server.
// QXCreateInstance keeps one load of the module per object it made; the loads
// a timed block took are given back (QXFreeUnusedLibraries) untimed after it.
#include "bench/bench_server_registration.h"
#include "bench/cases.h"
#include "bench/comparison.h"
#include "common/com_ptr.h"

#include "QXServices.h"

namespace bench {

void RunInstantiationCase(BenchContext& context) {
    const char* name = "instantiation";
    BenchServerRegistration server(context.isolation);
    if (!server.error().empty()) return context.report.AddFailure(name, server.error());
    const CLSID& id = server.classId();

    auto createOurs = [&] {
        qx::ComPtr<IUnknown> object;
        return QXCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(object.put())) == QXINTRFC_OK &&
               object;
    };
    auto createByCom = [&] {
        qx::ComPtr<IUnknown> object;
        return SUCCEEDED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(object.put()))) &&
               object;
    };
    // Also the first creation of each, which loads what later calls find loaded.
    const bool oursMade = createOurs(), comMade = createByCom();
    QXFreeUnusedLibraries();
    if (!oursMade || !comMade)
        return context.report.AddFailure(name, oursMade ? "CoCreateInstance failed" : "QXCreateInstance failed");

    const Timing t = Compare(
        context.scale.Rounds(201), context.scale.Calls(20), [&] { createOurs(); }, [&] { createByCom(); },
        [] { QXFreeUnusedLibraries(); });
    context.report.AddRatio(name, t.oursMicroseconds, t.baselineMicroseconds, 0.45);
}

}  // namespace bench
