/**
 * @file CEffectManager.h
 * @brief The effect manager component, ambrel::CEffectManager.
 */
#ifndef CEFFECTMANAGER_H
#define CEFFECTMANAGER_H

#include "EffectManagerExport.h"
#include "EffectMessages.h"
#include "VemGrph.h"

#include <memory>

/** @cond INTERNAL */
namespace qx {
class FilterModuleCache;
}
/** @endcond */

namespace ambrel {

/**
 * @brief The effect manager: lists the effects installed on the machine (the
 *        components of the registry category "CATEGORY_Effect") and makes
 *        their filters.
 *
 * Made by the framework under the factory name "CEffectManager" (kind
 * "Component"), with one reference; give it back with Release(). Hosts talk
 * to it by messages: an EffectQueryMessage is answered with the installed
 * effects, a CreateEffectFilterMessage naming an effect with that effect's
 * filter; every answer is a new message that the caller owns. Any other
 * message goes to the framework's default handling.
 *
 * The effect manager creates its replies through the framework by the names
 * "EffectQueryMessage" and "SchemaErrorMessage" but registers no factory for
 * them: the host does (effectmanager::EffectHost does it all).
 *
 * Filter modules that it loads stay loaded until it is destroyed, so the
 * filters it hands out must be released before it is. One effect manager must
 * not be entered from two threads at once.
 */
class EFFECTMANAGER_API CEffectManager : public CComponent {
public:
    /** @brief Named "Unspecified", with an empty filter-module cache. */
    CEffectManager();
    /** @brief Frees every filter module it loaded. */
    ~CEffectManager() override;

    /**
     * @brief Answers a message: EffectQueryMessageHandler() for an
     *        EffectQueryMessage, CreateEffectFilterMessageHandler() for a
     *        CreateEffectFilterMessage (derived classes count as theirs),
     *        ParentMessageReceiver() for anything else, null included.
     * @return the answer, owned by the caller, or null.
     */
    CMessage* MessageReceiver(CMessage* message) override;
    /** @brief The framework's default handling (CComponent::MessageReceiver),
               bypassing the effect manager's own. */
    CMessage* ParentMessageReceiver(CMessage* message);

    /**
     * @brief The installed effects in a new EffectQueryMessage, each effect's
     *        friendly name (empty when unreadable) and class identifier, in
     *        the registry's enumeration order.
     *
     * The listing is kept in the process between queries while any effect
     * manager lives, and each answer is what reading the registry at that
     * moment gives, whoever changed it (another process, an override of
     * HKEY_LOCAL_MACHINE, a link's far end): a query after a change reads
     * again what the change may have touched, and a query with nothing
     * changed does not enumerate the category again. What the platform does
     * not signal is looked at on every query: the category is opened again
     * (a DACL that now denies reading it, a link outside the tree that moved
     * it), and the friendly names are read again where a component key is a
     * link or the platform does not signal security changes (Wine), so that
     * a name whose reading is now denied is answered empty, as a read
     * answers it.
     *
     * A host turns the kept listing off, so that every query reads the
     * registry as the exported functions do, with the REG_DWORD value
     * "Keep Effect Listing" set to 0 on the library's own component key,
     * `HKEY_LOCAL_MACHINE\SOFTWARE\Lorvane\Component Installed\{C4BE065D-CD80-4D8B-82D9-913EA8544B54}`
     * (any other value, or none, keeps it). Set or removed while a listing is
     * kept, it takes effect at the next query.
     *
     * @param message the request; not read or changed.
     * @return the reply, owned by the caller; empty when the category exists
     *         without members. Null when the category "CATEGORY_Effect" is
     *         missing or cannot be read, and when the framework makes no
     *         "EffectQueryMessage" (effectmanager::QueryEffects() tells these
     *         apart). Exceptions of the framework pass to the caller.
     */
    CMessage* EffectQueryMessageHandler(EffectQueryMessage* message);
    /**
     * @brief The filter of the effect the request names, in a new
     *        CreateEffectFilterMessage.
     *
     * An effect whose component key holds "Class Name" is a framework filter:
     * its module ("File") is loaded once and cached, and the framework makes
     * the named class. A bare file name is looked for by the loader's safe
     * search: the host executable's folder, the system folder and folders
     * the host added with AddDllDirectory, never the current folder or PATH;
     * a full path is loaded as it is, and a relative one with a folder in it
     * under the host executable's folder. The name reaches the loader as it
     * stands (a final dot still means "no extension"). Without "Class Name" the class identifier is created
     * through COM as a DirectShow filter (IBaseFilter) and wrapped in an
     * ambrel::CDirectShowFilter.
     *
     * @param message the request, naming the effect (SetEffect()).
     * @return the reply, owned by the caller; its filter, with one reference
     *         for the caller, is null when the effect cannot be made. Null
     *         when the framework makes no "CreateEffectFilterMessage", and when
     *         memory runs out: a SchemaErrorMessage with
     *         SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY is dispatched to the
     *         host's sink instead (if the framework can make one).
     */
    CMessage* CreateEffectFilterMessageHandler(CreateEffectFilterMessage* message);

protected:
    /** @brief A framework filter of @p className from the effect at
               @p keyPath (below HKEY_LOCAL_MACHINE), its module loaded first;
               null when it cannot be made. */
    CFilter* CreateCFilterInstance(const char* keyPath, const char* className);
    /** @brief Loads and caches the module named by "File" of the effect at
               @p keyPath (found as CreateEffectFilterMessageHandler()
               describes), unless already loaded; false when it cannot be. */
    bool LoadFilter(const char* keyPath);
    /** @brief Reads "Class Name" of the effect at @p keyPath into
               @p className, a buffer of 260 bytes; false when it is missing
               or unreadable. */
    bool GetFilterClassName(const char* keyPath, char* className);
    /** @brief Frees every cached filter module. */
    void UnloadAllFilters();

private:
    CFilter* CreateFilter(const std::string& effectName, const GUID& classId);
    void ReportOutOfMemory();

    /* The filter modules loaded, by their "File" text exactly as read. */
    std::unique_ptr<qx::FilterModuleCache> filterModules_;
};

}  /* namespace ambrel */

#endif /* CEFFECTMANAGER_H */
