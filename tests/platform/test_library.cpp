// A small library for the dynamic-library tests of the Windows build.
extern "C" __declspec(dllexport) int PlatformTestEntry() { return 179; }
