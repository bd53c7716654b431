// The floor of every launch figure: a Windows program that does nothing and exits. Whatever a launch of Kelvane
// costs beyond this is Kelvane's own.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
