/**
 * @file FrameworkExceptions.h
 * @brief The framework's exception family: one class per kind of failure,
 *        each an ambrel::CExcept whose type name (CExcept::GetTypeName()) is
 *        its own class name. Raise and catch them by type, or all of them as
 *        CExcept. Thrown in one module and caught in another, they need every
 *        module to share one libgcc DLL (libgcc_s_dw2-1.dll on 32-bit,
 *        libgcc_s_seh-1.dll on 64-bit Windows).
 *
 * Every class has the same members: a constructor from a description (empty
 * by default) and the component where the failure arose (null by default),
 * which stores the class name as the type name; a copy constructor; a
 * virtual destructor; and a public Initialize() that does nothing.
 */
#ifndef FRAMEWORKEXCEPTIONS_H
#define FRAMEWORKEXCEPTIONS_H

#include "EffectManagerExport.h"
#include "VemCore.h"

#include <string>

/** @cond INTERNAL */
/* The members are alike in every class but the name. */
#define AMBREL_DECLARE_EXCEPTION(Name)                                                        \
    class EFFECTMANAGER_API Name : public CExcept {                                           \
    public:                                                                                   \
        Name(const std::string& description = std::string(), const CComponent* component = nullptr); \
        Name(const Name& other);                                                              \
        ~Name() override;                                                                     \
        /* Does nothing. */                                                                   \
        void Initialize() override;                                                           \
    };
/** @endcond */

namespace ambrel {

AMBREL_DECLARE_EXCEPTION(BadCastException)
AMBREL_DECLARE_EXCEPTION(FactoryNotFound)
AMBREL_DECLARE_EXCEPTION(MemAllocException)
AMBREL_DECLARE_EXCEPTION(WindowsException)
AMBREL_DECLARE_EXCEPTION(LoadDLLError)
AMBREL_DECLARE_EXCEPTION(RegisterEntryNotFound)
AMBREL_DECLARE_EXCEPTION(ObjectNotFound)
AMBREL_DECLARE_EXCEPTION(NotAComponent)
AMBREL_DECLARE_EXCEPTION(RecreatingSingleton)
AMBREL_DECLARE_EXCEPTION(NotSingletonException)
AMBREL_DECLARE_EXCEPTION(SchedulerException)
AMBREL_DECLARE_EXCEPTION(CSampleBufferExceeded)
AMBREL_DECLARE_EXCEPTION(BadCopyOverSmartPointer)

}  /* namespace ambrel */

#undef AMBREL_DECLARE_EXCEPTION

#endif /* FRAMEWORKEXCEPTIONS_H */
