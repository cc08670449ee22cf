// The Windows self-extractor: a program with an archive appended to it. Run on its own, it
// asks for a destination folder in a dialog, then extracts every entry of that archive into
// it.
#include <windows.h>
#include <objbase.h>

#include "sfx/windows/main_dialog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The folder browser is a shell object and wants COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = kolvane::sfx::RunMainDialog();
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
