/* A module that cannot load without its import, and serves no class. */
__declspec(dllimport) int QxTestDependencyValue(void);
__declspec(dllexport) int QxTestDependentValue(void) { return QxTestDependencyValue(); }
