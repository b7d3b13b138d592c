/*
 * The effect manager component, created by the framework under the factory
 * name "CEffectManager". Sent an EffectQueryMessage, it answers with the
 * effects installed on the machine; sent a CreateEffectFilterMessage naming
 * an effect, it answers with that effect's filter. Every answer is a new
 * message that the receiver owns.
 *
 * Filter modules that it loads stay loaded until it is destroyed, so the
 * filters it hands out must be released before it is. One effect manager must
 * not be entered from two threads at once.
 */
#ifndef CEFFECTMANAGER_H
#define CEFFECTMANAGER_H

#include "EffectManagerExport.h"
#include "EffectMessages.h"
#include "VemGrph.h"

#include <memory>

namespace qx {
class FilterModuleCache;
}

namespace ambrel {

class EFFECTMANAGER_API CEffectManager : public CComponent {
public:
    CEffectManager();
    ~CEffectManager() override;

    CMessage* MessageReceiver(CMessage* message) override;
    /* The framework's default handling, bypassing the effect manager's own. */
    CMessage* ParentMessageReceiver(CMessage* message);

    /* The installed effects in a new EffectQueryMessage; null when the effect
       category cannot be read. The request itself is not read. */
    CMessage* EffectQueryMessageHandler(EffectQueryMessage* message);
    /* The requested effect's filter (null when it cannot be made) in a new
       CreateEffectFilterMessage. When memory runs out, a SchemaErrorMessage is
       dispatched instead and the result is null. */
    CMessage* CreateEffectFilterMessageHandler(CreateEffectFilterMessage* message);

protected:
    CFilter* CreateCFilterInstance(const char* keyPath, const char* className);
    bool LoadFilter(const char* keyPath);
    /* className: a buffer of 260 bytes. */
    bool GetFilterClassName(const char* keyPath, char* className);
    void UnloadAllFilters();

private:
    CFilter* CreateFilter(const std::string& effectName, const GUID& classId);
    void ReportOutOfMemory();

    /* The filter modules loaded, by their "File" text exactly as read. */
    std::unique_ptr<qx::FilterModuleCache> filterModules_;
};

}  /* namespace ambrel */

#endif /* CEFFECTMANAGER_H */
