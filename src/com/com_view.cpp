// IViewObjectEx: the design-time drawing (white, icon 1 at the top-left, a raised edge) as the
// control draws it on every platform, put on the host's device context at the bounds (or, in
// a windowless container that gives none, at the control's place), an opaque rectangle that
// is hit wherever it is drawn.
#include "com/com_control.h"

#include <vector>

#include "kolvane/image.h"

namespace kolvane::com {

namespace {

constexpr LONG ExtentHimetric = 847;  // 32 pixels at 96 dots an inch, in 0.01 mm
// A drawing larger than any screen is refused rather than allocated.
constexpr LONG MaximumDrawnSide = 16384;

}  // namespace

STDMETHODIMP ComControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawing,
                              LPCRECTL bounds, LPCRECTL,
                              BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (drawing == nullptr) return E_INVALIDARG;
  // A windowless container draws the active control at its place on its own device context.
  RECTL place{position_.left, position_.top, position_.right, position_.bottom};
  if (bounds == nullptr) {
    if (!windowless_ || inPlaceSite_ == nullptr) return E_INVALIDARG;
    bounds = &place;
  }
  const LONG width = bounds->right - bounds->left;
  const LONG height = bounds->bottom - bounds->top;
  if (width <= 0 || height <= 0) return S_OK;  // nothing to draw
  if (width > MaximumDrawnSide || height > MaximumDrawnSide) return E_INVALIDARG;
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

STDMETHODIMP ComControl::GetRect(DWORD aspect, LPRECTL rect) {
  if (rect == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *rect = RECTL{0, 0, extent_.cx, extent_.cy};
  return S_OK;
}

STDMETHODIMP ComControl::GetViewStatus(DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;  // every pixel of the bounds is drawn
  return S_OK;
}

STDMETHODIMP ComControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG,
                                       DWORD* hit) {
  if (hit == nullptr || bounds == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP ComControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG,
                                      DWORD* hit) {
  if (hit == nullptr || bounds == nullptr || location == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  RECT common;
  *hit = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

STDMETHODIMP ComControl::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC,
                                          DVEXTENTINFO* info, LPSIZEL size) {
  if (info == nullptr || size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (info->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;  // no integral sizes
  size->cx = ExtentHimetric;  // the icon's size, whatever the container proposes
  size->cy = ExtentHimetric;
  return S_OK;
}

}  // namespace kolvane::com
