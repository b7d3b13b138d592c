/**
 * @file EffectManager.h
 * @brief Everything a C++ host of EffectManager.dll uses: the flat service
 *        functions, the component framework contract, the effect messages,
 *        the effect manager component and the framework's exception family.
 *
 * From the installed package: find_package(EffectManager) and link
 * EffectManager::EffectManager, or the flags of
 * "pkg-config --cflags --libs EffectManager". In the source tree: compile
 * with -I include -I effects/framework and link libEffectManager.dll.a,
 * libVemCore.dll.a and libVemGrph.dll.a from build/bin.
 *
 * C++ classes cross module boundaries only between modules built with the
 * same MinGW-w64 compiler sharing its libgcc DLL (libgcc_s_dw2-1.dll on
 * 32-bit, libgcc_s_seh-1.dll on 64-bit Windows); the flat functions of
 * QXServices.h are the interface for other compilers.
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

/**
 * @namespace ambrel
 * @brief The component framework and the effect manager's classes: filters,
 *        messages, components made by name through factories, and the
 *        framework's exception family.
 */

#endif /* EFFECTMANAGER_H */
