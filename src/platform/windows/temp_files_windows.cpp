// Temporary siblings and their atomic move over the target on Windows. The name holds 128
// random bits; CREATE_NEW never opens a file that is there already. The file is made with a
// security descriptor that grants access to its owner alone.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <aclapi.h>

#include <cstdio>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/private_temp_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

// The descriptor that grants the process's user full access and nobody else anything,
// protected from the folder's inherited rules. Empty when the user cannot be had.
std::wstring PrivateDescriptor() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD length = 0;
  std::wstring descriptor;
  wchar_t* sid = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) != 0 &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid) != 0) {
    descriptor = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
    LocalFree(sid);
  }
  CloseHandle(token);
  return descriptor;
}

HANDLE CreatePrivateFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring text = PrivateDescriptor();
  if (!text.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                           text.c_str(), SDDL_REVISION_1, &descriptor, nullptr) != 0)
    security.lpSecurityDescriptor = descriptor;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (descriptor != nullptr) LocalFree(descriptor);
  return file;
}

}  // namespace

TempFile CreatePrivateTemp(const std::string& folder, const std::string& name) {
  TempFile temp;
  if (name.empty()) return temp;
  const char last = folder.back();
  const std::string path = folder + (last == '/' || last == '\\' ? "" : "\\") + name;
  HANDLE file = CreatePrivateFile(WidePath(path));
  if (file == INVALID_HANDLE_VALUE) return temp;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_RDWR);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(WidePath(path).c_str());
    return temp;
  }
  FILE* stream = _fdopen(fd, "w+b");
  if (stream == nullptr) {
    _close(fd);
    DeleteFileW(WidePath(path).c_str());
    return temp;
  }
  temp.stream = stream;
  temp.path = path;
  return temp;
}

std::string RandomDigits() {
  unsigned char bits[16];
  if (!FillRandom(bits, sizeof bits)) return {};
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bits) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::string FolderOfPath(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return ".";
  if (separator == 2 && path[1] == ':') return path.substr(0, 3);  // "c:\name"
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}

TempFile CreateTempSibling(const std::string& siblingPath) {
  if (FaultFires(FaultPoint::CreateTemp)) return TempFile();
  const std::string digits = RandomDigits();
  if (digits.empty()) return TempFile();
  return CreatePrivateTemp(FolderOfPath(siblingPath), ".kolvane-" + digits + ".tmp");
}

void DiscardTemp(TempFile& temp) {
  if (temp.stream != nullptr) fclose(temp.stream);
  temp.stream = nullptr;
  if (!temp.path.empty()) DeleteFileW(WidePath(temp.path).c_str());
  temp.path.clear();
}

bool ReplaceWithTemp(TempFile& temp, const std::string& target) {
  if (temp.stream == nullptr) {
    DiscardTemp(temp);
    return false;
  }
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temp.stream)));
  bool ok = !FaultFires(FaultPoint::Flush) && fflush(temp.stream) == 0 &&
            FlushFileBuffers(file) != 0;
  ok = (fclose(temp.stream) == 0) && ok;
  temp.stream = nullptr;
  const std::wstring wideTarget = WidePath(target);
  if (ok) {
    const std::wstring wideTemp = WidePath(temp.path);
    ok = !FaultFires(FaultPoint::Rename) && WithOpenFilesSetAside(wideTarget.c_str(), [&] {
      return MoveFileExW(wideTemp.c_str(), wideTarget.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
  }
  if (!ok) {
    DiscardTemp(temp);
    return false;
  }
  temp.path.clear();
  // The private descriptor was the temporary file's: an empty, unprotected list makes the
  // finished file take the rules of the folder it now stands in, as any file made there would.
  ACL emptyList;
  if (InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION) != 0) {
    SetNamedSecurityInfoW(const_cast<wchar_t*>(wideTarget.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, &emptyList, nullptr);
  }
  return true;
}

}  // namespace kolvane::platform
