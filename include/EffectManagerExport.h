/* Export of the C++ classes of EffectManager.dll. */
#ifndef EFFECTMANAGEREXPORT_H
#define EFFECTMANAGEREXPORT_H

#if defined(EFFECTMANAGER_BUILD)
#define EFFECTMANAGER_API __declspec(dllexport)
#else
#define EFFECTMANAGER_API __declspec(dllimport)
#endif

#endif /* EFFECTMANAGEREXPORT_H */
