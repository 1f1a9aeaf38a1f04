/*
 * Windows entry point: hands the show command to RunMainWindow and returns its exit code.
 */
#include "win32/Win32Window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    return quendrel::RunMainWindow(showCommand);
}
