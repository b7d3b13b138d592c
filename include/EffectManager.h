/*
 * Everything a C++ host of EffectManager.dll uses: the flat service
 * functions, the component framework contract, the effect messages, the
 * effect manager component and the framework's exception family.
 *
 * Compile with -I include -I effects/framework and link libEffectManager.dll.a,
 * libVemCore.dll.a and libVemGrph.dll.a from build/bin.
 */
#ifndef EFFECTMANAGER_H
#define EFFECTMANAGER_H

#include "QXServices.h"

#include "VemCore.h"
#include "VemGrph.h"

#include "CEffectManager.h"
#include "EffectMessages.h"
#include "FrameworkExceptions.h"

#include "CQXGlobalMemObj.h"

#endif /* EFFECTMANAGER_H */
