// The module's application object. It keeps the library's instance handle,
// recorded when the library is loaded, for self-registration.
#pragma once

#include <windows.h>

class CEffectManagerApp {
public:
    // No application name: the library has no user interface.
    explicit CEffectManagerApp(const char* applicationName = nullptr) : m_pszAppName(applicationName) {}

    CEffectManagerApp(const CEffectManagerApp&) = delete;
    CEffectManagerApp& operator=(const CEffectManagerApp&) = delete;

    const char* m_pszAppName;
    HINSTANCE m_hInstance = nullptr;
};

// The one application object of the library.
CEffectManagerApp& EffectManagerApp();
