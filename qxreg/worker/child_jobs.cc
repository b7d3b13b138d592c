/*
 * Runs a single job named on the command line and reports it as tagged lines and an exit code.
 * RunChildJob checks the words and picks the job; an exception thrown by a job becomes an "error"
 * line, while bad arguments are refused through Fail before any job starts.
 */
#include "qxreg/worker/child_jobs.h"

#include "qxreg/diagnosis/effect_diagnosis.h"
#include "qxreg/diagnosis/module_probe.h"
#include "qxreg/output/console.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/worker/child_protocol.h"
#include "qxreg/worker/effect_host.h"

#include <exception>

namespace qxreg {
namespace {

int CreateEffect(const CLSID& classId) {
    EffectHost host;
    if (!host.error().empty()) {
        EmitChildLine("not-created", host.error());
        return kExitFailure;
    }
    TextRead name = ReadFriendlyName(classId);
    EffectHost::FilterRequest request = host.RequestFilter(name.text, classId);
    if (request.filter) {
        EmitChildLine("created", DescribeFilter(*request.filter));
        return kExitOk;
    }
    // The more specific reasons come first. The diagnosis is made only when the manager did reply,
    // yet without a filter and without reporting a lack of memory.
    if (request.outOfMemory)
        EmitChildLine("not-created", "memory ran out (the effect manager reported ERRORTYPE_OUT_OF_MEMORY)");
    else if (!request.replied)
        EmitChildLine("not-created", "the effect manager gave no answer");
    else
        EmitChildLine("not-created", DiagnoseMissingFilter(host, classId));
    return kExitFailure;
}

int ProbeModule(const CLSID& classId) {
    for (const Finding& finding : ProbeComponentModule(classId))
        EmitChildLine("finding", finding.code + "\t" + finding.problem + "\t" + finding.remedy);
    // Sent even when there are no findings, so that an empty result differs from a job that was
    // cut off. Findings do not make the job fail.
    EmitChildLine("done", "");
    return kExitOk;
}

}  // namespace

int RunChildJob(const std::vector<std::string>& words) {
    // Comes before anything else, so that it is in force when a job runs a component's code.
    ReportCrashesByExitCode();
    if (words.size() != 2) return Fail("a child job takes a job name and a class identifier");
    auto classId = ParseClassId(words[1]);
    if (!classId) return Fail(BadClassIdMessage(words[1]));
    try {
        if (words[0] == "create-effect") return CreateEffect(*classId);
        if (words[0] == "probe-module") return ProbeModule(*classId);
    } catch (const std::exception& failure) {
        EmitChildLine("error", std::string("it threw ") + failure.what());
        return kExitFailure;
    } catch (...) {
        EmitChildLine("error", "it threw an exception of unknown type");
        return kExitFailure;
    }
    return Fail("unknown child job \"" + words[0] + "\"");
}

}  // namespace qxreg
