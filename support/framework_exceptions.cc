/*
 * Generates the same four members for each exception class from one macro. The constructor hands
 * description and component to CExcept and then, in its body, stores the class's name; that order
 * matters, because CExcept's constructor sets a type name of its own first. Copying goes through
 * CExcept alone, and Initialize does nothing, so calling it on a filled exception loses nothing.
 */
#include "FrameworkExceptions.h"

// The CExcept part gets an empty extra text; the type name it stores is then
// replaced by the class's own name.
#define AMBREL_DEFINE_EXCEPTION(Name)                                                           \
    Name::Name(const std::string& description, const CComponent* component)                   \
        : CExcept(description, component, std::string()) {                                    \
        typeName_ = #Name;                                                                      \
    }                                                                                           \
    Name::Name(const Name& other) : CExcept(other) {}                                           \
    Name::~Name() = default;                                                                    \
    void Name::Initialize() {}

namespace ambrel {

// The macro writes unqualified class names, so it has to be expanded inside this namespace. The
// stored text is the bare argument: "BadCastException", without "ambrel::".
AMBREL_DEFINE_EXCEPTION(BadCastException)
AMBREL_DEFINE_EXCEPTION(FactoryNotFound)
AMBREL_DEFINE_EXCEPTION(MemAllocException)
AMBREL_DEFINE_EXCEPTION(WindowsException)
AMBREL_DEFINE_EXCEPTION(LoadDLLError)
AMBREL_DEFINE_EXCEPTION(RegisterEntryNotFound)
AMBREL_DEFINE_EXCEPTION(ObjectNotFound)
AMBREL_DEFINE_EXCEPTION(NotAComponent)
AMBREL_DEFINE_EXCEPTION(RecreatingSingleton)
AMBREL_DEFINE_EXCEPTION(NotSingletonException)
AMBREL_DEFINE_EXCEPTION(SchedulerException)
AMBREL_DEFINE_EXCEPTION(CSampleBufferExceeded)
AMBREL_DEFINE_EXCEPTION(BadCopyOverSmartPointer)

}  // namespace ambrel
