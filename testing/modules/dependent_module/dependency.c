/* The module that qx_dependent_module.dll imports. */
__declspec(dllexport) int QxTestDependencyValue(void) { return 7; }
