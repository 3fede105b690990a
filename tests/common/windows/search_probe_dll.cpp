// A library of a name no system folder holds, for the library search tests:
// whether a program finds it depends only on where it lies.
extern "C" __declspec(dllexport) int TelvoraSearchProbe() { return 1; }
