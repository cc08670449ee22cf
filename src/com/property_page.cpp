#include "com/property_page.h"

#include <cerrno>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "com/com_module.h"
#include "com/com_object.h"
#include "kolvane/KolvaneCtrl.h"

namespace kolvane::com {

namespace {

const GUID Clsid = {0xED02B72B, 0x81C2, 0x45EA, {0x9E, 0xB2, 0x6C, 0x6F, 0xB7, 0x93, 0x51, 0x89}};

// Dialog 2 of the module's resources; each field's control is 100 plus its property's DISPID.
constexpr int PageDialog = 2;
constexpr int FieldBase = 100;
// The page's size in dialog units, as its template declares it.
constexpr int PageWidth = 250, PageHeight = 110;

enum class Kind { Text, Flag, Number };
struct Field {
  DISPID id;
  Kind kind;
};
constexpr Field Fields[] = {{dispid::BasePath, Kind::Text},
                            {dispid::Password, Kind::Text},
                            {dispid::CompressionLevel, Kind::Number},
                            {dispid::PreservePaths, Kind::Flag},
                            {dispid::ProcessSubfolders, Kind::Flag}};

unsigned FieldBit(DISPID id) { return 1u << id; }

HRESULT GetProperty(IDispatch* object, DISPID id, VARIANT* value) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                        nullptr, nullptr);
}

HRESULT PutProperty(IDispatch* object, DISPID id, VARIANT* value) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{value, &named, 1, 1};
  EXCEPINFO exception{};
  const HRESULT result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                        &parameters, nullptr, &exception, nullptr);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // The control's own error (380 for a level out of range, 383 for a change its container
  // refused) is the page's answer.
  return result == DISP_E_EXCEPTION && FAILED(exception.scode) ? exception.scode : result;
}

LPOLESTR TaskText(const wchar_t* text) {
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, text, bytes);
  return copy;
}

class PropertyPage final : public ComObject<IPropertyPage> {
 public:
  ~PropertyPage() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    ReleaseObjects();
    if (site_ != nullptr) site_->Release();
  }

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    return S_OK;
  }

  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
    if (dialog_ != nullptr) return E_UNEXPECTED;
    dialog_ = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(PageDialog), parent, Procedure,
                                 reinterpret_cast<LPARAM>(this));
    if (dialog_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    ShowFields();
    if (rect != nullptr) Move(rect);
    return S_OK;
  }

  STDMETHODIMP Deactivate() override {
    if (dialog_ == nullptr) return E_UNEXPECTED;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    return S_OK;
  }

  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    if (info == nullptr) return E_POINTER;
    const LONG units = GetDialogBaseUnits();
    info->cb = sizeof *info;
    info->pszTitle = TaskText(L"General");
    info->size.cx = MulDiv(PageWidth, LOWORD(units), 4);
    info->size.cy = MulDiv(PageHeight, HIWORD(units), 8);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return info->pszTitle != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
    if (count != 0 && objects == nullptr) return E_POINTER;
    ReleaseObjects();
    for (ULONG i = 0; i < count; ++i) {
      IDispatch* object = nullptr;
      if (objects[i] == nullptr ||
          FAILED(objects[i]->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))))
        continue;
      try {
        objects_.push_back(object);
      } catch (const std::bad_alloc&) {
        object->Release();
        return E_OUTOFMEMORY;
      }
    }
    changed_ = 0;
    if (dialog_ != nullptr) ShowFields();
    return S_OK;
  }

  STDMETHODIMP Show(UINT command) override {
    if (dialog_ == nullptr) return E_UNEXPECTED;
    ShowWindow(dialog_, static_cast<int>(command));
    return S_OK;
  }

  STDMETHODIMP Move(LPCRECT rect) override {
    if (rect == nullptr) return E_POINTER;
    if (dialog_ == nullptr) return E_UNEXPECTED;
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
  }

  STDMETHODIMP IsPageDirty() override { return changed_ != 0 ? S_OK : S_FALSE; }

  // Puts each changed field on every object; the first refusal stops it and leaves the page
  // dirty, with the fields as the user left them.
  STDMETHODIMP Apply() override {
    if (changed_ == 0) return S_OK;
    if (dialog_ == nullptr) return E_UNEXPECTED;
    for (const Field& field : Fields) {
      if ((changed_ & FieldBit(field.id)) == 0) continue;
      VARIANT value;
      VariantInit(&value);
      const HRESULT read = ReadField(field, &value);
      if (FAILED(read)) return read;
      for (IDispatch* object : objects_) {
        const HRESULT put = PutProperty(object, field.id, &value);
        if (FAILED(put)) {
          VariantClear(&value);
          return put;
        }
      }
      VariantClear(&value);
      changed_ &= ~FieldBit(field.id);
    }
    ShowFields();  // as the control keeps them (a base path gains its separator)
    if (site_ != nullptr) site_->OnStatusChange(PROPPAGESTATUS_CLEAN);
    return S_OK;
  }

  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }

  STDMETHODIMP TranslateAccelerator(MSG* message) override {
    if (message == nullptr) return E_POINTER;
    return dialog_ != nullptr && IsDialogMessageW(dialog_, message) ? S_OK : S_FALSE;
  }

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return TRUE;
    }
    auto* page = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message != WM_COMMAND || page == nullptr || page->showing_) return FALSE;
    const int id = LOWORD(wParam) - FieldBase;
    const WORD code = HIWORD(wParam);
    for (const Field& field : Fields) {
      if (field.id != id) continue;
      if ((field.kind == Kind::Flag && code == BN_CLICKED) ||
          (field.kind != Kind::Flag && code == EN_CHANGE)) {
        page->changed_ |= FieldBit(field.id);
        if (page->site_ != nullptr)
          page->site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
      }
      return TRUE;
    }
    return FALSE;
  }

  HWND Control(const Field& field) const { return GetDlgItem(dialog_, FieldBase + field.id); }

  // The first object's values in the fields; filling them in is no change of the user's.
  void ShowFields() {
    if (objects_.empty()) return;
    showing_ = true;
    for (const Field& field : Fields) {
      if ((changed_ & FieldBit(field.id)) != 0) continue;
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(GetProperty(objects_[0], field.id, &value))) {
        if (field.kind == Kind::Flag) {
          VARIANT flag;
          VariantInit(&flag);
          const bool set = SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)) &&
                           V_BOOL(&flag) != VARIANT_FALSE;
          SendMessageW(Control(field), BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR))) {
          SetWindowTextW(Control(field), V_BSTR(&value) != nullptr ? V_BSTR(&value) : L"");
        }
      }
      VariantClear(&value);
    }
    showing_ = false;
  }

  HRESULT ReadField(const Field& field, VARIANT* value) const {
    HWND control = Control(field);
    if (field.kind == Kind::Flag) {
      V_VT(value) = VT_BOOL;
      V_BOOL(value) = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? VARIANT_TRUE
                                                                              : VARIANT_FALSE;
      return S_OK;
    }
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    if (field.kind == Kind::Number) {
      wchar_t* end = nullptr;
      errno = 0;
      const long number = std::wcstol(text.c_str(), &end, 10);
      if (text.empty() || *end != L'\0' || errno == ERANGE) return E_INVALIDARG;
      V_VT(value) = VT_I4;
      V_I4(value) = number;
      return S_OK;
    }
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return V_BSTR(value) != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  void ReleaseObjects() {
    for (IDispatch* object : objects_) object->Release();
    objects_.clear();
  }

  IPropertyPageSite* site_ = nullptr;
  std::vector<IDispatch*> objects_;
  HWND dialog_ = nullptr;
  unsigned changed_ = 0;  // a bit for each field the user changed since the last Apply
  bool showing_ = false;
};

}  // namespace

const GUID& PropertyPageClsid() { return Clsid; }

HRESULT CreatePropertyPage(REFIID iid, void** object) {
  auto* page = new (std::nothrow) PropertyPage();
  if (page == nullptr) return E_OUTOFMEMORY;
  const HRESULT result = page->QueryInterface(iid, object);
  page->Release();
  return result;
}

}  // namespace kolvane::com
