#include "sfx/windows/dialog_display.h"

#include "platform/windows/wide_text.h"
#include "sfx/display.h"
#include "sfx/message_text.h"
#include "sfx/windows/resource_ids.h"

namespace kolvane::sfx {

namespace {

HWND g_mainDialog = nullptr;

// Sets a status line and paints it at once: the extraction runs inside the dialog's own
// handling of OK, so no message loop would paint it before the entry is done.
void SetStatusLine(int id, const std::wstring& text) {
  if (g_mainDialog == nullptr) return;
  SetDlgItemTextW(g_mainDialog, id, text.c_str());
  UpdateWindow(GetDlgItem(g_mainDialog, id));
}

void Show(const char* format, const std::string& name) {
  MessageBoxW(g_mainDialog, ShownText(WithName(format, name)).c_str(), StubCaption, MB_OK);
}

}  // namespace

void AttachDisplay(HWND mainDialog) { g_mainDialog = mainDialog; }

std::wstring ShownText(const std::string& text) { return platform::WidePath(text); }

void ShowMessage(const char* format, const std::string& name) { Show(format, name); }
void ShowError(const char* format, const std::string& name) { Show(format, name); }

void ProgressLine::Begin(const std::string& name) {
  name_ = PrintableName(name);
  open_ = true;
  shownPercent_ = -1;
  SetStatusLine(IDC_ENTRY_NAME, ShownText(name_));
}

// The percentage of the entry written before this block, in 64 bits, so that entries past
// 42 MB do not wrap.
void ProgressLine::Update(uint64_t bytesDone, uint64_t total) {
  if (!open_) return;
  const uint64_t percent = total == 0 ? 100 : bytesDone * 100 / total;
  const int shown = static_cast<int>(percent > 100 ? 100 : percent);
  if (shown == shownPercent_) return;
  shownPercent_ = shown;
  SetStatusLine(IDC_ENTRY_PERCENT, std::to_wstring(shown) + L"%");
}

// The name stays until the next entry; the percentage line is emptied.
void ProgressLine::End(bool) {
  if (!open_) return;
  open_ = false;
  SetStatusLine(IDC_ENTRY_PERCENT, L"");
}

}  // namespace kolvane::sfx
