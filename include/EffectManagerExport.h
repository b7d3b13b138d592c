/**
 * @file EffectManagerExport.h
 * @brief Export of the C++ classes of EffectManager.dll: dllexport while the
 *        library is built, dllimport for everyone else.
 */
#ifndef EFFECTMANAGEREXPORT_H
#define EFFECTMANAGEREXPORT_H

/** @cond INTERNAL */
#if defined(EFFECTMANAGER_BUILD)
#define EFFECTMANAGER_API __declspec(dllexport)
#else
#define EFFECTMANAGER_API __declspec(dllimport)
#endif
/** @endcond */

#endif /* EFFECTMANAGEREXPORT_H */
