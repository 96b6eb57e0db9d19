/*
 * Decodes the built-in PNG resource into a bitmap, returning an invalid one when the resource is
 * missing or does not decode.
 */
#include "corvane/gui/ProgramIcon.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "corvane/ProgramResources.h"

namespace Orvex {

wxBitmap ProgramIconBitmap() {
  const auto bytes = FindProgramResource(ResourceId::ProgramIcon, L"PNG");
  if (!bytes) return {};
  // wxImage needs the handler before it can load a PNG, and owns it once added; the test prevents
  // a second one on later calls.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream stream(bytes->data(), bytes->size());
  const wxImage image(stream, wxBITMAP_TYPE_PNG);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace Orvex
