// IViewObject2: the design-time drawing (white, icon 1 at the top-left, a raised edge) as the
// control draws it on every platform, put on the host's device context at the bounds.
#include "com/com_control.h"

#include <vector>

#include "kolvane/image.h"

namespace kolvane::com {

namespace {

constexpr LONG ExtentHimetric = 847;  // 32 pixels at 96 dots an inch, in 0.01 mm

}  // namespace

STDMETHODIMP ComControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawing,
                              LPCRECTL bounds, LPCRECTL,
                              BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (drawing == nullptr || bounds == nullptr) return E_INVALIDARG;
  const LONG width = bounds->right - bounds->left;
  const LONG height = bounds->bottom - bounds->top;
  RgbaImage image;
  const Scode drawn = server_->Draw(width, height, &image);
  if (Failed(drawn)) return static_cast<HRESULT>(drawn);
  // A top-down 32-bit DIB: blue, green, red, unused.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const Rgba color = image.At(x, y);
      uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = color.b;
      pixel[1] = color.g;
      pixel[2] = color.r;
      pixel[3] = 0;
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int lines = SetDIBitsToDevice(drawing, bounds->left, bounds->top, width, height, 0, 0, 0,
                                      height, pixels.data(), &info, DIB_RGB_COLORS);
  return lines == height ? S_OK : E_FAIL;
}

STDMETHODIMP ComControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors != nullptr) *colors = nullptr;
  return S_FALSE;  // no palette of its own
}

STDMETHODIMP ComControl::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze != nullptr) *freeze = 0;
  return E_NOTIMPL;
}

STDMETHODIMP ComControl::Unfreeze(DWORD) { return E_NOTIMPL; }

STDMETHODIMP ComControl::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) {
  if ((aspects & DVASPECT_CONTENT) == 0) return DV_E_DVASPECT;
  if (sink != nullptr) sink->AddRef();
  if (viewSink_ != nullptr) viewSink_->Release();
  viewSink_ = sink;  // the drawing never changes on its own, so it is never called
  return S_OK;
}

STDMETHODIMP ComControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects != nullptr) *aspects = DVASPECT_CONTENT;
  if (flags != nullptr) *flags = 0;
  if (sink != nullptr) {
    *sink = viewSink_;
    if (viewSink_ != nullptr) viewSink_->AddRef();
  }
  return S_OK;
}

STDMETHODIMP ComControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (size == nullptr) return E_POINTER;
  size->cx = ExtentHimetric;
  size->cy = ExtentHimetric;
  return S_OK;
}

}  // namespace kolvane::com
